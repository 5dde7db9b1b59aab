#!/usr/bin/env bash
# The Debian build compiles each of the tools' files with the flags of
# dpkg-buildflags (with every hardening feature, as debian/rules asks), each
# flag once: the build adds no hardening of its own there.
#   bash checks/package/debian_build_flags.sh TREE
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
tree=$1
build=$(echo "$tree"/obj-*)
[ -f "$build/build.ninja" ] || fail "no Debian build folder in $tree"
# The map of the tree's path is counted apart: dpkg-buildflags gives it
# unless the path holds a space, and the build adds it where it does not.
map="-ffile-prefix-map=$tree=."
flags=$(cd "$tree" && export DEB_BUILD_MAINT_OPTIONS=hardening=+all &&
  echo "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)")
read -ra wanted <<<"${flags//"$map"/}"
# The tools' own files (the tests' helpers set flags of their own); ninja
# quotes a path with a space.
ninja -C "$build" -t commands |
  grep -E -- " -c .*/(frame|pairshift|listshift)/[^/]*\\.cpp['\"]?\$" >"$work/commands" ||
  fail "no compile command of the tools in $build"
while read -r command; do
  maps=$(grep -oF -- "$map" <<<"$command" | wc -l)
  [ "$maps" = 1 ] || fail "$map $maps times in $command"
  twice=$(tr ' ' '\n' <<<"$command" | grep '^-[DfgOW]' | LC_ALL=C sort | uniq -d | tr '\n' ' ')
  [ -z "$twice" ] || fail "given twice: $twice in $command"
  for flag in "${wanted[@]}"; do
    grep -qF -- " $flag " <<<" $command " || fail "no $flag in $command"
  done
done <"$work/commands"
echo "$(wc -l <"$work/commands") files compiled with each of: ${wanted[*]} $map, once"

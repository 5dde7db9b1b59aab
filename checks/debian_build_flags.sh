# The Debian build compiles every file with the flags of dpkg-buildflags
# (with every hardening feature, as debian/rules asks), each flag once:
# the build adds no hardening of its own there.
#   bash checks/debian_build_flags.sh TREE
source "$(dirname "$0")/lib.sh"
tree=$1
build=$(echo "$tree"/obj-*)
[ -f "$build/build.ninja" ] || fail "no Debian build folder in $tree"
read -ra wanted <<<"$(cd "$tree" && DEB_BUILD_MAINT_OPTIONS=hardening=+all \
  dpkg-buildflags --get CXXFLAGS) $(cd "$tree" && DEB_BUILD_MAINT_OPTIONS=hardening=+all \
  dpkg-buildflags --get CPPFLAGS)"
ninja -C "$build" -t commands | grep -- ' -c .*\.cpp$' >"$work/commands" ||
  fail "no compile command in $build"
while read -r command; do
  twice=$(tr ' ' '\n' <<<"$command" | grep '^-[DfgOW]' | LC_ALL=C sort | uniq -d | tr '\n' ' ')
  [ -z "$twice" ] || fail "given twice: $twice in $command"
  for flag in "${wanted[@]}"; do
    grep -qF -- " $flag " <<<" $command " || fail "no $flag in $command"
  done
done <"$work/commands"
echo "$(wc -l <"$work/commands") files compiled with each of: ${wanted[*]}, once"

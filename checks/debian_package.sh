# The Debian package made from a build: its control fields, every file at
# its place, stripped and hardened tools for the package's machine that
# convert, and no lintian tag at all, the information tags (hardening)
# included. A cross-built package names its architecture, its machine as
# readelf does, and the emulator that runs its tools here.
#   bash checks/debian_package.sh BUILD_DIR DEB_FILE [ARCHITECTURE MACHINE [EMULATOR...]]
source "$(dirname "$0")/lib.sh"
build=$1 deb=$2
architecture=${3:-$(dpkg --print-architecture)}
machine=${4:-$(readelf -h /bin/sh | sed -n 's/^ *Machine: *//p')}
launcher=("${@:5}")
rm -f "$deb"
cmake --build "$build" --target deb >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the deb target failed"; }
[ -f "$deb" ] || fail "the deb target made no $deb"
echo "$(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
  fail "Architecture: $(dpkg-deb -f "$deb" Architecture), not $architecture"
depends=$(dpkg-deb -f "$deb" Depends)
grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" ||
  fail "Depends: \"$depends\" names no libc6 of the package's own architecture"
if grep -qE -- '-cross\b|:' <<<"$depends"; then
  fail "Depends: \"$depends\" names the build machine's cross packages"
fi
echo "Depends: $depends"

listing=$(dpkg-deb -c "$deb")
for file in "${installed_files[@]}"; do
  grep -q " \./usr/$file\$" <<<"$listing" || fail "not in the package: /usr/$file"
done
dpkg-deb -x "$deb" "$work/unpacked"
for tool in pairshift listshift; do
  found=$(readelf -h "$work/unpacked/usr/bin/$tool" | sed -n 's/^ *Machine: *//p')
  [ "$found" = "$machine" ] || fail "$tool is built for $found, not $machine"
done
echo "built for $machine"
expect_installed "$work/unpacked/usr"
expect_hardened "$work/unpacked/usr/bin/pairshift" "$work/unpacked/usr/bin/listshift"
expect_stripped "$work/unpacked/usr/bin/pairshift" "$work/unpacked/usr/bin/listshift"

# lintian misreads paths outside ASCII: the package and lintian's own
# scratch files go to a folder in /tmp.
new_scratch /tmp/shifttools-lintian.XXXXXX
cp "$deb" "$folder/"
tags=$(TMPDIR=$folder lintian --info --display-info --pedantic \
  "$folder/$(basename "$deb")" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$tags" ] || fail "lintian: $tags"
echo "lintian: no tag"

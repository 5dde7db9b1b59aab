#!/usr/bin/env bash
# A Debian package that dpkg-buildpackage made, with its -dbgsym beside it:
# its control fields, every file at its place, stripped and hardened tools
# for the package's machine that convert, and no lintian tag at all on
# either package, the information tags (hardening) included. A cross-built
# package names its architecture, its machine and class as readelf names
# them ("ARM (ELF32)"), and the emulator that runs its tools here.
#   bash checks/package/debian_package.sh DEB_FILE [ARCHITECTURE MACHINE [EMULATOR...]]
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
deb=$1
architecture=${2:-$(dpkg --print-architecture)}
machine=${3:-$(machine_of /bin/sh)}
launcher=("${@:4}")
[ -f "$deb" ] || fail "no $deb: the package build did not make it"
dbgsym=${deb/shifttools_/shifttools-dbgsym_}
[ -f "$dbgsym" ] || fail "no $dbgsym beside the package"
echo "$(basename "$deb") and $(basename "$dbgsym")"

[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
  fail "Architecture: $(dpkg-deb -f "$deb" Architecture), not $architecture"
depends=$(dpkg-deb -f "$deb" Depends)
grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" ||
  fail "Depends: \"$depends\" names no libc6 of the package's own architecture"
if grep -qE -- '-cross\b|:' <<<"$depends"; then
  fail "Depends: \"$depends\" names the build machine's cross packages"
fi
echo "Depends: $depends; Installed-Size: $(dpkg-deb -f "$deb" Installed-Size)"

listing=$(dpkg-deb -c "$deb")
for file in "${packaged_files[@]}"; do
  grep -q " \./usr/$file\$" <<<"$listing" || fail "not in the package: /usr/$file"
done
dpkg-deb -x "$deb" "$work/unpacked"
for tool in pairshift listshift; do
  found=$(machine_of "$work/unpacked/usr/bin/$tool")
  [ "$found" = "$machine" ] || fail "$tool is built for $found, not $machine"
done
echo "built for $machine"
expect_installed "$work/unpacked/usr" "${packaged_files[@]}"
expect_hardened "$work/unpacked/usr/bin/pairshift" "$work/unpacked/usr/bin/listshift"
expect_stripped "$work/unpacked/usr/bin/pairshift" "$work/unpacked/usr/bin/listshift"

lint "$deb" "$dbgsym"
[ -z "$tags" ] || fail "lintian: $tags"
echo "lintian: no tag on either package"

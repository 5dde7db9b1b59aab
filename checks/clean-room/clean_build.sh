#!/usr/bin/env bash
# The source package alone builds in a clean chroot of the build machine's
# Debian release: mmdebstrap's buildd variant (the essential packages and
# build-essential), to which apt-get build-dep adds the .dsc's
# Build-Depends and nothing else, so that a missing one fails the build.
# An ordinary user unpacks the .dsc and builds it, running the tests, all of
# which must pass or skip saying why; the chroot goes when mmdebstrap ends.
#   bash checks/clean-room/clean_build.sh DSC MIRROR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
dsc=$1 mirror=$2
skip_unless_root "mmdebstrap's chroot"
[ -f "$dsc" ] || fail "no $dsc: the source package build did not make it"
new_scratch /tmp/shifttools-clean-build.XXXXXX
mkdir "$folder/source" "$folder/out"
copy_source_package "$dsc" "$folder/source"
version=$(sed -n 's/^Version: //p' "$dsc")
build='cd && dpkg-source -x /build/source/*.dsc shifttools >/out/build.log 2>&1 &&
  cd shifttools && dpkg-buildpackage --build=binary --no-sign >>/out/build.log 2>&1'
suite=$(debian_suite)
# The build's own failure is read from its log below, not from mmdebstrap.
# shellcheck disable=SC2016 # "$1" in a hook is the chroot, for the hook's own shell
in_chroot "$suite" "$mirror" "$work/mmdebstrap.log" --variant=buildd \
  --customize-hook='mkdir -p "$1/build" && mkdir -m 777 "$1/out"' \
  --customize-hook="copy-in $folder/source /build" \
  --customize-hook="chroot \"\$1\" apt-get build-dep --yes /build/source/shifttools_$version.dsc" \
  "${builder_hooks[@]}" "$(builder_runs "$build") || true" \
  --customize-hook='cp "$1"/home/builder/*.deb "$1/out/" 2>/dev/null || true' \
  --customize-hook="sync-out /out $folder/out" ||
  fail "the chroot for the clean build failed"
log=$folder/out/build.log
[ -f "$log" ] || fail "the clean build left no log"
# What CMake refused, when it did, else the end of the log.
show_log() {
  grep -A4 '^CMake Error' "$log" || tail -80 "$log"
}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || true)
[ -n "$summary" ] || { show_log; fail "the clean build of $(basename "$dsc") ran no test"; }
deb=$folder/out/shifttools_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { show_log; fail "the clean build of $(basename "$dsc") made no $(basename "$deb")"; }
echo "built in a clean $suite chroot with only build-essential and the Build-Depends: $(basename "$deb")"
echo "its tests: $summary"
grep "\*\*\*Skipped" "$log" || true

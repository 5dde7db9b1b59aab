#!/usr/bin/env bash
# The Debian package of each architecture, cross-built from the source
# package (the .dsc, with its tarballs beside it) by dpkg-buildpackage
# -a ARCHITECTURE in one chroot of a Debian release (SUITE, or - for the
# build machine's own), with the cross compilers and each architecture's
# C library (multiarch), so that dh_shlibdeps names that architecture's own
# packages; a cross build runs no test (nocheck). The chroot goes when
# mmdebstrap ends; the packages land in OUT_DIR.
#   bash checks/clean-room/build_cross_packages.sh DSC OUT_DIR MIRROR SUITE ARCHITECTURE...
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
dsc=$1 out=$2 mirror=$3 suite=$4
architectures=("${@:5}")
[ "$suite" != - ] || suite=$(debian_suite)
skip_unless_root "mmdebstrap's chroot"
[ -f "$dsc" ] || fail "no $dsc: the source package build did not make it"
rm -rf "$out"
mkdir -p "$out"
# The chroot is reached by paths of /tmp, which mmdebstrap's hooks take.
new_scratch /tmp/shifttools-cross.XXXXXX
mkdir "$folder/source" "$folder/out"
copy_source_package "$dsc" "$folder/source"
packages="build-essential,debhelper,cmake,ninja-build"
chroot_architectures=amd64
for architecture in "${architectures[@]}"; do
  # The chroot's own architecture is built natively, with build-essential.
  [ "$architecture" != amd64 ] || continue
  packages+=,crossbuild-essential-$architecture,libc6-dev:$architecture
  chroot_architectures+=,$architecture
done
# Each architecture at once, in a tree of its own; the packages land in
# /build, beside the trees.
build="for a in ${architectures[*]}; do
  (dpkg-source -x /build/source/*.dsc /build/\$a &&
   cd /build/\$a && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a\$a -Pnocheck --build=binary --no-sign ||
   echo \$a >>/out/failed) >>/out/\$a.log 2>&1 &
  done; wait
  if [ -f /out/failed ]; then for a in \$(cat /out/failed); do tail -40 /out/\$a.log; done; exit 1; fi
  mv /build/*.deb /out/"
# shellcheck disable=SC2016 # "$1" in a hook is the chroot, for the hook's own shell
in_chroot "$suite" "$mirror" "$work/mmdebstrap.log" --variant=apt \
  --architectures="$chroot_architectures" --include="$packages" \
  --customize-hook='mkdir "$1/build" "$1/out"' \
  --customize-hook="copy-in $folder/source /build" \
  --customize-hook="chroot \"\$1\" sh -ec '$build'" \
  --customize-hook="sync-out /out $folder/out" ||
  fail "the cross builds on $suite failed"
mv "$folder"/out/*.deb "$out/"
ls -l "$out"

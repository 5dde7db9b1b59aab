# The Debian package of each architecture, cross-built from the commit by
# dpkg-buildpackage -a ARCHITECTURE in one chroot of the build machine's
# Debian release, with the cross compilers and each architecture's C
# library (multiarch), so that dh_shlibdeps names that architecture's own
# packages; a cross build runs no test (nocheck). The chroot goes when
# mmdebstrap ends; the packages land in OUT_DIR.
#   bash checks/cross_packages.sh SOURCE_DIR OUT_DIR MIRROR ARCHITECTURE...
source "$(dirname "$0")/lib.sh"
source_dir=$1 out=$2 mirror=$3
architectures=("${@:4}")
skip_unless_root "mmdebstrap's chroot"
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
rm -rf "$out"
mkdir -p "$out"
# The chroot is reached by paths of /tmp, which mmdebstrap's hooks take.
new_scratch /tmp/shifttools-cross.XXXXXX
git -C "$source_dir" archive --format=tar --prefix=shifttools/ HEAD | tar -x -C "$folder"
packages=build-essential,debhelper,cmake,ninja-build
for architecture in "${architectures[@]}"; do
  packages+=,crossbuild-essential-$architecture,libc6-dev:$architecture
done
build="cd /build/shifttools && for a in ${architectures[*]}; do
  DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a\$a -Pnocheck --build=binary --no-sign >/out/\$a.log 2>&1 ||
  { tail -40 /out/\$a.log; exit 1; }; done; mv /build/*.deb /out/"
mmdebstrap --variant=apt --architectures="amd64,$(IFS=,; echo "${architectures[*]}")" \
  --include="$packages" \
  --customize-hook='mkdir "$1/build" "$1/out"' \
  --customize-hook="copy-in $folder/shifttools /build" \
  --customize-hook="chroot \"\$1\" sh -ec '$build'" \
  --customize-hook="sync-out /out $folder/out" \
  "$(debian_suite)" /dev/null "deb $mirror $(debian_suite) main" >"$work/mmdebstrap.log" 2>&1 ||
  { grep -v '^I: ' "$work/mmdebstrap.log" | tail -60; fail "the cross builds failed"; }
mv "$folder"/out/*.deb "$out/"
ls -l "$out"

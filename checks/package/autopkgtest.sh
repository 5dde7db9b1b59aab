#!/usr/bin/env bash
# autopkgtest runs the package's own tests (debian/tests) on the installed
# package, as the user nobody, in a minimal chroot of the build machine's
# Debian release that is made for it and removed after it, so that the
# machine is left as it was.
#   bash checks/package/autopkgtest.sh DEB_FILE SOURCE_TREE MIRROR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
deb=$1 tree=$2 mirror=$3
skip_unless_root "autopkgtest's chroot"
[ -f "$deb" ] || fail "no $deb: the package build did not make it"
[ -f "$tree/debian/tests/control" ] || fail "no $tree/debian/tests/control"
# The package and its tests from a folder in /tmp: autopkgtest's chroot
# server copies them by path.
new_scratch /tmp/shifttools-autopkgtest.XXXXXX
cp "$deb" "$folder/"
mkdir "$folder/tree"
cp -r "$tree/debian" "$folder/tree/"
mmdebstrap --quiet --variant=apt --include=apt-utils --skip=cleanup/apt/lists \
  "$(debian_suite)" "$folder/chroot" \
  "deb $mirror $(debian_suite) main" >"$work/chroot.log" 2>&1 ||
  { cat "$work/chroot.log"; fail "mmdebstrap could not make the chroot"; }
autopkgtest --user=nobody --output-dir="$folder/results" \
  "$folder/$(basename "$deb")" "$folder/tree" -- chroot "$folder/chroot" ||
  { tail -n +1 "$folder"/results/*-std*; fail "autopkgtest failed"; }
cat "$folder/results/summary"

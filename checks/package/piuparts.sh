#!/usr/bin/env bash
# piuparts installs the package in a minimal chroot of the build machine's
# Debian release, removes and purges it, and finds nothing left behind or
# broken; the chroot is made for it and removed after it.
#   bash checks/package/piuparts.sh DEB_FILE MIRROR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
deb=$1 mirror=$2
skip_unless_root "piuparts"
[ -f "$deb" ] || fail "no $deb: the package build did not make it"
new_scratch /tmp/shifttools-piuparts.XXXXXX
cp "$deb" "$folder/"
mmdebstrap --quiet --variant=minbase "$(debian_suite)" "$folder/base.tar.gz" \
  "deb $mirror $(debian_suite) main" >"$work/chroot.log" 2>&1 ||
  { cat "$work/chroot.log"; fail "mmdebstrap could not make the base chroot"; }
piuparts --tmpdir="$folder" --basetgz="$folder/base.tar.gz" \
  --distribution="$(debian_suite)" --mirror="$mirror main" \
  "$folder/$(basename "$deb")" >"$work/piuparts.log" 2>&1 ||
  { tail -60 "$work/piuparts.log"; fail "piuparts failed"; }
grep -E 'PASS|INFO: Running on' "$work/piuparts.log" | tail -5

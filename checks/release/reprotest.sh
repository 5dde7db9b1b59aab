#!/usr/bin/env bash
# reprotest builds the release files (the Debian package and its -dbgsym,
# the source archive, the two Windows ZIPs) twice from a clone of the commit,
# the second time with every variation this machine can make: build path,
# environment, PATH, file ordering (disorderfs), HOME, kernel version,
# locales, CPU count, time (faketime), time zone, umask, ASLR and host name,
# and diffoscope finds no difference. The user and group variation is left
# out: it needs sudo and a second user who can build in root's clone.
#   bash checks/release/reprotest.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
variations=+all,-user_group
# Without root, a host name of its own needs sudo too.
[ "$(id -u)" = 0 ] || variations+=,-domain_host
command -v diffoscope >/dev/null ||
  echo "diffoscope not found: reprotest compares with a plainer diff (the Debian package diffoscope-minimal brings it)"
git clone -q "$source_dir" "$work/clone"
reprotest --verbosity 1 --min-cpus=2 --variations="$variations" \
  --store-dir="$work/artifacts" -c "($release_build) >/dev/null" "$work/clone" \
  "${release_files[*]}" -- null >"$work/reprotest.log" 2>&1 ||
  { tail -80 "$work/reprotest.log"; fail "reprotest found a difference or a build failed"; }
grep -E 'vary |No differences|\.(deb|gz|zip)$' "$work/reprotest.log" | grep -v '^ ' | tail -8

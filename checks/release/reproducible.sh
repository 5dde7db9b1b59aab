#!/usr/bin/env bash
# Two clones of the commit give the same bytes for every release file (the
# Debian package and its -dbgsym, the source archive and the two Windows ZIPs):
# the first built in a folder of the scratch space, the second a second
# later in another folder on another file system (the tmpfs of /dev/shm),
# with another umask.
#   bash checks/release/reproducible.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
{ [ -d /dev/shm ] && [ -w /dev/shm ]; } || skip "no writable /dev/shm for the second build"
new_scratch /dev/shm/shifttools-second.XXXXXX
first=$work/first second=$folder/other-place
[ "$(stat -f -c %T "$work")" != "$(stat -f -c %T "$folder")" ] ||
  [ "$(stat -c %d "$work")" != "$(stat -c %d "$folder")" ] ||
  skip "$work and /dev/shm are one file system"
echo "first on $(stat -f -c %T "$work"), second on $(stat -f -c %T "$folder")"
for clone in "$first" "$second"; do
  git clone -q "$source_dir" "$clone"
  (cd "$clone" && [ "$clone" = "$first" ] || umask 077
    sh -c "$release_build") >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the release builds failed in $clone"; }
  sleep 1
done
for pattern in "${release_files[@]}"; do
  file=$(cd "$first" && compgen -G "$pattern" || echo "$pattern")
  [ -f "$first/$file" ] || fail "no $pattern"
  sha256sum "$first/$file" "$second/$file"
  cmp "$first/$file" "$second/$file" ||
    fail "two builds of one commit gave two $file"
done
echo "the same ${#release_files[@]} files twice (dated $(git -C "$source_dir" log -1 --format=%ct))"

# Two clones of the commit, in two folders, built a second apart, give the
# same bytes for the Debian package.
#   bash checks/reproducible.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
for clone in first second; do
  git clone -q "$source_dir" "$work/$clone"
  (cd "$work/$clone" && cmake --workflow --preset package >"$work/$clone.log" 2>&1) ||
    { cat "$work/$clone.log"; fail "the package workflow failed in the $clone clone"; }
  sleep 1
done
sha256sum "$work"/*/build/package/*.deb
cmp "$work"/first/build/package/*.deb "$work"/second/build/package/*.deb ||
  fail "two builds of one commit gave two packages"
echo "the same package twice (dates clamped to $(git -C "$source_dir" log -1 --format=%ct))"

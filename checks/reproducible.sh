# Two clones of the commit, in two folders, built a second apart, give the
# same bytes for every release file: the Debian package, the source archive
# and the Windows ZIP.
#   bash checks/reproducible.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
release_files=(build/package/shifttools_*.deb build/package/shifttools-*.tar.gz
  build/windows-package/shifttools-*-windows-*.zip)
for clone in first second; do
  git clone -q "$source_dir" "$work/$clone"
  (cd "$work/$clone" &&
    cmake --workflow --preset package &&
    cmake --build build/package --target package_source &&
    cmake --workflow --preset windows-package) >"$work/$clone.log" 2>&1 ||
    { cat "$work/$clone.log"; fail "the release builds failed in the $clone clone"; }
  sleep 1
done
for pattern in "${release_files[@]}"; do
  first=$(cd "$work/first" && echo $pattern)
  [ -f "$work/first/$first" ] || fail "no $pattern"
  sha256sum "$work/first/$first" "$work/second/$first"
  cmp "$work/first/$first" "$work/second/$first" ||
    fail "two builds of one commit gave two $first"
done
echo "the same ${#release_files[@]} files twice (dated $(git -C "$source_dir" log -1 --format=%ct))"

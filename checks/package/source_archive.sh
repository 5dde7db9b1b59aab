#!/usr/bin/env bash
# The source archive (package_source) holds exactly the files that git
# tracks, under one folder, and builds tools that convert.
#   bash checks/package/source_archive.sh SOURCE_DIR BUILD_DIR ARCHIVE_NAME
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 build=$2 name=$3
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
cmake --build "$build" --target package_source >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "package_source failed"; }
archive=$build/$name.tar.gz
[ -f "$archive" ] || fail "package_source made no $archive"

tar -tzf "$archive" | grep -v '/$' | LC_ALL=C sort >"$work/archived"
git -C "$source_dir" ls-files | sed "s|^|$name/|" | LC_ALL=C sort >"$work/tracked"
if ! diff -u "$work/tracked" "$work/archived" >"$work/difference"; then
  cat "$work/difference"
  fail "the archive is not the tracked files (- tracked only, + archived only)"
fi
echo "$(wc -l <"$work/archived") files, the tracked ones"

tar -xzf "$archive" -C "$work"
(cd "$work/$name" && cmake --workflow --preset release >"$work/release.log" 2>&1) ||
  { cat "$work/release.log"; fail "the unpacked sources do not build"; }
expect_converts "$work/$name/build/release"

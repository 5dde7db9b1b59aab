# clang-tidy finds nothing in the tools' sources (.clang-tidy).
#   bash checks/clang_tidy.sh SOURCE_DIR BUILD_DIR CLANG_TIDY
source "$(dirname "$0")/lib.sh"
cd "$1"
sources=(frame/frame.cpp frame/platform_posix.cpp pairshift/*.cpp listshift/*.cpp)
if ! "$3" -p "$2" --quiet "${sources[@]}" >"$work/report" 2>&1; then
  grep -v 'warnings generated' "$work/report"
  fail "clang-tidy findings"
fi
echo "${#sources[@]} files, no finding"

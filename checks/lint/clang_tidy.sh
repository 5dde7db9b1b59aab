#!/usr/bin/env bash
# clang-tidy finds nothing (.clang-tidy) in any C++ source that the build
# compiles, nor in any that the 64-bit Windows build compiles (configured
# here with mingw-w64): run-clang-tidy runs it over every file that each
# build's compile database names, side by side, so that a new one cannot
# be missed.
#   bash checks/lint/clang_tidy.sh SOURCE_DIR BUILD_DIR CLANG_TIDY RUN_CLANG_TIDY
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 build=$2 clang_tidy=$3 run_clang_tidy=$4
windows=$work/windows
cmake -S "$source_dir" -B "$windows" -G Ninja --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/windows.log" 2>&1 ||
  { cat "$work/windows.log"; fail "the Windows build does not configure"; }
total=0
for database in "$build" "$windows"; do
  [ -f "$database/compile_commands.json" ] || fail "no compile database in $database"
  mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\.cpp\)",*$/\1/p' "$database/compile_commands.json" | LC_ALL=C sort -u)
  ((${#sources[@]})) || fail "$database/compile_commands.json names no C++ source"
  # The C++ sources alone: the Windows build compiles its resources too.
  if ! "$run_clang_tidy" -p "$database" -quiet -clang-tidy-binary "$clang_tidy" \
    -j "$(nproc)" '\.cpp$' >"$work/report" 2>&1; then
    grep -v -e 'warnings generated' -e '^\[[0-9]*/[0-9]*\]' -e '^$' "$work/report"
    fail "clang-tidy findings in the sources of $database"
  fi
  echo "${#sources[@]} files of $database: ${sources[*]#"$source_dir"/}"
  total=$((total + ${#sources[@]}))
done
echo "$total files, no finding"

#!/usr/bin/env bash
# The standard C++ fallback of the platform code (PLAIN_PLATFORM), which no
# other build compiles: built with warnings as errors, and both tools
# convert.
#   bash checks/configure/tools_convert.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
build=$work/plain
cmake -S "$1" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DWARNINGS_AS_ERRORS=ON -DPLAIN_PLATFORM=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the plain platform does not configure"; }
cmake --build "$build" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the plain platform does not build"; }
grep -q PLAIN_PLATFORM "$build/build.ninja" || fail "the build took another platform"
expect_converts "$build"
printf '\x00\x10\x00\x20\x01\x02\x03\x04\xff\xff' >"$work/in.lst"
"$build/bin/listshift" -32 "$work/in.lst" "$work/out.lst" </dev/null ||
  fail "listshift exited with $?"
[ "$(od -An -tx1 "$work/out.lst")" = " 00 10 00 00 01 02 03 04 ff ff" ] ||
  fail "listshift -32 gave $(od -An -tx1 "$work/out.lst")"
echo "both tools of the plain platform convert"

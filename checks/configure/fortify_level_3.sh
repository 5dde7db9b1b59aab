#!/usr/bin/env bash
# A build with a distribution's _FORTIFY_SOURCE=3 in CMAKE_CXX_FLAGS
# compiles with warnings as errors, at that level alone, and its tools
# still meet the fault library: the tests that inject faults inject them.
#   bash checks/configure/fortify_level_3.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1
build=$work/fortify-3
{ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3 -DWARNINGS_AS_ERRORS=ON \
  -DBUILD_TESTING=ON -DTESTS_REQUIRED=ON >"$work/build.log" 2>&1 &&
  cmake --build "$build" >>"$work/build.log" 2>&1; } ||
  { cat "$work/build.log"; fail "the build with _FORTIFY_SOURCE=3 failed"; }
# Read whole first: with pipefail, grep -q would fail the pipe as it finds.
compiles=$(ninja -C "$build" -t commands | grep -- ' -c ' || true)
if grep -q -- '-D_FORTIFY_SOURCE=2' <<<"$compiles"; then
  fail "_FORTIFY_SOURCE=2 is given beside 3"
fi
expect_hardened "$build/bin/pairshift" "$build/bin/listshift"
# The file safety tests are those that fail system calls through the
# fault library, and each fails when no fault was made: the suites of the
# files, without the cases on a terminal and the one that reads no file.
ctest --test-dir "$build" -R '^(InputKept|OutputMade|DevicesAndPipes|ReportShown)\.' \
  -E '^(InputKept\.NeitherWaitsForInputPastWhatItUses|ReportShown\.(AReportThatWouldNotShowShowsOnTheTerminalThatWaits|ReportsOfRunsStartedAtOnceShowWhole))$' \
  --output-on-failure >"$work/tests.log" 2>&1 ||
  { cat "$work/tests.log"; fail "the fault tests failed at _FORTIFY_SOURCE=3"; }
grep -E 'tests passed' "$work/tests.log"

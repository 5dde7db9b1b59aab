#!/usr/bin/env bash
# Process tests whose tools cannot start at all (their launcher is missing)
# fail, every one that runs, each within its deadline and with the reason
# on the test's output: none passes without its case, none dies by a
# signal, and none leaves its scratch folder behind.
#   bash checks/configure/unstartable_tools.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
build=$work/build
missing_launcher=/nonexistent/launcher
# A debug build: what the tests do without a tool does not hang on the
# optimiser, and the test binary compiles in a third of the time.
cmake -S "$1" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTESTS_REQUIRED=ON -DTEST_TOOL_LAUNCHER="$missing_launcher" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the tests do not configure"; }
cmake --build "$build" --target tool_test >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the tests do not build"; }
# In eight shards side by side: some cases wait seconds for a state that
# a tool that never started cannot reach.
mkdir "$work/tmp"
shards=8 pids=()
for ((shard = 0; shard < shards; shard++)); do
  TMPDIR=$work/tmp GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    timeout 600 "$build/bin/tool_test" </dev/null >"$work/tests-$shard.log" 2>&1 &
  pids+=($!)
done
for ((shard = 0; shard < shards; shard++)); do
  status=0
  wait "${pids[shard]}" || status=$?
  # A shard fails (1), or has only skipped cases (0).
  [ "$status" = 1 ] || [ "$status" = 0 ] || {
    tail -20 "$work/tests-$shard.log"
    fail "the tests of shard $shard ended with status $status, not 1 (failed)"
  }
done
cat "$work"/tests-*.log >"$work/tests.log"
if grep -E '^\[ +OK \]' "$work/tests.log"; then
  fail "these tests passed without a tool"
fi
grep -q "^cannot start $missing_launcher: No such file or directory" "$work/tests.log" ||
  fail "no test shows why the tool did not start"
failed=$(grep -cE '^\[  FAILED  \] [A-Za-z].* \([0-9]+ ms\)$' "$work/tests.log" || true)
[ "$failed" -gt 0 ] || fail "no test failed"
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left behind in the scratch space: $left"
echo "$failed tests failed with the reason, none passed, nothing left behind"

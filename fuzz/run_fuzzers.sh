#!/usr/bin/env bash
# Runs the libFuzzer targets from the seed corpus, all at once, and fails on
# any finding, whose input is kept in FINDINGS (build/fuzz/findings) and
# named. New inputs go to a temporary folder, not to the seeds. An unknown
# or unbuilt target is an error (status 2), found before any target runs.
#   bash fuzz/run_fuzzers.sh [seconds] [target...]
# Targets: position object_list number. Build them first:
#   cmake --preset fuzz && cmake --build --preset fuzz
# FUZZERS names the folder of the built targets (build/fuzz/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
fuzzers=${FUZZERS:-build/fuzz/bin}
seconds=${1:-30}
shift || true
findings=${FINDINGS:-build/fuzz/findings}
known=(position object_list number)
targets=("$@")
((${#targets[@]})) || targets=("${known[@]}")
for target in "${targets[@]}"; do
  if [[ " ${known[*]} " != *" $target "* ]]; then
    echo "run_fuzzers.sh: no target \"$target\": the targets are ${known[*]}" >&2
    exit 2
  fi
  if [ ! -x "$fuzzers/${target}_fuzz" ]; then
    echo "run_fuzzers.sh: $fuzzers/${target}_fuzz is not built:" \
      "cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  "$fuzzers/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" \
    "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "$target: $runs executions in $seconds s, no finding"
  else
    failed=1
    echo "$target: FINDING"
    tail -n 40 "$work/$target.log"
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] || continue
      mkdir -p "$findings"
      mv "$artifact" "$findings/"
      kept=$findings/$(basename "$artifact")
      echo "input kept in $kept ($(wc -c <"$kept") bytes): $(od -An -tx1 "$kept" | head -n 4)"
    done
  fi
done
exit "$failed"

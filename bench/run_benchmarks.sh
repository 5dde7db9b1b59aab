#!/usr/bin/env bash
# Times the tools against the plain copies they compete with, and counts what
# does not move with the machine's load: instructions per byte, system calls
# and peak memory. Prints one table.
#   bash bench/run_benchmarks.sh [rounds]
# Needs python3, dd, valgrind, strace and GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
# Each program it needs, or the Debian package that brings it.
for need in python3:python3 valgrind:valgrind strace:strace /usr/bin/time:time dd:coreutils cmake:cmake; do
  found=$(command -v "${need%%:*}") || true
  if [ ! -x "$found" ]; then
    echo "run_benchmarks.sh: ${need%%:*} not found: install the Debian package ${need#*:}" >&2
    exit 1
  fi
done
cmake --workflow --preset release >/dev/null
bin=$PWD/build/release/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big=$work/big.lst
python3 bench/make_list.py "$big" $((256 * 1024 * 1024))
python3 bench/make_list.py "$work/callgrind.lst" $((8 * 1024 * 1024))
python3 bench/make_list.py "$work/small.lst" 1024
python3 bench/make_list.py "$work/medium.lst" $((1024 * 1024))
python3 bench/make_list.py "$work/tiny.lst" 8
printf '\x12\x34\x56\x78' >"$work/tiny.pos"
big_bytes=$(stat -c %s "$big")

now() { date +%s%N; }

# Milliseconds that one run of the command takes.
time_ms() {
  local started
  started=$(now)
  "$@"
  echo $((($(now) - started) / 1000000))
}

run_listshift() { "$bin/listshift" 5 "$big" "$work/out"; }
run_dd() { dd if="$big" of="$work/out" bs=64K status=none; }
run_cat() { cat "$big" >"$work/out"; }

# Median and spread (min-max) of a list of numbers.
summary() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s ms (%s-%s)", m, v[1], v[NR] }'
}

run_cat >/dev/null # warm the page cache
declare -A times
for ((round = 0; round < rounds; round++)); do
  for name in listshift dd cat; do
    times[$name]+="$(time_ms "run_$name") "
  done
done
listshift_ms=$(tr ' ' '\n' <<<"${times[listshift]}" | grep . | summary)
dd_ms=$(tr ' ' '\n' <<<"${times[dd]}" | grep . | summary)
cat_ms=$(tr ' ' '\n' <<<"${times[cat]}" | grep . | summary)
ratio=$(awk -v l="${listshift_ms%% *}" -v d="${dd_ms%% *}" 'BEGIN { printf "%.2f", l / d }')

# Per-run latency on a tiny file: 10 rounds of 20 runs of each command, taken
# in turn, and the median of the rounds' averages in microseconds.
tiny_pairshift() { "$bin/pairshift" 0 "$work/tiny.pos" "$work/tiny.out"; }
tiny_listshift() { "$bin/listshift" 5 "$work/tiny.lst" "$work/tiny.out"; }
tiny_cat() { cat "$work/tiny.lst" >"$work/tiny.out"; }
declare -A latencies
for ((round = 0; round < 10; round++)); do
  for name in pairshift listshift cat; do
    started=$(now)
    for ((i = 0; i < 20; i++)); do "tiny_$name"; done
    latencies[$name]+="$((($(now) - started) / 20000)) "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
pairshift_us=$(median <<<"${latencies[pairshift]}")
listshift_us=$(median <<<"${latencies[listshift]}")
cat_us=$(median <<<"${latencies[cat]}")

callgrind_out=$work/callgrind.out
valgrind --tool=callgrind --callgrind-out-file="$callgrind_out" \
  "$bin/listshift" 5 "$work/callgrind.lst" "$work/out" 2>"$work/callgrind.log"
instructions=$(sed -n 's/^summary: *//p' "$callgrind_out")
per_byte=$(awk -v i="$instructions" -v b="$(stat -c %s "$work/callgrind.lst")" \
  'BEGIN { printf "%.2f", i / b }')

# The streams' own calls: reads of the input (descriptor 3) into its 64 KiB
# buffer and writes of the output (descriptor 4), not the loader's.
strace -e trace=read,write -o "$work/strace.txt" \
  "$bin/listshift" 5 "$big" "$work/out"
reads=$(grep -c '^read(3, .*, 65536) *= ' "$work/strace.txt")
writes=$(grep -c '^write(4, ' "$work/strace.txt")
calls_per_64k=$(awk -v c=$((reads + writes)) -v b="$big_bytes" \
  'BEGIN { printf "%.3f (%d reads, %d writes)", c / int((b + 65535) / 65536), '"$reads, $writes"' }')

# Peak resident memory in KiB, the median of 5 runs (it moves by some 100 KiB
# from run to run, whatever the input).
peak_kib() {
  for ((i = 0; i < 5; i++)); do
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  done | median
}
small_kib=$(peak_kib "$bin/listshift" 5 "$work/small.lst" "$work/out")
medium_kib=$(peak_kib "$bin/listshift" 5 "$work/medium.lst" "$work/out")
big_kib=$(peak_kib "$bin/listshift" 5 "$big" "$work/out")

cat <<TABLE
| figure | value | target |
|---|---|---|
| listshift, 256 MiB list, median of $rounds (spread) | $listshift_ms, ${ratio}x dd | within 3x dd |
| dd bs=64K, same file | $dd_ms | |
| cat, same file | $cat_ms | |
| per run on a tiny file: pairshift, listshift, cat | $pairshift_us us, $listshift_us us, $cat_us us | no slower than cat |
| listshift instructions per input byte (callgrind, 8 MiB) | $per_byte | at most 16 |
| read and write calls per 64 KiB moved (256 MiB) | $calls_per_64k | at most 2 |
| peak memory, 1 KiB, 1 MiB and 256 MiB list | $small_kib KiB, $medium_kib KiB, $big_kib KiB | the same |
TABLE

#!/usr/bin/env bash
# The table of commands in CONTRIBUTING.md names, for each command, the
# packages that .ci/packages lists for it, and no command that the list
# lacks.
#   bash checks/package_table.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$1"
# "| `command` | what | packages |" rows, as "command<TAB>sorted packages".
# shellcheck disable=SC2016 # the backquotes are the table's own
sed -n 's/^| `\([^`]*\)` |.*| \([a-z0-9 .:+-]*\) |$/\1\t\2/p' CONTRIBUTING.md |
  while IFS=$'\t' read -r command packages; do
    printf '%s\t%s\n' "$command" "$(tr ' ' '\n' <<<"$packages" | grep . | LC_ALL=C sort | tr '\n' ' ')"
  done | LC_ALL=C sort >"$work/table"
grep -v '^#' .ci/packages | grep . | while read -r name packages; do
  if [ "$name" = bench ]; then
    command="bash bench/run_benchmarks.sh"
  else
    command="cmake --workflow --preset $name"
  fi
  printf '%s\t%s\n' "$command" "$(tr ' ' '\n' <<<"$packages" | grep . | LC_ALL=C sort | tr '\n' ' ')"
done | LC_ALL=C sort >"$work/list"
if ! diff -u "$work/list" "$work/table" >"$work/difference"; then
  cat "$work/difference"
  fail "CONTRIBUTING.md's table and .ci/packages differ (- the list, + CONTRIBUTING.md)"
fi
echo "$(wc -l <"$work/list") commands, the same packages in both"

# The README's table of commands names, for each command, the packages that
# .ci/packages lists for it, and no command that the list lacks.
#   bash checks/readme_packages.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
cd "$1"
# "| `command` | what | packages |" rows, as "command<TAB>sorted packages".
sed -n 's/^| `\([^`]*\)` |.*| \([a-z0-9 .+-]*\) |$/\1\t\2/p' README.md |
  while IFS=$'\t' read -r command packages; do
    printf '%s\t%s\n' "$command" "$(tr ' ' '\n' <<<"$packages" | grep . | LC_ALL=C sort | tr '\n' ' ')"
  done | LC_ALL=C sort >"$work/readme"
grep -v '^#' .ci/packages | grep . | while read -r name packages; do
  if [ "$name" = bench ]; then
    command="bash bench/run_benchmarks.sh"
  else
    command="cmake --workflow --preset $name"
  fi
  printf '%s\t%s\n' "$command" "$(tr ' ' '\n' <<<"$packages" | grep . | LC_ALL=C sort | tr '\n' ' ')"
done | LC_ALL=C sort >"$work/list"
if ! diff -u "$work/list" "$work/readme" >"$work/difference"; then
  cat "$work/difference"
  fail "README.md's table and .ci/packages differ (- the list, + the README)"
fi
echo "$(wc -l <"$work/list") commands, the same packages in both"

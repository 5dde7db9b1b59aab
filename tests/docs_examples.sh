#!/usr/bin/env bash
# Runs every shell example of README.md and of both manual pages' EXAMPLES,
# read from the pages' own source: each command shown after "$ " runs, in
# the order shown, in a scratch folder of its example, with the tools of the
# build first on PATH and nothing on standard input, under dash (Debian's
# sh) and under bash. What it prints, on standard output and error, must be
# the lines that the page shows below it, byte for byte, and it must
# succeed: an example of a failure shows its status itself (`; echo $?`).
# A fence or .EX block without a "$ " line (an install, PowerShell) is not
# an example. With DOCS_EXAMPLES_LEAVE_OUT set (an extended regular
# expression), an example with a command that it matches is left out whole,
# and counted.
#   bash tests/docs_examples.sh SOURCE_DIR TOOL_DIR
set -euo pipefail
source_dir=$1
tool_dir=$(cd "$2" && pwd)
for shell in dash bash; do
  if ! command -v "$shell" >/dev/null; then
    echo "docs_examples.sh: no $shell to run the examples with" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each example's lines, after a line "@@ PAGE" that begins it.
readme_examples() {
  awk '/^```sh$/ { print "@@ README.md"; inside = 1; next }
       /^```/ { inside = 0; next }
       inside' "$source_dir/README.md"
}
# The roff escapes that the pages' examples use, as the text they stand for.
page_examples() {
  awk -v page="man/$1.1" '
    /^\.SH / { in_section = ($0 == ".SH EXAMPLES") }
    in_section && /^\.EX/ { print "@@ " page; inside = 1; next }
    /^\.EE/ { inside = 0 }
    in_section && inside' "$source_dir/man/$1.1" |
    sed -e 's/\\(aq/'"'"'/g' -e 's/\\(rs/\\/g' -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

examples=0 commands=0 failures=0 left_out=0
# Runs the command under the shell in the folder; fails unless it succeeds
# and prints just what is shown.
expect_shown() {
  local shell=$1 folder=$2 page=$3 command=$4 shown=$5 got status=0
  got=$(cd "$folder" && PATH="$tool_dir:$PATH" "$shell" -c "$command" </dev/null 2>&1; echo "status $?")
  status=${got##*status }
  got=${got%status *}
  if [ "$got" != "$shown" ] || [ "$status" != 0 ]; then
    printf '%s, under %s: $ %s\nshown:\n%sgot (status %s):\n%s\n' \
      "$page" "$shell" "$command" "$shown" "$status" "$got" >&2
    failures=$((failures + 1))
  fi
}

# Runs one example, its lines in the file, under the shell.
run_example() {
  local shell=$1 lines=$2 page command="" shown="" folder line
  folder=$(mktemp -d "$work/example.XXXXXX")
  while IFS= read -r line; do
    case $line in
    "@@ "*) page=${line#@@ } ;;
    '$ '*)
      [ -z "$command" ] || expect_shown "$shell" "$folder" "$page" "$command" "$shown"
      command=${line#\$ } shown=""
      ;;
    "") ;;
    *) shown+="$line"$'\n' ;;
    esac
  done <"$lines"
  [ -z "$command" ] || expect_shown "$shell" "$folder" "$page" "$command" "$shown"
}

{
  readme_examples
  page_examples pairshift
  page_examples listshift
} | awk -v dir="$work" '
  /^@@ / { file = sprintf("%s/lines.%03d", dir, ++count) }
  { print > file }'
for lines in "$work"/lines.*; do
  shown_commands=$(grep -c '^\$ ' "$lines") || continue
  if [ -n "${DOCS_EXAMPLES_LEAVE_OUT:-}" ] &&
    grep -qE "^\\$ .*(${DOCS_EXAMPLES_LEAVE_OUT})" "$lines"; then
    left_out=$((left_out + 1))
    continue
  fi
  examples=$((examples + 1))
  commands=$((commands + shown_commands))
  for shell in dash bash; do
    run_example "$shell" "$lines"
  done
done
if ((failures)); then
  echo "$failures of $((commands * 2)) runs of the docs' examples differ from what the page shows" >&2
  exit 1
fi
if ((examples < 3)); then
  echo "docs_examples.sh: only $examples examples found: the pages' form has changed" >&2
  exit 1
fi
echo "$examples examples of README.md and the manual pages, $commands commands, each as shown under dash and bash" \
  "($left_out left out)"

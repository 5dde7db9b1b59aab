#!/usr/bin/env bash
# Every shell script of the project passes shellcheck: each tracked
# file named *.sh or whose first line starts a shell (.ci/run, the
# autopkgtests), following what each sources. A finding that is meant is
# disabled on its line, with the reason.
#   bash checks/lint/shellcheck.sh SOURCE_DIR SHELLCHECK
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
cd "$1"
shellcheck=$2
git rev-parse --git-dir >/dev/null 2>&1 || skip "$1 is not a git checkout"
scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#! *(/usr/bin/env +)?(/bin/)?(ba|da)?sh\b' &&
      scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
((${#scripts[@]})) || fail "no shell script found"
"$shellcheck" --version | sed -n 's/^version: /shellcheck /p'
if ! "$shellcheck" "${scripts[@]}" >"$work/report" 2>&1; then
  cat "$work/report"
  fail "shellcheck findings"
fi
echo "${#scripts[@]} scripts, no finding: ${scripts[*]}"

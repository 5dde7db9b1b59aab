#!/usr/bin/env bash
# The manual pages render without a warning from groff or mandoc.
#   bash checks/lint/manual_pages.sh SOURCE_DIR GROFF MANDOC
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
pages=("$1"/man/*.1)
for page in "${pages[@]}"; do
  report=$("$2" -t -man -ww -z "$page" 2>&1; "$3" -Tlint "$page" 2>&1) || true
  [ -z "$report" ] || fail "$report"
done
echo "${#pages[@]} pages, no warning"

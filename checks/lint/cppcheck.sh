#!/usr/bin/env bash
# cppcheck finds nothing in the tools' sources, as the build compiles them.
#   bash checks/lint/cppcheck.sh BUILD_DIR CPPCHECK
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
# cppcheck 2.11 and newer limits the branches it follows unless told
# otherwise, and says so as a finding of its own; older ones follow them all.
# The help is read whole: with pipefail, grep -q could end the pipe before
# cppcheck has written it all, and the pipe would fail.
level=()
help=$("$2" --help || true)
if [[ $help == *--check-level=* ]]; then
  level=(--check-level=exhaustive)
fi
"$2" --project="$1/compile_commands.json" --std=c++17 "${level[@]}" \
  --enable=warning,style,performance,portability --error-exitcode=1 \
  --inline-suppr --quiet || fail "cppcheck findings"
echo "cppcheck: no finding"

#!/usr/bin/env bash
# Every C++ file is formatted as .clang-format says.
#   bash checks/lint/format.sh SOURCE_DIR CLANG_FORMAT
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
cd "$1"
find frame pairshift listshift tests fuzz bench -name '*.cpp' -o -name '*.h' |
  LC_ALL=C sort >"$work/files"
xargs "$2" --dry-run --Werror <"$work/files" || fail "run $2 -i on the files above"
echo "$(wc -l <"$work/files") files formatted"

# The tools of a build convert: for a build that no other test runs.
#   bash checks/tools_convert.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
expect_converts "$1"
printf '\x00\x10\x00\x20\x01\x02\x03\x04\xff\xff' >"$work/in.lst"
"$1/bin/listshift" -32 "$work/in.lst" "$work/out.lst" </dev/null ||
  fail "listshift exited with $?"
[ "$(od -An -tx1 "$work/out.lst")" = " 00 10 00 00 01 02 03 04 ff ff" ] ||
  fail "listshift -32 gave $(od -An -tx1 "$work/out.lst")"
echo "both tools convert"

#!/usr/bin/env bash
# A check's run left nothing in the folder it had for scratch files: each
# removes what it made there, whatever happened. The empty folder goes too.
#   bash checks/clean-room/no_scratch_left.sh FOLDER
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
[ -d "$1" ] || fail "no $1"
left=$(find "$1" -mindepth 1 -maxdepth 1)
[ -z "$left" ] || fail "left behind in $1: $left"
rmdir "$1"
echo "$1 was empty, and is gone"

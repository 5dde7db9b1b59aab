#!/usr/bin/env bash
# A Linux tarball (packaging/linux_tarball.sh made it): one top folder named
# as the archive, holding exactly the files a user is told of; tools built
# for the architecture's machine, with no interpreter and no library to
# load, stripped, with RELRO (BIND_NOW and PIE too where the link is a
# static PIE), the stack protector and fortified calls (glibc's messages for
# them are linked in only when a tool calls them); and tools that convert,
# run by EMULATOR with nothing of the architecture to load.
#   bash checks/release/linux_tarball.sh TARBALL MACHINE STATIC_PIE [EMULATOR...]
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
tarball=$1 machine=$2 static_pie=$3
launcher=("${@:4}")
[ -f "$tarball" ] || fail "no $tarball: the linux_tarballs target did not make it"
top=$(basename "$tarball" .tar.gz)
expected="$top/
$top/bin/
$top/bin/listshift
$top/bin/pairshift
$top/share/
$top/share/doc/
$top/share/doc/shifttools/
$top/share/doc/shifttools/CHANGELOG.md
$top/share/doc/shifttools/LICENSE
$top/share/doc/shifttools/LICENSE.glibc
$top/share/doc/shifttools/README.md
$top/share/doc/shifttools/SOURCE.glibc
$top/share/doc/shifttools/copyright
$top/share/man/
$top/share/man/man1/
$top/share/man/man1/listshift.1
$top/share/man/man1/pairshift.1"
listing=$(tar -tzf "$tarball")
[ "$listing" = "$expected" ] ||
  fail "$(basename "$tarball") holds other files: $(diff <(echo "$expected") <(echo "$listing") || true)"
owners=$(tar -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
[ "$owners" = 0/0 ] || fail "files owned by $owners, not by 0/0"
tar -xzf "$tarball" -C "$work"
root=$work/$top
source_note=$root/share/doc/shifttools/SOURCE.glibc
grep -q 'snapshot.debian.org/package/glibc/' "$source_note" ||
  fail "SOURCE.glibc names no glibc source: $(cat "$source_note")"

for tool in pairshift listshift; do
  binary=$root/bin/$tool
  found=$(machine_of "$binary")
  [ "$found" = "$machine" ] || fail "$tool is built for $found, not $machine"
  program=$(readelf -lW "$binary")
  dynamic=$(readelf -dW "$binary")
  contents=$(tr -c '[:print:]' '\n' <"$binary")
  if grep -q 'INTERP' <<<"$program"; then
    fail "$tool has an interpreter: $(grep -A1 INTERP <<<"$program")"
  fi
  if grep -q '(NEEDED)' <<<"$dynamic"; then
    fail "$tool needs libraries: $(grep '(NEEDED)' <<<"$dynamic")"
  fi
  grep -q 'GNU_RELRO' <<<"$program" || fail "$tool: no RELRO"
  if [ "$static_pie" = ON ]; then
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$tool: no BIND_NOW"
    grep -q 'Flags:.*PIE' <<<"$dynamic" || fail "$tool: not a static PIE"
  fi
  grep -q 'stack smashing detected' <<<"$contents" || fail "$tool: no stack protector"
  grep -q 'buffer overflow detected' <<<"$contents" || fail "$tool: no fortified calls"
done
expect_stripped "$root/bin/pairshift" "$root/bin/listshift"
echo "$top: built for $machine, static$([ "$static_pie" = ON ] && echo " PIE"), no" \
  "interpreter, no needed library, stripped, RELRO, stack protector, fortified;" \
  "$(stat -c %s "$tarball") bytes"
expect_converts "$root"

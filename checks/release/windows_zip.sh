#!/usr/bin/env bash
# The ZIP for Windows on ARCHITECTURE (x86_64 or i686), made by a packaging
# build of the Windows tools of its own: the stripped tools, built for that
# machine, importing only KERNEL32 and msvcrt and declaring long paths and
# Windows 10 and 11, the licence, the README and the manuals, in one folder;
# and the README's examples give the bytes it shows.
#   bash checks/release/windows_zip.sh SOURCE_DIR ARCHITECTURE OBJDUMP WINE
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 architecture=$2 objdump=$3 wine=$4
case $architecture in
x86_64) format=pei-x86-64 ;;
i686) format=pei-i386 ;;
*) fail "no Windows ZIP for the architecture $architecture" ;;
esac
build=$work/windows-package
{ cmake -S "$source_dir" -B "$build" -G Ninja \
  --toolchain "$source_dir/cmake/mingw-w64-$architecture.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON -DPACKAGING=ON >"$work/build.log" 2>&1 &&
  cmake --build "$build" --target zip >>"$work/build.log" 2>&1; } ||
  { cat "$work/build.log"; fail "the zip target failed"; }
zip=$(echo "$build"/shifttools-*-windows-"$architecture".zip)
[ -f "$zip" ] || fail "the zip target made no ZIP in $build"
name=$(basename "$zip" .zip)
unzip -l "$zip"
expected=$(printf "$name/%s\n" LICENSE.txt README.txt listshift.exe \
  listshift.html pairshift.exe pairshift.html)
[ "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)" = "$expected" ] ||
  fail "the ZIP does not hold exactly: $expected"
unzip -q "$zip" -d "$work/unpacked"
for tool in "$work/unpacked/$name"/*.exe; do
  # Each listing is read whole first: with pipefail, a grep -q that ends a
  # pipe early would make the pipe fail just when it finds what it looks for.
  header=$("$objdump" -f "$tool")
  grep -q "file format $format\$" <<<"$header" ||
    fail "$tool is not $format: $(grep 'file format' <<<"$header")"
  imports=$("$objdump" -p "$tool" | sed -n 's/.*DLL Name: //p' | sort | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "$tool imports $imports"
  sections=$("$objdump" -h "$tool")
  if grep -q '\.debug' <<<"$sections"; then
    fail "$tool is not stripped"
  fi
  grep -aq '<longPathAware[^>]*>true</longPathAware>' "$tool" ||
    fail "$tool: no longPathAware"
  grep -aq 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' "$tool" ||
    fail "$tool: no Windows 10 and 11 supportedOS"
  echo "$(basename "$tool"): $format, imports $imports; longPathAware; Windows 10 and 11"
done

# The README's PowerShell examples (its lines end in CR LF), under Wine in a
# folder of the tools: the files that WriteAllBytes makes, the tools run as
# it runs them, and the bytes that it says Format-Hex shows.
folder=$work/examples
mkdir "$folder"
cp "$work/unpacked/$name"/*.exe "$work/unpacked/$name/README.txt" "$folder"
perl -0ne 'while (/WriteAllBytes\("\$PWD\\([^"]+)",\s*\[byte\[\]\]\(([^)]*)\)\)|^ *\.\\(\w+\.exe) ([^\n]*)|Format-Hex (\S+)\s*\n\s*\(shows the bytes ([0-9A-F ]+)\)/mg) {
    if (defined $1) { my ($f, $b) = ($1, $2); $b =~ s/0x|,//g; $b =~ s/\s+/ /g; print "make\t$f\t$b\n" }
    elsif (defined $3) { print "run\t$3\t$4\n" }
    else { print "expect\t$5\t$6\n" } }' <(tr -d '\r' <"$folder/README.txt") >"$work/steps"
for step in make run expect; do
  [ "$(grep -c "^$step" "$work/steps")" -ge 2 ] ||
    fail "README.txt: fewer than two examples of the kind '$step'"
done
# Wine's own scratch folder (wine-XXXXXX, its server's socket) goes to the
# check's scratch folder, and with it. Wine takes the bytes of a path (this
# folder's, which may be outside ASCII) as UTF-8 only in a UTF-8 locale.
mkdir "$work/tmp"
export WINEPREFIX=$work/wine WINEDEBUG=-all TMPDIR=$work/tmp LC_ALL=C.UTF-8
# The prefix's wineserver writes the prefix's registry as it ends, a while
# after the last program: it is ended and waited for before the scratch
# folder goes.
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "${scratch[@]}"' EXIT
while IFS=$'\t' read -r step what rest; do
  case $step in
  make)
    printf '%b' "$(sed 's/\([0-9A-Fa-f][0-9A-Fa-f]\)/\\x\1/g; s/ //g' <<<"$rest")" >"$folder/$what" ;;
  run)
    read -ra args <<<"$rest"
    (cd "$folder" && "$wine" "./$what" "${args[@]}" </dev/null >"$work/run.out" 2>/dev/null) ||
        fail "README.txt: $what $rest ended with $?: $(cat "$work/run.out")" ;;
  expect)
    shown=$(od -An -tx1 "$folder/$what" | tr 'a-f' 'A-F' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    [ "$shown" = "$rest" ] || fail "README.txt: $what holds $shown, not $rest" ;;
  esac
done <"$work/steps"
echo "README.txt: $(grep -c '^run' "$work/steps") examples give the bytes it shows, under Wine"

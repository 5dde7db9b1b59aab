# The ZIP for Windows, made by a packaging build of the Windows tools of its
# own: the stripped tools, importing only KERNEL32 and msvcrt and declaring
# long paths and Windows 10 and 11, the licence, the README and the
# manuals, in one folder.
#   bash checks/windows_zip.sh SOURCE_DIR OBJDUMP
source "$(dirname "$0")/lib.sh"
source_dir=$1 objdump=$2
build=$work/windows-package
cmake -S "$source_dir" -B "$build" -G Ninja \
  --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON -DPACKAGING=ON >"$work/build.log" 2>&1 &&
  cmake --build "$build" --target zip >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the zip target failed"; }
zip=$(echo "$build"/shifttools-*-windows-*.zip)
[ -f "$zip" ] || fail "the zip target made no ZIP in $build"
name=$(basename "$zip" .zip)
unzip -l "$zip"
expected=$(printf "$name/%s\n" LICENSE.txt README.txt listshift.exe \
  listshift.html pairshift.exe pairshift.html)
[ "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)" = "$expected" ] ||
  fail "the ZIP does not hold exactly: $expected"
unzip -q "$zip" -d "$work/unpacked"
for tool in "$work/unpacked/$name"/*.exe; do
  imports=$("$objdump" -p "$tool" | sed -n 's/.*DLL Name: //p' | sort | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "$tool imports $imports"
  if "$objdump" -h "$tool" | grep -q '\.debug'; then
    fail "$tool is not stripped"
  fi
  grep -aq '<longPathAware[^>]*>true</longPathAware>' "$tool" ||
    fail "$tool: no longPathAware"
  grep -aq 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' "$tool" ||
    fail "$tool: no Windows 10 and 11 supportedOS"
  echo "$(basename "$tool"): imports $imports; longPathAware; Windows 10 and 11"
done

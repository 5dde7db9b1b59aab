#!/usr/bin/env bash
# What a configuration asks for: the tools build without GoogleTest, with
# one line that says the tests are off; a package, the tests, or a
# compiler refuses to configure without a program it needs and names the
# Debian package that brings it, and a workflow's configuration without
# several names each of them in one run;
# the Windows tools alone need no mandoc, and their frame compiles for the
# UCRT too; a plain build needs no GNU-only command (date, gzip hidden); the
# install strips its tools under DESTDIR into an absolute bin folder, and
# without objcopy or strip installs them unstripped, saying so. The rows
# run side by side, each in a scratch folder of its own.
#   bash checks/configure/configure_requirements.sh SOURCE_DIR
# shellcheck disable=SC2030,SC2031 # each row's subshell has a work folder of its own
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1
mingw=$source_dir/cmake/mingw-w64-x86_64.cmake

# A folder of links to every program on PATH but the named ones. CMake
# searches its system folders too, unless CMAKE_FIND_USE_CMAKE_SYSTEM_PATH
# is off: the configurations on such a PATH set it, in $hidden.
path_without() {
  local dir folder hidden folders
  dir=$work/path-$(IFS=-; echo "$*")
  if [ ! -d "$dir" ]; then
    mkdir "$dir"
    IFS=: read -ra folders <<<"$PATH"
    # A name links to its first folder on PATH, as a search finds it: ln
    # leaves a link that is there already, and says so (not shown).
    for folder in "${folders[@]}"; do
      [ -d "$folder" ] || continue
      find "$folder" -mindepth 1 -maxdepth 1 -exec ln -s -t "$dir" {} + 2>/dev/null || true
    done
    for hidden; do rm -f "$dir/$hidden"; done
  fi
  echo "$dir"
}

# configure NAME [cmake arguments]: a build folder of that name.
configure() {
  local name=$1
  shift
  cmake -S "$source_dir" -B "$work/$name" -G Ninja "$@" >"$work/$name.log" 2>&1
}

# refused NAME "PACKAGE..." [cmake arguments]: the configuration fails and
# says which packages to install, every one in the one run.
refused() {
  local name=$1 packages=$2 package
  shift 2
  if configure "$name" "$@"; then
    fail "$name: configured although $packages is missing"
  fi
  # CMake wraps a long message: its lines are read as one.
  tr -s ' \n' ' ' <"$work/$name.log" >"$work/$name.said"
  for package in $packages; do
    grep -q "install the Debian package $package" "$work/$name.said" ||
      { cat "$work/$name.log"; fail "$name: the failure does not name $package"; }
  done
  # Where several are missing, every error names a package: none follows
  # from one of them. (A toolchain file's refusal stops CMake at once, which
  # then says that it found no Ninja.)
  [ "$packages" = "${packages%% *}" ] ||
    (($(grep -c '^CMake Error' "$work/$name.log") ==
      $(grep -o 'install the Debian package' "$work/$name.said" | wc -l))) ||
    { cat "$work/$name.log"; fail "$name: an error that names no package"; }
  echo "$name: refused, naming $packages"
}

# row NAME COMMAND...: one row of this check, run beside the others in the
# background, with a scratch folder of its own; rows_done waits for every
# row, shows what each said and how long it took, and fails if one failed.
rows=()
row() {
  local name=$1
  shift
  mkdir "$work/$name.row"
  (
    # shellcheck disable=SC2034 # started is for the trap
    work=$work/$name.row started=$(date +%s%N)
    trap 'echo "  $name: $((($(date +%s%N) - started) / 1000000)) ms"' EXIT
    "$@"
  ) >"$work/$name.out" 2>&1 &
  rows+=("$name:$!")
}
rows_done() {
  local entry failed=0
  for entry in "${rows[@]}"; do
    wait "${entry#*:}" || failed=1
    cat "$work/${entry%%:*}.out"
  done
  ((failed == 0)) || fail "a configuration did not do what it should (above)"
}

# without PROGRAM... -- COMMAND...: the command on a PATH without them.
without() {
  local programs=()
  while [ "$1" != -- ]; do
    programs+=("$1")
    shift
  done
  shift
  PATH=$(path_without "${programs[@]}") "$@"
}

no_gtest() {
  configure no-gtest -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ||
    { cat "$work/no-gtest.log"; fail "no-gtest: the tools do not configure"; }
  grep -q 'GoogleTest not found (Debian package libgtest-dev): the tests are off' \
    "$work/no-gtest.log" || fail "no-gtest: no line says that the tests are off"
  cmake --build "$work/no-gtest" >/dev/null || fail "no-gtest: the tools do not build"
  expect_converts "$work/no-gtest"
  echo "no-gtest: the tools build, the tests are off"
}
row no-gtest no_gtest
row gtest-required refused gtest-required libgtest-dev -DBUILD_TESTING=ON -DTESTS_REQUIRED=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
row benchmark-required refused benchmark-required libbenchmark-dev -DBUILD_TESTING=OFF \
  -DBUILD_BENCHMARKS=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

hidden=-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
row deb-no-dpkg-dev without dpkg-buildpackage -- refused deb-no-dpkg-dev dpkg-dev "$hidden" \
  -DPACKAGING=ON
row deb-no-debhelper without dh -- refused deb-no-debhelper debhelper "$hidden" -DPACKAGING=ON
row zip-no-mandoc without mandoc -- refused zip-no-mandoc mandoc "$hidden" \
  --toolchain "$mingw" -DPACKAGING=ON
row zip-no-zip without zip -- refused zip-no-zip zip "$hidden" --toolchain "$mingw" \
  -DPACKAGING=ON
# The tests' own programs and the compilers, each hidden in turn. GoogleTest
# is named outright, as CMake no longer looks in its system folders.
gtest_config=$(find /usr/lib /usr/share -name GTestConfig.cmake -print -quit 2>/dev/null)
[ -n "$gtest_config" ] || fail "no GTestConfig.cmake: install the Debian package libgtest-dev"
tests=(-DBUILD_TESTING=ON -DTESTS_REQUIRED=ON "-DGTest_DIR=$(dirname "$gtest_config")")
row tests-no-strace without strace -- refused tests-no-strace strace "$hidden" "${tests[@]}"
row memcheck-no-valgrind without valgrind -- refused memcheck-no-valgrind valgrind "$hidden" \
  "${tests[@]}" -DTEST_TOOL_LAUNCHER=valgrind -DTEST_TOOL_LAUNCHER_PACKAGE=valgrind
row windows-no-wine without wine -- refused windows-no-wine wine "$hidden" "${tests[@]}" \
  -DTEST_WINDOWS_TOOLS=ON
row no-clang without clang++-19 -- refused no-clang clang-19 "$hidden" \
  -DCMAKE_CXX_COMPILER=clang++-19
row no-mingw without x86_64-w64-mingw32-g++-posix -- refused no-mingw \
  g++-mingw-w64-x86-64-posix "$hidden" --toolchain "$mingw"
row no-mingw-i686 without i686-w64-mingw32-g++-posix -- refused no-mingw-i686 \
  g++-mingw-w64-i686-posix "$hidden" --toolchain "$source_dir/cmake/mingw-w64-i686.cmake"

# Every program of a workflow's checks hidden at once: one configuration
# names each package to install, and only then fails.
row checks-all without clang-format-19 clang-tidy-19 cppcheck groff mandoc col shellcheck git \
  x86_64-w64-mingw32-g++-posix dpkg-buildpackage -- refused checks-all \
  "clang-format-19 clang-tidy-19 cppcheck groff-base mandoc bsdextrautils shellcheck git g++-mingw-w64-x86-64-posix dpkg-dev" \
  "$hidden" "-DCHECKS=lint;configure"
row package-all without git dpkg-buildpackage dh lintian autopkgtest piuparts mmdebstrap -- \
  refused package-all "git dpkg-dev debhelper lintian autopkgtest piuparts mmdebstrap" \
  "$hidden" -DPACKAGING=ON -DCHECKS=package
row repository-all without reprepro gpg gpgv mmdebstrap qemu-aarch64-static qemu-riscv64-static -- \
  refused repository-all "reprepro gpg gpgv mmdebstrap qemu-user-static" \
  "$hidden" -DPACKAGING=ON -DCHECKS=repository
row windows-all without wine zip unzip mandoc x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix \
  x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump -- refused windows-all \
  "wine zip unzip mandoc g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686" \
  "$hidden" "${tests[@]}" -DTEST_WINDOWS_TOOLS=ON -DCHECKS=windows-package
row cross-all without aarch64-linux-gnu-g++ i686-linux-gnu-g++ qemu-aarch64-static mmdebstrap lintian -- \
  refused cross-all "g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user-static mmdebstrap lintian" \
  "$hidden" "${tests[@]}" "-DTEST_CROSS_TOOLS=arm64;i386" -DPACKAGING=ON -DCHECKS=cross
row chroots-all without mmdebstrap git -- refused chroots-all "mmdebstrap git" "$hidden" \
  "-DCHECKS=trixie;anywhere"

# What is found outside PATH: Wine's loaders and the i386 loader, hidden
# with every other program under a root path of nothing (the compiler and
# ninja given by their paths); and the sanitizers' runtime, which clang
# links from its resource folder, given as an empty one.
nowhere=("-DCMAKE_MAKE_PROGRAM=$(command -v ninja)" "-DCMAKE_CXX_COMPILER=$(command -v g++)"
  "-DCMAKE_FIND_ROOT_PATH=$work/nowhere" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=ONLY)
row windows-loaders refused windows-loaders \
  "wine wine64 wine32:i386 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix" \
  "${nowhere[@]}" "${tests[@]}" -DTEST_WINDOWS_TOOLS=ON
row cross-loaders refused cross-loaders \
  "strace g++-i686-linux-gnu libc6-i386 g++-aarch64-linux-gnu qemu-user-static" \
  "${nowhere[@]}" "${tests[@]}" "-DTEST_CROSS_TOOLS=i386;arm64"
row no-sanitizer-runtime refused no-sanitizer-runtime libclang-rt-19-dev \
  -DCMAKE_CXX_COMPILER=clang++-19 -DSANITIZERS=address,undefined -DBUILD_FUZZERS=ON \
  "-DCMAKE_EXE_LINKER_FLAGS=-resource-dir=$work/nowhere"

# The locale is found by asking for it (locale -a); without diffoscope the
# reproducible checks compare with a plainer diff, and the configuration
# says so.
reproducible_all() {
  refused reproducible-all "git reprotest disorderfs faketime locales-all" "$hidden" \
    -DCHECKS=reproducible
  grep -q "diffoscope not found: reprotest compares with a plainer diff (the Debian package diffoscope-minimal brings it)" \
    "$work/reproducible-all.said" ||
    fail "reproducible-all: no line says that reprotest compares with a plainer diff"
}
row reproducible-all without git reprotest disorderfs faketime locale diffoscope -- reproducible_all

windows_no_mandoc() {
  PATH=$(path_without mandoc) configure windows-no-mandoc "$hidden" --toolchain "$mingw" ||
    { cat "$work/windows-no-mandoc.log"; fail "the Windows tools ask for mandoc"; }
  cmake --build "$work/windows-no-mandoc" >/dev/null ||
    fail "the Windows tools do not build without mandoc"
  echo "windows-no-mandoc: the Windows tools build"
}
row windows-no-mandoc windows_no_mandoc

# The UCRT's FILE is opaque: the Windows code touches no C library's own
# fields, so that it builds for the UCRT as for msvcrt.
ucrt() {
  configure ucrt --toolchain "$mingw" -DCMAKE_CXX_FLAGS=-D_UCRT -DWARNINGS_AS_ERRORS=ON ||
    { cat "$work/ucrt.log"; fail "ucrt: does not configure"; }
  cmake --build "$work/ucrt" --target frame >"$work/ucrt-build.log" 2>&1 ||
    { cat "$work/ucrt-build.log"; fail "ucrt: the frame does not compile for the UCRT"; }
  echo "ucrt: the frame compiles for the UCRT"
}
row ucrt ucrt

# A plain build and install on a system without GNU's date and gzip.
plain_no_gnu() {
  PATH=$(path_without date gzip) configure plain-no-gnu "$hidden" -DBUILD_TESTING=OFF ||
    { cat "$work/plain-no-gnu.log"; fail "plain-no-gnu: does not configure"; }
  PATH=$(path_without date gzip) cmake --build "$work/plain-no-gnu" >"$work/plain-no-gnu-build.log" 2>&1 ||
    { cat "$work/plain-no-gnu-build.log"; fail "plain-no-gnu: the build needs date or gzip"; }
  PATH=$(path_without date gzip) cmake --install "$work/plain-no-gnu" --prefix "$work/plain-prefix" \
    >/dev/null || fail "plain-no-gnu: the install needs date or gzip"
  expect_installed "$work/plain-prefix" "${installed_files[@]}"
  echo "plain-no-gnu: built and installed without date and gzip"
}
row plain-no-gnu plain_no_gnu

# A stripped install where the system has no objcopy or strip: installed
# unstripped, with one line that says so.
no_objcopy() {
  PATH=$(path_without objcopy strip) configure no-objcopy "$hidden" -DBUILD_TESTING=OFF ||
    { cat "$work/no-objcopy.log"; fail "no-objcopy: does not configure"; }
  cmake --build "$work/no-objcopy" >/dev/null || fail "no-objcopy: does not build"
  grep -q '^CMAKE_OBJCOPY:FILEPATH=.*NOTFOUND' "$work/no-objcopy/CMakeCache.txt" ||
    fail "no-objcopy: CMake found an objcopy all the same"
  cmake --install "$work/no-objcopy" --prefix "$work/no-objcopy-prefix" --strip \
    >"$work/no-objcopy-install.log" 2>&1 ||
    { cat "$work/no-objcopy-install.log"; fail "no-objcopy: the stripped install failed"; }
  grep -q 'No objcopy: the tools keep their .comment and .note sections' \
    "$work/no-objcopy-install.log" || fail "no-objcopy: the install did not say so"
  expect_installed "$work/no-objcopy-prefix" "${installed_files[@]}"
  echo "no-objcopy: installed unstripped, saying so"
}
row no-objcopy no_objcopy

absolute() {
  configure absolute -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_BINDIR=/usr/local/xbin ||
    { cat "$work/absolute.log"; fail "absolute: does not configure"; }
  cmake --build "$work/absolute" >/dev/null || fail "absolute: does not build"
  DESTDIR=$work/dest cmake --install "$work/absolute" --strip >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "absolute: the stripped install failed"; }
  mkdir -p "$work/xbin"
  ln -s "$work/dest/usr/local/xbin" "$work/xbin/bin"
  expect_converts "$work/xbin"
  expect_stripped "$work/dest/usr/local/xbin/pairshift" "$work/dest/usr/local/xbin/listshift"
  echo "absolute: installed stripped into DESTDIR/usr/local/xbin"
}
row absolute absolute
rows_done

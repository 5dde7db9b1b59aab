#!/usr/bin/env bash
# The project as a contributor on Debian 13 (trixie) meets it, in one clean
# trixie chroot that mmdebstrap makes with the packages that .ci/packages
# names for each workflow below, and removes at its end. In it an ordinary
# user, from a clone of the commit, runs the README's two commands, the
# test, test-clang, sanitize, checks and package workflows (the checks
# that need root skip, saying so), the process tests of one architecture
# under trixie's qemu-user, and builds and checks the riscv64 package,
# which only trixie's archive can build. Beside it, a second clean trixie
# chroot holds the checks line of .ci/packages alone (and passwd, to make
# the user), where the user runs the checks workflow: that line names
# every program the checks run. The downloaded packages stay in CACHE_DIR
# for the next run; each workflow's log in CACHE_DIR/logs.
#   bash checks/clean-room/trixie.sh SOURCE_DIR CACHE_DIR MIRROR EMULATED_ARCHITECTURE
#     EMULATED_PACKAGE RISCV64_MACHINE RISCV64_EMULATOR...
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 cache=$2 mirror=$3 emulated=$4 emulated_compiler=$5
riscv64_machine=$6
riscv64_emulator=("${@:7}")
skip_unless_root "mmdebstrap's trixie chroot"
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
workflows=(release test test-clang sanitize checks package)

# The packages of the workflows, from .ci/packages; those of the emulated
# architecture's process tests and of the riscv64 package (lintian comes
# with the package workflow's); useradd.
packages=(passwd git "$emulated_compiler" qemu-user-static
  crossbuild-essential-riscv64 libc6-dev:riscv64 g++-riscv64-linux-gnu)
for workflow in "${workflows[@]}"; do
  line=$(grep "^$workflow " "$source_dir/.ci/packages") ||
    fail ".ci/packages has no line for $workflow"
  read -ra words <<<"$line"
  packages+=("${words[@]:1}")
done
package_list=$(printf '%s\n' "${packages[@]}" | LC_ALL=C sort -u | paste -sd, -)

# The steps, run by the user builder in the clone: each one's result, time
# and test counts (from ctest's JUnit file) go to /out/results, its log to
# /out/NAME.log.
cat >"$work/steps.sh" <<EOF
set -u
cd ~/shifttools
export LANG=C.UTF-8 CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
workflows=(${workflows[*]}) emulated=$emulated riscv64_machine='$riscv64_machine'
riscv64_emulator=(${riscv64_emulator[*]})
EOF
cat >>"$work/steps.sh" <<'EOF'
count() {
  sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "build/$2/junit.xml" 2>/dev/null
}
# step NAME BUILD_FOLDER COMMAND...
step() {
  local name=$1 folder=$2 started=$SECONDS status=passed tests failed skipped
  shift 2
  "$@" >"/out/$name.log" 2>&1 || status=failed
  tests=$(count tests "$folder") failed=$(count failures "$folder")
  skipped=$(count skipped "$folder")
  echo "$name: $status in $((SECONDS - started)) s${tests:+ ($((tests - failed - skipped)) passed, $failed failed, $skipped skipped)}" >>/out/results
}
for workflow in "${workflows[@]}"; do
  step "$workflow" "$workflow" cmake --workflow --preset "$workflow"
done
cross_tests() {
  cmake --preset cross -DTEST_CROSS_TOOLS="$emulated" &&
    cmake --build --preset cross && ctest --preset cross -L "^$emulated\$"
}
step "cross-$emulated" cross cross_tests
riscv64_package() {
  rm -rf ~/riscv64 && mkdir ~/riscv64 &&
    dpkg-source -x build/package/deb/shifttools_*.dsc ~/riscv64/shifttools &&
    (cd ~/riscv64/shifttools && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -ariscv64 -Pnocheck --build=binary --no-sign) &&
    bash checks/package/debian_package.sh ~/riscv64/shifttools_*_riscv64.deb riscv64 \
      "$riscv64_machine" "${riscv64_emulator[@]}"
}
step riscv64-package none riscv64_package
EOF

# The checks workflow alone, in the chroot of the checks line.
cat >"$work/checks-steps.sh" <<EOF
cd ~/shifttools || exit 1
export LANG=C.UTF-8 CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
started=\$SECONDS
if cmake --workflow --preset checks >/out/checks-line.log 2>&1; then
  echo "checks-line: passed in \$((SECONDS - started)) s" >/out/results
else
  echo "checks-line: failed in \$((SECONDS - started)) s" >/out/results
fi
EOF
checks_line=$(grep "^checks " "$source_dir/.ci/packages") ||
  fail ".ci/packages has no line for checks"
read -ra checks_words <<<"$checks_line"
checks_list=$(printf '%s\n' passwd "${checks_words[@]:1}" | LC_ALL=C sort -u | paste -sd, -)

# The clone, made here (the chroot has no way to the source folder). The
# hooks name the cache by a link of the scratch folder, whose path has no
# space.
git clone -q "$source_dir" "$work/shifttools"
mkdir -p "$cache/archives" "$cache/logs"
rm -f "$cache/logs"/*
ln -s "$cache" "$work/cache"
# in_trixie ARCHITECTURES PACKAGES STEPS OUT LOG [HOOK...]: one clean trixie
# chroot with the packages (a list with commas), its apt cache filled from
# the cache, and each further hook run once they are in. In it the user
# builder runs STEPS in the clone, and /out comes back to OUT. When the
# chroot fails, the end of LOG is shown.
in_trixie() {
  local architectures=$1 include=$2 steps=$3 out=$4 log=$5 hook
  shift 5
  local hooks=()
  for hook in "$@"; do
    hooks+=(--customize-hook="$hook")
  done
  # shellcheck disable=SC2016 # "$1" in a hook is the chroot, for the hook's own shell
  in_chroot trixie "$mirror" "$log" --variant=apt --architectures="$architectures" \
    --include="$include" --skip=essential/unlink \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
    --setup-hook="sync-in $work/cache/archives /var/cache/apt/archives/" \
    "${hooks[@]}" "${builder_hooks[@]}" \
    --customize-hook='mkdir -m 777 "$1/out"' \
    --customize-hook="copy-in $work/shifttools $steps /home/builder" \
    --customize-hook='chroot "$1" chown -R builder: /home/builder' \
    "$(builder_runs "bash /home/builder/${steps##*/}")" \
    --customize-hook="sync-out /out $out"
}

mkdir -p "$work/checks-logs"
in_trixie amd64 "$checks_list" "$work/checks-steps.sh" "$work/checks-logs" \
  "$work/checks-mmdebstrap.log" &
checks_chroot=$!
echo "trixie: $package_list"
echo "trixie, the checks line alone: $checks_list"
in_trixie amd64,riscv64 "$package_list" "$work/steps.sh" "$work/cache/logs" \
  "$work/mmdebstrap.log" "sync-out /var/cache/apt/archives $work/cache/archives" ||
  {
    wait "$checks_chroot"
    fail "the trixie chroot failed"
  }
wait "$checks_chroot" || fail "the trixie chroot of the checks line failed"
cp "$work/checks-logs/checks-line.log" "$cache/logs/" 2>/dev/null || true
cat "$work/checks-logs/results" >>"$cache/logs/results" 2>/dev/null ||
  fail "the checks workflow in the chroot of the checks line left no result"
[ -f "$cache/logs/results" ] || fail "the steps in the trixie chroot left no results"
cat "$cache/logs/results"
while read -r name status _; do
  name=${name%:}
  if [ "$status" != passed ]; then
    tail -60 "$cache/logs/$name.log"
    fail "on trixie, $name failed (its log: $cache/logs/$name.log)"
  fi
done <"$cache/logs/results"

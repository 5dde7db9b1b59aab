#!/usr/bin/env bash
# The test and package workflows pass for an ordinary user (nobody, when
# root runs this, after the tests and the Windows tests as root), with no
# locale, in a clone whose path holds a space, dots, a plus, brackets and
# UTF-8, below a folder of mode 0700, with a scratch folder of the same
# kind; no binary that they build holds the clone's path; and no scratch
# folder of theirs is left.
#   bash checks/clean-room/anywhere.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
new_scratch -t shifttools-anywhere-run.XXXXXX
parent=$folder
clone="$parent/shift tools [1] caf"$'\xc3\xa9'".d+x"
tmp="$parent/tmp "$'\xc3\xbc'" [2].d"
git clone -q "$source_dir" "$clone"
mkdir "$tmp"
chmod 0700 "$parent"
# No locale, as a new user's login shell or a bare CI image has: every
# locale variable goes.
no_locale=(-u LANG -u LANGUAGE)
for variable in $(compgen -e LC_); do
  no_locale+=(-u "$variable")
done
# run_workflows USER SCRATCH WORKFLOW...: the workflows in the clone, as
# that user, with that folder for scratch files, and no locale.
run_workflows() {
  local user=$1 tmp=$2 as=()
  shift 2
  [ "$user" = "$(id -nu)" ] || as=(runuser -u "$user" --)
  echo "as $user, in $clone, scratch files in $tmp, no locale: $*"
  # shellcheck disable=SC2016 # "$1" and "$workflow" are the inner shell's
  "${as[@]}" env "${no_locale[@]}" HOME="$parent" TMPDIR="$tmp" bash -c \
    'cd "$1" && shift && for workflow; do cmake --workflow --preset "$workflow" || exit; done' \
    sh "$clone" "$@" || fail "a workflow failed as $user in $clone"
}

# No binary of the build (the tools, the tests, the fault library, the
# Windows tools) holds the clone's path; CMake's own probes, in CMakeFiles,
# are not ours.
expect_no_build_path() {
  local binaries
  mapfile -t binaries < <(find "$clone/build" -path '*/CMakeFiles' -prune -o -type f \
    \( -name '*.exe' -o -name '*.so' -o -name '*.a' -o -perm -u+x \) -print)
  ((${#binaries[@]})) || fail "no binary in $clone/build"
  for binary in "${binaries[@]}"; do
    case $(head -c 4 "$binary" | od -An -c | tr -d ' ') in
      177ELF* | MZ* | '!<ar'*) ;;
      *) continue ;;
    esac
    if grep -qaF "$clone" "$binary"; then
      fail "$binary holds the build's path $clone"
    fi
  done
  echo "${#binaries[@]} files looked at: no binary holds $clone"
}

# Every scratch folder of the workflows went with them (from FOLDER, or
# the ordinary user's scratch folder).
expect_no_scratch_left() {
  local left
  left=$(find "${1:-$tmp}" -mindepth 1 -maxdepth 1)
  [ -z "$left" ] || fail "scratch folders left behind: $left"
}

if [ "$(id -u)" != 0 ]; then
  run_workflows "$(id -nu)" "$tmp" test package
  expect_no_build_path
  expect_no_scratch_left
  exit 0
fi
# Root runs the tests once itself, with a scratch folder of its own: the
# case that drops to nobody must reach its tool all the same. The Windows
# tools run there too, from a path that cmd must quote, and Wine's own
# scratch files must go with its server. Then the clone is nobody's.
root_tmp="$parent/tmp root "$'\xc3\xbc'
mkdir "$root_tmp"
run_workflows root "$root_tmp" test windows
expect_no_build_path
expect_no_scratch_left "$root_tmp"
rmdir "$root_tmp"
rm -rf "$clone/build"
chown -R 65534:65534 "$parent"
run_workflows "$(id -nu 65534)" "$tmp" test package
expect_no_build_path
expect_no_scratch_left

# The test and package-check workflows pass for an ordinary user (nobody,
# when root runs this, after the tests and the Windows tests as root) in a
# clone whose path holds a space, dots, a plus, brackets and UTF-8, below a
# folder of mode 0700, with a scratch folder of the same kind.
#   bash checks/anywhere.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "$source_dir is not a git checkout"
new_scratch
parent=$folder
clone="$parent/shift tools [1] caf"$'\xc3\xa9'".d+x"
scratch="$parent/tmp "$'\xc3\xbc'" [2].d"
git clone -q "$source_dir" "$clone"
mkdir "$scratch"
chmod 0700 "$parent"
# run_workflows USER SCRATCH WORKFLOW...: the workflows in the clone, as
# that user, with that folder for scratch files.
run_workflows() {
  local user=$1 tmp=$2 as=()
  shift 2
  [ "$user" = "$(id -nu)" ] || as=(runuser -u "$user" --)
  echo "as $user, in $clone, scratch files in $tmp: $*"
  "${as[@]}" env HOME="$parent" TMPDIR="$tmp" bash -c \
    'cd "$1" && shift && for workflow; do cmake --workflow --preset "$workflow" || exit; done' \
    sh "$clone" "$@" || fail "a workflow failed as $user in $clone"
}

if [ "$(id -u)" != 0 ]; then
  run_workflows "$(id -nu)" "$scratch" test package-check
  exit 0
fi
# Root runs the tests once itself, with scratch files in /tmp as usual:
# the case that drops to nobody must reach its tool all the same. The
# Windows tools run there too, from a path that cmd must quote. Then the
# clone is nobody's.
run_workflows root "${TMPDIR:-/tmp}" test windows
rm -rf "$clone/build"
chown -R 65534:65534 "$parent"
run_workflows "$(id -nu 65534)" "$scratch" test package-check

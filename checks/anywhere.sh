# The test and package-check workflows pass for an ordinary user (nobody,
# when root runs this) in a clone whose path holds a space, dots, a plus,
# brackets and UTF-8, below a folder of mode 0700, with a scratch folder
# of the same kind.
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
as_user=()
user=$(id -nu)
if [ "$(id -u)" = 0 ]; then
  user=$(id -nu 65534)
  chown -R 65534:65534 "$parent"
  as_user=(runuser -u "$user" --)
fi
echo "as $user, in $clone"
"${as_user[@]}" env HOME="$parent" TMPDIR="$scratch" bash -c \
  'cd "$1" && cmake --workflow --preset test && cmake --workflow --preset package-check' \
  sh "$clone" || fail "a workflow failed in $clone"

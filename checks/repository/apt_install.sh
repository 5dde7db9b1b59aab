#!/usr/bin/env bash
# A user of a clean Debian chroot (SUITE, made by mmdebstrap and gone at
# the end) installs from a copy of the apt repository as packaging/README.md
# says: the keyring, one deb line with signed-by, apt-get update and
# apt-get install pairshift; the tools convert. Then the package of one foreign
# architecture, run under its emulator (copied in from this machine); then
# a keyring that did not sign the repository (Debian's own) is refused by
# apt-get update, and pairshift cannot be installed.
#   bash checks/repository/apt_install.sh REPO_DIR SUITE MIRROR FOREIGN_ARCHITECTURE EMULATOR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
repo=$1 suite=$2 mirror=$3 foreign=$4 emulator=$5
skip_unless_root "mmdebstrap's chroot"
[ -f "$repo/dists/shifttools/InRelease" ] || fail "no signed repository in $repo"
new_scratch /tmp/shifttools-apt-install.XXXXXX
cp -r "$repo" "$folder/shifttools"
cp "$emulator" "$folder/"
# The user's steps, as root in the chroot: sh steps.sh FOREIGN EMULATOR
cat >"$folder/steps.sh" <<'STEPS'
set -eu
foreign=$1 emulator=$2
# converts COMMAND...: the command's pairshift moves a position.
converts() {
  printf '\022\064\126\170' >/tmp/at.pos
  runuser -u nobody -- "$@" 0 /tmp/at.pos /tmp/moved.pos </dev/null
  moved=$(od -An -tx1 /tmp/moved.pos)
  echo "$*: 12 34 56 78 became$moved"
  [ "$moved" = " 12 d4 56 e8" ]
  rm /tmp/at.pos /tmp/moved.pos
}
line='deb [signed-by=/etc/apt/keyrings/shifttools.gpg] file:/srv/shifttools shifttools main'
echo '$ sudo install -m 644 /srv/shifttools/shifttools-archive-keyring.gpg /etc/apt/keyrings/shifttools.gpg'
install -m 644 /srv/shifttools/shifttools-archive-keyring.gpg /etc/apt/keyrings/shifttools.gpg
echo "\$ echo '$line' | sudo tee /etc/apt/sources.list.d/shifttools.list"
echo "$line" >/etc/apt/sources.list.d/shifttools.list
echo '$ sudo apt-get update && sudo apt-get install pairshift'
apt-get update
apt-get install --yes pairshift
converts pairshift
printf '\000\001\000\020\000\000\000\000\377\377' >/tmp/list.obj
runuser -u nobody -- listshift 5 /tmp/list.obj /tmp/moved.obj </dev/null
moved=$(od -An -tx1 /tmp/moved.obj)
echo "listshift 5: 00 01 00 10 00 00 00 00 ff ff became$moved"
[ "$moved" = " 00 01 00 15 00 00 00 00 ff ff" ]

echo "\$ sudo dpkg --add-architecture $foreign && sudo apt-get update && sudo apt-get install shifttools:$foreign"
dpkg --add-architecture "$foreign"
apt-get update
apt-get install --yes "shifttools:$foreign"
dpkg-query -W -f '${Package}:${Architecture} ${Version}\n' shifttools
converts "$emulator" /usr/bin/pairshift

echo '$ # a keyring of another key, Debian archive keyring, in its place'
apt-get remove --yes "shifttools:$foreign"
install -m 644 /usr/share/keyrings/debian-archive-keyring.gpg /etc/apt/keyrings/shifttools.gpg
rm -rf /var/lib/apt/lists/*
if apt-get update >/tmp/update.log 2>&1; then
  cat /tmp/update.log
  echo 'apt-get update took the repository with the wrong key'
  exit 1
fi
grep -E 'NO_PUBKEY|not signed' /tmp/update.log
if apt-get install --yes pairshift >/tmp/install.log 2>&1; then
  echo 'pairshift was installed from the repository with the wrong key'
  exit 1
fi
tail -1 /tmp/install.log
echo 'the wrong key is refused'
STEPS
in_chroot "$suite" "$mirror" "$work/mmdebstrap.log" --variant=apt \
  --customize-hook="copy-in $folder/shifttools /srv" \
  --customize-hook="copy-in $folder/$(basename "$emulator") /usr/local/bin" \
  --customize-hook="copy-in $folder/steps.sh /root" \
  --customize-hook="chroot \"\$1\" sh /root/steps.sh $foreign /usr/local/bin/$(basename "$emulator") >\"\$1/root/steps.log\" 2>&1 || echo failed >>\"\$1/root/steps.log\"" \
  --customize-hook="copy-out /root/steps.log $folder" ||
  fail "the $suite chroot failed"
log=$folder/steps.log
[ -f "$log" ] || fail "the steps in the $suite chroot left no log"
# What the user typed and saw, but apt's progress lines.
grep -vE '^(Get:|Hit:|Ign:|Reading |Building |Selecting |Preparing |Unpacking |Setting up |Processing |\(Reading )' "$log" |
  grep -vE '^ *$|^debconf|^Fetched|^Need to get|^After this|^[0-9]+ upgraded' || true
if tail -1 "$log" | grep -qx failed; then
  fail "installing from the repository in a clean $suite chroot failed"
fi
grep -qx 'the wrong key is refused' "$log" || fail "the steps in the $suite chroot did not end"
echo "$suite: installed from the repository, the tools convert on amd64 and $foreign, the wrong key is refused"

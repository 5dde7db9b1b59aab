#!/usr/bin/env bash
# debian/changelog is the packaging's own history: dpkg reads it without a
# warning, each entry's version is above the next one's, no line passes 80
# columns, and the top entry packages CHANGELOG.md's top release, at a
# Debian revision ("1.0.0-1").
#   bash checks/lint/debian_changelog.sh SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
cd "$1"
dpkg-parsechangelog --all -S Version >"$work/versions" 2>"$work/warnings" ||
  { cat "$work/warnings"; fail "dpkg-parsechangelog cannot read debian/changelog"; }
[ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "dpkg-parsechangelog warns of debian/changelog"; }
mapfile -t versions < <(grep -o '^[a-z0-9.+-]* ([^)]*)' debian/changelog | sed 's/.*(\(.*\))/\1/')
for ((i = 1; i < ${#versions[@]}; i++)); do
  dpkg --compare-versions "${versions[i - 1]}" gt "${versions[i]}" ||
    fail "debian/changelog: ${versions[i - 1]} is not above the entry after it, ${versions[i]}"
done
if long=$(awk 'length > 80 && !/^ -- / { print FILENAME ":" NR ": " length " columns" }' debian/changelog) &&
  [ -n "$long" ]; then
  fail "$long"
fi
release=$(sed -n 's/^## \([0-9][^ ]*\) ([0-9-]*)$/\1/p' CHANGELOG.md | head -1)
[ -n "$release" ] || fail "CHANGELOG.md has no release heading such as \"## 1.0.0 (2026-12-22)\""
[[ ${versions[0]} =~ ^${release//./\\.}-[0-9]+$ ]] ||
  fail "debian/changelog's top entry is ${versions[0]}, not CHANGELOG.md's top release $release at a Debian revision ($release-1)"
echo "debian/changelog: ${#versions[@]} entries, the top one ${versions[0]}, of CHANGELOG.md's release $release"

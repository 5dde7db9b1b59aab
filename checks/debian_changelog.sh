# debian/changelog says what CHANGELOG.md says: each release, its date and
# its items, written the way packaging/debian_changelog.sh writes them.
#   bash checks/debian_changelog.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
cd "$1"
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
sh packaging/debian_changelog.sh CHANGELOG.md shifttools "$maintainer" >"$work/expected"
if ! diff -u "$work/expected" debian/changelog >"$work/difference"; then
  cat "$work/difference"
  fail "debian/changelog and CHANGELOG.md differ (- as made from CHANGELOG.md, + debian/changelog);" \
    "sh packaging/debian_changelog.sh CHANGELOG.md shifttools \"$maintainer\" > debian/changelog"
fi
echo "debian/changelog: $(grep -c '^shifttools (' debian/changelog) releases, as in CHANGELOG.md"

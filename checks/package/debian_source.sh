#!/usr/bin/env bash
# The Debian source package that dpkg-buildpackage -S made: format
# 3.0 (quilt), at a version with a Debian revision, whose orig tarball is
# the source archive byte for byte and whose debian tarball holds debian/
# alone; unpacked, it is the commit's tree (a snapshot's changelog entry
# aside); and lintian, pedantic, finds no tag on the .dsc or the
# source-only .changes.
#   bash checks/package/debian_source.sh DSC SOURCE_ARCHIVE SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
dsc=$1 archive=$2 source_dir=$3
[ -f "$dsc" ] || fail "no $dsc: the source package build did not make it"
deb_dir=$(dirname "$dsc")
version=$(sed -n 's/^Version: //p' "$dsc")
changes=$deb_dir/shifttools_${version}_source.changes
[ -f "$changes" ] || fail "no $changes beside the .dsc"

format=$(sed -n 's/^Format: //p' "$dsc")
[ "$format" = "3.0 (quilt)" ] || fail "Format: $format, not 3.0 (quilt)"
[ "$(sed -n 's/^Architecture: //p' "$changes")" = source ] ||
  fail "$(basename "$changes") is not source-only"
release=$(sed -n 's/^## \([0-9][^ ]*\) ([0-9-]*)$/\1/p' "$source_dir/CHANGELOG.md" | head -1)
commit=$(git -C "$source_dir" rev-parse HEAD)
snapshot="${release//./\\.}\+git[0-9]{8}\.${commit:0:7}-1"
[[ $version =~ ^(${release//./\\.}-[0-9]+|$snapshot)$ ]] ||
  fail "Version: $version is neither $release at a Debian revision nor a snapshot of ${commit:0:7} after it"
echo "Format: $format; Version: $version"

orig=$deb_dir/shifttools_${version%-*}.orig.tar.gz
cmp "$orig" "$archive" || fail "$(basename "$orig") is not the source archive $archive"
outside=$(tar -tJf "$deb_dir/shifttools_$version.debian.tar.xz" | grep -v '^debian/' || true)
[ -z "$outside" ] || fail "the debian tarball holds more than debian/: $outside"
echo "the orig tarball is the source archive; the debian tarball holds debian/ alone"

dpkg-source --no-check -x "$dsc" "$work/unpacked" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log"; fail "dpkg-source cannot unpack $dsc"; }
mkdir "$work/commit"
git -C "$source_dir" archive HEAD | tar -x -C "$work/commit"
differences=$(diff -rq -x .pc "$work/commit" "$work/unpacked" | grep -v "debian/changelog differ$" || true)
[ -z "$differences" ] || fail "the source package unpacks to another tree than the commit's: $differences"
echo "unpacked, it is the commit's tree"

# The source-only .changes names the .dsc and the files beside it.
mapfile -t files < <(awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 } files { print $5 }' "$changes")
lint "$changes" "${files[@]/#/$deb_dir/}"
# The packaging follows policy 4.6.2, Debian 12's, the oldest release that
# it serves; a newer lintian (Debian 13's) names its own newer policy.
standards=$(sed -n 's/^Standards-Version: //p' "$dsc")
newer_policy="^I: shifttools source: out-of-date-standards-version ${standards//./\\.} "
if grep -q "$newer_policy" <<<"$tags"; then
  echo "lintian: $(grep "$newer_policy" <<<"$tags" | head -1): Standards-Version stays Debian 12's"
  tags=$(grep -v "$newer_policy" <<<"$tags" | grep -E '^[EWIPXO]: ' || true)
fi
[ -z "$tags" ] || fail "lintian: $tags"
echo "lintian: no tag on the .dsc or the source-only .changes"

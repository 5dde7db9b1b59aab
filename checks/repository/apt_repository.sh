#!/usr/bin/env bash
# The apt repository of every architecture's package and the source
# package, made by packaging/apt_repository.sh in REPO_DIR and signed with
# the key KEY (a fingerprint in gpg's GNUPGHOME), or with a throwaway key
# made for the run and removed after it (KEY "throwaway"). Its Release
# names the origin, label, suite, codename, the architectures and the one
# component; InRelease and Release.gpg verify with the key the repository
# hands out; each architecture's index holds its package, which provides
# the tools' names, and no -dbgsym package.
#   bash checks/repository/apt_repository.sh SOURCE_DIR REPO_DIR KEY DSC PACKAGE_DIR...
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 repo=$2 key=$3 dsc=$4
package_dirs=("${@:5}")
[ -f "$dsc" ] || fail "no $dsc: the source package build did not make it"
mapfile -t debs < <(find "${package_dirs[@]}" -name 'shifttools*.deb' | LC_ALL=C sort)
((${#debs[@]})) || fail "no package in ${package_dirs[*]}"

signing_key "$key"
sh "$source_dir/packaging/apt_repository.sh" "$repo" "$key" "$dsc" "${debs[@]}" ||
  fail "packaging/apt_repository.sh could not make the repository"

release=$repo/dists/shifttools/Release
expected_architectures=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Architecture; done |
  LC_ALL=C sort -u | tr '\n' ' ')
for field in "Origin: shifttools" "Label: shifttools" "Suite: stable" "Codename: shifttools" \
  "Architectures: ${expected_architectures% }" "Components: main"; do
  grep -qxF "$field" "$release" || fail "Release has no \"$field\": $(head -8 "$release")"
done
keyring=$repo/shifttools-archive-keyring.gpg
gpgv --keyring "$keyring" "$repo/dists/shifttools/InRelease" 2>"$work/inrelease" ||
  { cat "$work/inrelease"; fail "InRelease does not verify with $keyring"; }
gpgv --keyring "$keyring" "$release.gpg" "$release" 2>"$work/detached" ||
  { cat "$work/detached"; fail "Release.gpg does not verify Release with $keyring"; }
echo "Release, InRelease and Release.gpg: $(grep -E '^(Origin|Suite|Codename|Architectures|Components):' "$release" | tr '\n' ' ')"

version=$(sed -n 's/^Version: //p' "$dsc")
for architecture in $expected_architectures; do
  index=$repo/dists/shifttools/main/binary-$architecture/Packages
  [ "$(grep -c '^Package: ' "$index")" = 1 ] ||
    fail "binary-$architecture holds $(grep '^Package: ' "$index" | tr '\n' ' '), not shifttools alone"
  grep -qx "Version: $version" "$index" || fail "binary-$architecture has no shifttools $version"
  grep -qx "Provides: listshift, pairshift" "$index" ||
    fail "binary-$architecture: shifttools does not provide pairshift and listshift"
done
zgrep -qx "Version: $version" "$repo/dists/shifttools/main/source/Sources.gz" ||
  fail "the repository has no source package $version"
echo "each of $expected_architectures: shifttools $version alone, providing pairshift and listshift; the source package beside"

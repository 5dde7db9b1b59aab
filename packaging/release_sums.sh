#!/bin/sh
# Gathers the release files in RELEASE_DIR with SHA256SUMS, the sum of each,
# and SHA256SUMS.asc, its detached signature by the key of KEY_FINGERPRINT
# from gpg's GNUPGHOME. The key's public part lands beside, as
# shifttools-release-key.gpg, for gpgv.
#   sh packaging/release_sums.sh RELEASE_DIR KEY_FINGERPRINT FILE...
set -eu
release=$1 key=$2
shift 2
rm -rf "$release"
mkdir -p "$release"
cp "$@" "$release/"
cd "$release"
for file; do
  basename "$file"
done | LC_ALL=C sort | while read -r name; do sha256sum -- "$name"; done >SHA256SUMS
gpg --batch --yes --quiet --local-user "$key" --armor --detach-sign \
  --output SHA256SUMS.asc SHA256SUMS
gpg --quiet --export "$key" >shifttools-release-key.gpg

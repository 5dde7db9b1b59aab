#!/usr/bin/env bash
# Every release file is summed and signed: packaging/release_sums.sh
# gathers the files given in RELEASE_DIR with SHA256SUMS and its signature,
# by the key KEY (a fingerprint in gpg's GNUPGHOME), or by a throwaway key
# made for the run (KEY "throwaway"). sha256sum -c passes on every file and
# gpgv verifies the signature with the key's public part beside them; one
# byte changed in a release file, or in SHA256SUMS, fails.
#   bash checks/release/release_sums.sh SOURCE_DIR RELEASE_DIR KEY FILE...
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
source_dir=$1 release=$2 key=$3
shift 3
for file; do
  [ -f "$file" ] || fail "no release file $file: the build did not make it"
done
signing_key "$key"
sh "$source_dir/packaging/release_sums.sh" "$release" "$key" "$@" ||
  fail "packaging/release_sums.sh could not sum and sign the release files"

[ "$(wc -l <"$release/SHA256SUMS")" = $# ] ||
  fail "SHA256SUMS sums $(wc -l <"$release/SHA256SUMS") files, not $#"
(cd "$release" && sha256sum --strict -c SHA256SUMS) || fail "sha256sum -c failed"
keyring=$release/shifttools-release-key.gpg
gpgv --keyring "$keyring" "$release/SHA256SUMS.asc" "$release/SHA256SUMS" 2>"$work/gpgv" ||
  { cat "$work/gpgv"; fail "SHA256SUMS.asc does not verify SHA256SUMS with $keyring"; }
echo "SHA256SUMS of $# files, signed by $(gpg --with-colons --show-keys "$keyring" 2>/dev/null |
  awk -F: '$1 == "fpr" { print $10; exit }')"

# One byte changed: the first of a release file, then of SHA256SUMS.
flip_first_byte() {
  local byte
  byte=$(od -An -tu1 -N1 "$1" | tr -d ' ')
  printf '%b' "\\$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of="$1" bs=1 count=1 conv=notrunc status=none
}
cp -r "$release" "$work/changed"
changed=$(head -1 "$work/changed/SHA256SUMS" | awk '{ print $2 }')
flip_first_byte "$work/changed/$changed"
if (cd "$work/changed" && sha256sum --status -c SHA256SUMS); then
  fail "sha256sum -c passed on $changed with a byte changed"
fi
cp "$release/$changed" "$work/changed/$changed"
flip_first_byte "$work/changed/SHA256SUMS"
if gpgv --keyring "$keyring" "$work/changed/SHA256SUMS.asc" "$work/changed/SHA256SUMS" 2>/dev/null; then
  fail "gpgv verified SHA256SUMS with a byte changed"
fi
echo "a byte changed in $changed fails sha256sum -c; one in SHA256SUMS fails gpgv"

#!/bin/sh
# Makes the signed apt repository of the packages in REPO_DIR, with
# reprepro: one distribution for Debian 12 and 13 alike (Suite stable,
# Codename shifttools; a package that one release alone can install says so
# by its Depends), component main, the architectures of the packages given
# and the source package; Release signed inline (InRelease) and apart
# (Release.gpg) by the key of KEY_FINGERPRINT, from gpg's GNUPGHOME. The
# -dbgsym packages are left out. The key's public part lands beside, as
# shifttools-archive-keyring.gpg, for apt's signed-by.
#   sh packaging/apt_repository.sh REPO_DIR KEY_FINGERPRINT DSC DEB...
set -eu
repo=$1 key=$2 dsc=$3
shift 3
# reprepro's own database and configuration stay out of the repository.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
architectures=$(for deb; do dpkg-deb -f "$deb" Architecture; done | LC_ALL=C sort -u | tr '\n' ' ')
mkdir "$state/conf"
cat >"$state/conf/distributions" <<CONF
Origin: shifttools
Label: shifttools
Suite: stable
Codename: shifttools
Architectures: ${architectures}source
Components: main
Description: shifttools, two tools that move positions and object lists in 16-bit data files, for Debian 12 and 13
SignWith: $key
CONF
rm -rf "$repo"
in_repository() {
  reprepro --silent --basedir "$state" --outdir "$repo" "$@"
}
in_repository includedsc shifttools "$dsc"
for deb; do
  case $(basename "$deb") in
    *-dbgsym_*) ;;
    *) in_repository includedeb shifttools "$deb" ;;
  esac
done
gpg --quiet --export "$key" >"$repo/shifttools-archive-keyring.gpg"
echo "$repo: $(find "$repo/pool" -name '*.deb' | wc -l) packages and the source package, signed by $key"

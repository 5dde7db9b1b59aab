# shellcheck shell=bash
# shellcheck disable=SC2034 # its variables are for the checks that source it
# What the checks share: strict shell, a scratch folder that goes at the
# end whatever happens, and the ways a check fails or skips. Sourced by
# each check with bash.
set -euo pipefail
work=$(mktemp -d)
scratch=("$work")
trap 'rm -rf "${scratch[@]}"' EXIT

# Another scratch folder, removed at the end too: mktemp's own arguments.
# Call it without a command substitution, which would forget the folder;
# its path is in $folder.
new_scratch() {
  folder=$(mktemp -d "$@")
  scratch+=("$folder")
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# CTest counts a check that exits 77 as skipped (SKIP_RETURN_CODE).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# The command, as words, that runs a tool built for another machine: set it
# to that machine's emulator.
launcher=()

# The pairshift in root/bin converts a position.
expect_converts() {
  local root=$1
  printf '\x12\x34\x56\x78' >"$work/at.pos"
  "${launcher[@]}" "$root/bin/pairshift" 0 "$work/at.pos" "$work/moved.pos" </dev/null ||
    fail "$root/bin/pairshift exited with $?"
  [ "$(od -An -tx1 "$work/moved.pos")" = " 12 d4 56 e8" ] ||
    fail "$root/bin/pairshift converted 12 34 56 78 to $(od -An -tx1 "$work/moved.pos")"
}

# What cmake --install puts below its prefix, and what the Debian package
# holds below /usr, where debhelper compresses the pages and the README
# (debian/docs) and adds the changelog.
installed_files=(bin/pairshift bin/listshift share/man/man1/pairshift.1
  share/man/man1/listshift.1 share/doc/shifttools/copyright)
packaged_files=(bin/pairshift bin/listshift share/man/man1/pairshift.1.gz
  share/man/man1/listshift.1.gz share/doc/shifttools/copyright
  share/doc/shifttools/changelog.gz share/doc/shifttools/README.md.gz)

# The tree below root holds the named files, and its tool converts.
expect_installed() {
  local root=$1 file
  shift
  for file; do
    [ -f "$root/$file" ] || fail "$root: no $file"
  done
  expect_converts "$root"
}

# The release files of a clone, and the commands that make them there (the
# package built without its tests, which the package workflow runs): the
# Debian packages, the source package (its orig tarball is the source
# archive), the source archive, the two Windows ZIPs and the Linux tarballs.
release_files=(build/package/deb/shifttools_*.deb build/package/deb/shifttools-dbgsym_*.deb
  build/package/deb/shifttools_*.dsc build/package/deb/shifttools_*.debian.tar.xz
  build/package/shifttools-*.tar.gz build/windows-package/shifttools-*-windows-x86_64.zip
  build/windows-i686-package/shifttools-*-windows-i686.zip
  build/linux-tarballs/linux/shifttools-*-linux-{amd64,i386,armel,armhf,arm64}.tar.gz
  build/linux-tarballs/linux/shifttools-*-linux-{mipsel,mips64el,ppc64el,riscv64,s390x}.tar.gz)
release_build='cmake --preset package &&
  DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck cmake --build --preset package &&
  cmake --preset windows-package && cmake --build --preset windows-package &&
  cmake --preset windows-i686-package && cmake --build --preset windows-i686-package &&
  cmake --preset linux-tarballs -DBUILD_TESTING=OFF -DCHECKS= &&
  cmake --build --preset linux-tarballs --target linux_tarballs'

# copy_source_package DSC FOLDER: the .dsc and the two tarballs it names.
copy_source_package() {
  local version
  version=$(sed -n 's/^Version: //p' "$1")
  cp "$1" "$(dirname "$1")/shifttools_${version%-*}.orig.tar.gz" \
    "$(dirname "$1")/shifttools_$version.debian.tar.xz" "$2/"
}

# lint FILE...: lintian's tags (pedantic, information tags too) on the
# packages, .dsc and .changes among the files, in $tags. lintian misreads
# paths outside ASCII: the files and lintian's own scratch files go to a
# folder in /tmp.
lint() {
  local file checked=()
  new_scratch /tmp/shifttools-lintian.XXXXXX
  cp "$@" "$folder/"
  for file; do
    case $file in *.deb | *.dsc | *.changes) checked+=("./${file##*/}") ;; esac
  done
  tags=$(cd "$folder" && { TMPDIR=$folder lintian --info --display-info --pedantic \
    "${checked[@]}" 2>&1 | grep -v 'running with root privileges' || true; })
}

# signing_key KEY: KEY, a fingerprint in gpg's GNUPGHOME, as $key; or for
# "throwaway", a key made for the run in a GNUPGHOME of its own, which goes
# at the end.
signing_key() {
  key=$1
  [ "$key" = throwaway ] || return 0
  # gpg's agent has a socket in GNUPGHOME: a short path, and the agent ends
  # before the folder goes.
  new_scratch /tmp/shifttools-gnupg.XXXXXX
  export GNUPGHOME=$folder
  trap 'gpgconf --kill all; rm -rf "${scratch[@]}"' EXIT
  gpg --batch --quiet --passphrase '' --quick-gen-key \
    'shifttools throwaway key <throwaway@shifttools.example>' ed25519 sign 1d 2>/dev/null
  key=$(gpg --quiet --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  echo "signing with a throwaway key, $key"
}

# Skips unless root runs the check: what needs a chroot of its own.
skip_unless_root() {
  [ "$(id -u)" = 0 ] || skip "$* needs root, to make a chroot of its own"
}

# What readelf calls the machine of a binary, and its class: "ARM (ELF32)".
machine_of() {
  readelf -h "$1" | awk -F': *' '
    $1 ~ /^ *Class$/ { class = $2 }
    $1 ~ /^ *Machine$/ { machine = $2 }
    END { printf "%s (%s)\n", machine, class }'
}

# The Debian release of the build machine (bookworm), which the chroots of
# the checks are made of.
debian_suite() {
  sed -n 's/^VERSION_CODENAME=//p' /etc/os-release
}

# in_chroot SUITE MIRROR LOG OPTION...: mmdebstrap makes a clean chroot of
# the Debian release SUITE from MIRROR, with the options (its variant, its
# packages and the hooks that work in it), and removes it once the last
# hook ends: only what a hook copies out stays. Its output goes to LOG;
# when it fails, the end of LOG, without mmdebstrap's notes, is shown and
# in_chroot fails.
in_chroot() {
  local suite=$1 mirror=$2 log=$3
  shift 3
  mmdebstrap "$@" "$suite" /dev/null "deb $mirror $suite main" >"$log" 2>&1 && return
  grep -v '^I: ' "$log" | tail -60
  return 1
}

# The hooks that make builder, an ordinary user who builds in the chroot,
# and mount a /dev/pts of the chroot's own for the tests on a terminal:
# mmdebstrap's gives each new terminal to uid 5, which only root could open.
# shellcheck disable=SC2016 # "$1" in a hook is the chroot, for the hook's own shell
builder_hooks=(--customize-hook='chroot "$1" useradd -m builder'
  --customize-hook='umount "$1/dev/pts" && mount -t devpts -o newinstance,gid=5,mode=620,ptmxmode=666 devpts "$1/dev/pts"')

# builder_runs COMMAND: the hook that runs the shell command COMMAND as
# builder, with no environment but PATH; COMMAND holds no single quote.
builder_runs() {
  echo "--customize-hook=chroot \"\$1\" env -i PATH=/usr/local/bin:/usr/bin:/bin /usr/sbin/runuser -u builder -- sh -c '$1'"
}

# Each binary is linked with BIND_NOW, full RELRO and as PIE, and calls the
# fortified and stack-protected functions. readelf reads the binaries of
# every machine.
expect_hardened() {
  local binary dynamic program imports
  for binary in "$@"; do
    dynamic=$(readelf -dW "$binary")
    program=$(readelf -lW "$binary")
    # The name follows UND, whatever columns come before it (ppc64el's
    # readelf adds one, the local entry).
    imports=$(readelf --dyn-syms -W "$binary" |
      awk '{ for (i = 1; i < NF; i++) if ($i == "UND") print $(i + 1) "@" }')
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$binary: no BIND_NOW"
    grep -q 'Flags:.*PIE' <<<"$dynamic" || fail "$binary: not PIE"
    grep -q 'GNU_RELRO' <<<"$program" || fail "$binary: no RELRO"
    grep -q '__[a-z]*_chk@' <<<"$imports" || fail "$binary: no fortified calls"
    grep -q '__stack_chk_fail@' <<<"$imports" || fail "$binary: no stack protector"
    echo "$binary: BIND_NOW, RELRO, PIE, stack protector, fortified:" \
      "$(grep -o '__[a-z]*_chk@' <<<"$imports" | tr -d @ | sort -u | tr '\n' ' ')"
  done
}

# Stripped as dh_strip strips: no symbols, debug sections or compiler notes.
# Each listing is read whole before it is searched: with pipefail, a grep -q
# that ends a pipe early would make the pipe fail just when it finds one.
expect_stripped() {
  local binary sections
  for binary in "$@"; do
    sections=$(readelf -SW "$binary")
    if grep -qE '\.comment|\.debug|\.symtab' <<<"$sections"; then
      fail "$binary is not stripped"
    fi
  done
}

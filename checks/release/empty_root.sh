#!/usr/bin/env bash
# The tools of a Linux tarball need nothing but the kernel: every example of
# the README and the manual pages runs (tests/docs_examples.sh) with each
# tool started in an empty root, which holds only the tools in /bin and
# /dev, as the user nobody. The example's folder, where the shell outside
# writes the inputs, is /work inside; the tools reach no other file.
#   bash checks/release/empty_root.sh TARBALL SOURCE_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
tarball=$1 source_dir=$2
skip_unless_root "an empty root"
[ -f "$tarball" ] || fail "no $tarball: the linux_tarballs target did not make it"
top=$(basename "$tarball" .tar.gz)
tar -xzf "$tarball" -C "$work"
# Reached by nobody: the root and its folders are 0755, below /tmp.
new_scratch /tmp/shifttools-empty-root.XXXXXX
chmod 0755 "$folder"
root=$folder/root
mkdir -p "$root/bin" "$root/dev" "$root/work" "$work/wrappers"
cp "$work/$top/bin/pairshift" "$work/$top/bin/listshift" "$root/bin/"
# shellcheck disable=SC2016 # "$0" is the inner shell's
unshare --mount sh -c 'mount --bind /dev "$0/dev"' "$root" ||
  skip "no mount namespace here to give the empty root /dev"
for tool in pairshift listshift; do
  # shellcheck disable=SC2016 # expanded by the wrapper's shell
  printf '%s\n' '#!/bin/sh' \
    "root='$root'" \
    'chmod 1777 . || exit 125' \
    'exec unshare --mount sh -c '"'"'mount --bind /dev "$0/dev" && mount --bind "$1" "$0/work" && shift && exec unshare --root="$0" --wd=/work --setgid=65534 --setuid=65534 "$@"'"'"' "$root" "$PWD" '"/bin/$tool"' "$@"' \
    >"$work/wrappers/$tool"
  chmod +x "$work/wrappers/$tool"
done
listing=$(find "$root" | sed "s|^$root||" | sort)
[ "$listing" = "$(printf '%s\n' '' /bin /bin/listshift /bin/pairshift /dev /work)" ] ||
  fail "the empty root holds more: $listing"
# /dev/stdout names standard output through /proc, which the empty root
# lacks; and a pipe that root's shell made outside is not nobody's to open
# by any name: the example that writes its output into a pipe by that name
# is left out.
DOCS_EXAMPLES_LEAVE_OUT=/dev/stdout bash "$source_dir/tests/docs_examples.sh" "$source_dir" "$work/wrappers" ||
  fail "the examples failed with the tools of $top in an empty root"
echo "$top: the examples ran in an empty root, as nobody"

#!/usr/bin/env bash
# The Linux tarball of one Debian architecture: the tools built from the
# source archive with Debian's compiler for it (TOOLCHAIN, a file of
# cmake/cross/, or - for the build machine's own), linked statically and
# stripped, with the manual pages, the README, the licence, the changes, and
# the licence of the C library linked in (of LIBC_PACKAGE, its Debian
# package) with where its source is, all in share/doc/shifttools/. The tree stays in OUT_DIR beside
# NAME-linux-ARCHITECTURE.tar.gz, which holds it under one top folder, every
# file dated with the epoch (SOURCE_DATE_EPOCH, or else the date that the
# source archive gives CHANGELOG.md), in the order of their names.
#   bash linux_tarball.sh SOURCE_ARCHIVE NAME ARCHITECTURE TOOLCHAIN LIBC_PACKAGE OUT_DIR
set -euo pipefail
archive=$1 name=$2 architecture=$3 toolchain=$4 libc_package=$5 out=$6
tarball=$name-linux-$architecture
work=$out/$architecture.build
rm -rf "$work" "${out:?}/$tarball" "$out/$tarball.tar.gz"
mkdir -p "$work"
tar -xzf "$archive" -C "$work"
source_dir=$work/$name
epoch=${SOURCE_DATE_EPOCH:-$(stat -c %Y "$source_dir/CHANGELOG.md")}

toolchain_option=()
[ "$toolchain" = - ] ||
  toolchain_option=("-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/cross/$toolchain")
cmake -S "$source_dir" -B "$work/build" -G Ninja "${toolchain_option[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DSTATIC_TOOLS=ON -DBUILD_TESTING=OFF \
  -DWARNINGS_AS_ERRORS=ON >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
cmake --install "$work/build" --strip --prefix "$out/$tarball" >/dev/null

# The documents go with the licence, so that the tree unpacks into a
# prefix (~/.local) as an install would.
doc=$out/$tarball/share/doc/shifttools
cp "$source_dir/README.md" "$source_dir/LICENSE" "$source_dir/CHANGELOG.md" "$doc/"
# glibc is linked into each tool: its licence, and the Debian source
# package of the version linked. A cross compiler's C library is built
# from glibc's source of the version before "cross".
cp "/usr/share/doc/$libc_package/copyright" "$doc/LICENSE.glibc"
libc_version=$(dpkg-query -W -f='${Version}' "$libc_package")
libc_version=${libc_version%cross*}
cat >"$doc/SOURCE.glibc" <<EOF
The tools in bin/ are linked statically with the GNU C Library (glibc),
under the licences in LICENSE.glibc. They link the glibc of Debian's
package $libc_package, built from Debian's source package glibc,
version $libc_version:

  https://snapshot.debian.org/package/glibc/$libc_version/
  apt-get source glibc=$libc_version
EOF

tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --mode=u+rwX,go+rX,go-w --format=gnu -C "$out" -cf - "$tarball" |
  gzip -9n >"$out/$tarball.tar.gz"
rm -rf "$work"

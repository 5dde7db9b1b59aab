#!/usr/bin/env bash
# The tree that cmake --install makes: every file, tools that convert, and
# the hardening of both tools.
#   bash checks/package/installed_tree.sh BUILD_DIR
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
build=$1
cmake --install "$build" --prefix "$work/prefix" >/dev/null
expect_installed "$work/prefix" "${installed_files[@]}"
expect_hardened "$work/prefix/bin/pairshift" "$work/prefix/bin/listshift"

#!/usr/bin/env bash
# A cross-built Debian package (checks/clean-room/build_cross_packages.sh
# made it), checked as checks/package/debian_package.sh checks the native one.
#   bash checks/package/check_cross_package.sh DEB_FILE ARCHITECTURE MACHINE [EMULATOR...]
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
skip_unless_root "the cross-built packages"
bash "$(dirname "$0")/debian_package.sh" "$@"

#!/bin/sh
# Writes the Debian changelog of the native package from CHANGELOG.md, for
# debian/changelog, which the lint workflow compares with it:
# each "## VERSION (YYYY-MM-DD)" section becomes an entry, each "- " item a
# "  * " item, its continuation lines indented to match. The "## Unreleased"
# section is no release yet, and is left out.
#   sh packaging/debian_changelog.sh CHANGELOG.md PACKAGE "MAINTAINER"
set -eu
awk -v package="$2" -v maintainer="$3" '
function close_entry() {
  if (version == "") return
  command = "date -u -R -d " day
  command | getline stamp
  close(command)
  printf "\n -- %s  %s\n", maintainer, stamp
}
/^## Unreleased/ { next }
/^## / {
  if (version != "") { close_entry(); print "" }
  version = $2
  day = $3
  gsub(/[()]/, "", day)
  printf "%s (%s) unstable; urgency=medium\n\n", package, version
  next
}
version != "" && /^- / { print "  * " substr($0, 3); next }
version != "" && /^  [^ ]/ { print "    " substr($0, 3); next }
END { close_entry() }
' "$1"

#!/usr/bin/env bash
# Starts or stops the Wine that runs the Windows tools under test: a fresh
# prefix and one persistent wineserver, so that a case does not start it anew.
#   WINEPREFIX=... bash tests/wine_server.sh start|stop
set -euo pipefail
export WINEDEBUG=-all
# No .NET or HTML engine to install into the prefix: the tools need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
case ${1:-} in
start)
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # Nothing that Wine leaves running may hold the test runner's output open.
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot --init </dev/null >/dev/null 2>&1
  ;;
stop)
  # The server's socket is in a folder of the temporary folder,
  # wine-XXXXXX/server-DEVICE-INODE, named by the prefix's device and inode
  # (in hexadecimal): it goes too, once the server has ended.
  server=
  if [ -d "$WINEPREFIX" ]; then
    server=$(stat -c '%d %i' "$WINEPREFIX" | awk '{ printf "server-%x-%x", $1, $2 }')
  fi
  # The server writes the prefix's registry as it ends: wait for it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  if [ -n "$server" ]; then
    for folder in "${TMPDIR:-/tmp}"/wine-*/"$server"; do
      [ -d "$folder" ] || continue
      rm -rf "$folder"
      rmdir "$(dirname "$folder")" 2>/dev/null || true
    done
  fi
  ;;
*)
  echo "usage: wine_server.sh start|stop" >&2
  exit 64
  ;;
esac

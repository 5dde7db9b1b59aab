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
  # The server writes the prefix's registry as it ends: wait for it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  ;;
*)
  echo "usage: wine_server.sh start|stop" >&2
  exit 64
  ;;
esac

#!/usr/bin/env bash
# Starts the wine server of the current prefix, with the prefix's system
# processes, detached from the caller's output, before Windows programs run
# under wine.
#   tests/windows/start-wineserver.sh WINE [ARGS...]
# WINE [ARGS...] is what the programs run under: wine, wine64, or a launcher
# such as scripts/wine32-chroot.sh's. The server started is $WINESERVER, or
# the wineserver beside WINE, or the one on the PATH.
#
# Why: the first wine program of a prefix starts wineserver and the system
# processes (services.exe, winedevice.exe, explorer.exe, ...); they inherit
# its stdout and stderr and outlive it. A caller that reads the program's
# output through a pipe (ctest) waits for them, so ctest charges the
# server's life to whichever test started it; and the server ends a few
# seconds after the last program, so a later test starts it again. Started
# here with its output on /dev/null and kept QUILRUN_WINE_PERSIST seconds
# (default 60) after the last program ends, one server serves the whole run
# and then ends by itself. (Not stopped with wineserver -k: that would also
# end whatever else runs in the prefix.)
set -euo pipefail
[ $# -ge 1 ] || {
  echo "usage: start-wineserver.sh WINE [ARGS...]" >&2
  exit 2
}
loader="$(command -v "$1")" || {
  echo "start-wineserver: no wine loader $1" >&2
  exit 1
}
server="${WINESERVER:-}"
if [ -z "$server" ]; then
  server="$(dirname "$loader")/wineserver"
  [ -x "$server" ] || server="$(command -v wineserver)" || {
    echo "start-wineserver: no wineserver beside $loader or on the PATH" >&2
    exit 1
  }
fi

# Exits non-zero when a server is running already: that one is used.
"$server" -p"${QUILRUN_WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1 || true
# The system processes, started by wineboot with its output on /dev/null.
if ! WINEDEBUG=-all "$@" wineboot </dev/null >/dev/null 2>&1; then
  echo "start-wineserver: '$* wineboot' failed" >&2
  exit 1
fi
echo "start-wineserver: the wine server runs ($server)"

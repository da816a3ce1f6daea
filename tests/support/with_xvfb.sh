#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (DISPLAY set for it), which ends with it.
#   with_xvfb.sh XVFB COMMAND [ARGS...]
set -euo pipefail
xvfb=$1
shift
tmp=$(mktemp -d)
# The server picks a free display and writes its number to fd 3.
"$xvfb" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$tmp/xvfb.log"; echo "with_xvfb: Xvfb did not start"; exit 1; }
    sleep 0.05
done
[ -s "$tmp/display" ] || { echo "with_xvfb: Xvfb gave no display"; exit 1; }
DISPLAY=":$(head -1 "$tmp/display")" "$@"

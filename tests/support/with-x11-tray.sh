#!/usr/bin/env bash
# Runs a command against a private X server with openbox (with-x11.sh) and a system tray
# (trayer, an XEmbed tray host) along the top of the screen. Usage: with-x11-tray.sh COMMAND [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)

if [ "${QUILLSTACK_TRAY_STARTED:-}" != 1 ]; then
  if ! command -v trayer >/dev/null 2>&1; then
    echo "with-x11-tray.sh: trayer is not installed" >&2
    exit 1
  fi
  QUILLSTACK_TRAY_STARTED=1 exec "$here/with-x11.sh" "$0" "$@"
fi

log=$(mktemp "${TMPDIR:-/tmp}/quillstack-trayer-XXXXXX")
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --expand true \
  >"$log" 2>&1 &
tray_pid=$!
cleanup() {
  kill "$tray_pid" 2>/dev/null && wait "$tray_pid" 2>/dev/null
  rm -f "$log"
}
trap cleanup EXIT
# The tray is up once its window is on the screen.
for _ in $(seq 1 200); do
  xdotool search --class trayer >/dev/null 2>&1 && break
  if ! kill -0 "$tray_pid" 2>/dev/null; then
    echo "with-x11-tray.sh: trayer did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done

"$@"

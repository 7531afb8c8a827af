#!/usr/bin/env bash
# Runs a command against a private X server (Xvfb) with a window manager (openbox),
# then stops both. Usage: with-x11.sh COMMAND [ARGS...]
set -u

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-x11.sh: $tool is not installed" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillstack-x11-XXXXXX")
xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it, with a line feed, once it accepts
# clients, so parallel runs never race for the same number. The number counts only once its
# line is complete: "1" may still become "12".
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ "$(wc -l <"$work/display" 2>/dev/null)" -ge 1 ] 2>/dev/null && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-x11.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(tr -dc '0-9' <"$work/display")
if [ -z "$number" ]; then
  echo "with-x11.sh: Xvfb gave no display number" >&2
  exit 1
fi
export DISPLAY=":$number"
# The server may still be setting up its sockets when another one started beside it.
for _ in $(seq 1 200); do
  xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1 && break
  sleep 0.05
done

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# openbox is ready once it has claimed the EWMH check window on the root.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "with-x11.sh: openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
  sleep 0.05
done

"$@"
status=$?
exit "$status"

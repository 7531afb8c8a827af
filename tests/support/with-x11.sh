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
stop_servers() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  wm_pid=
  xvfb_pid=
}
cleanup() {
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One attempt at a server with its window manager; 1 when either did not come up.
start_servers() {
  : >"$work/display"
  # Xvfb picks a free display number itself and writes it, with a line feed, once it accepts
  # clients, so parallel runs never race for the same number. The number counts only once its
  # line is complete: "1" may still become "12".
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ "$(wc -l <"$work/display" 2>/dev/null)" -ge 1 ] 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >"$work/why"; return 1; }
    sleep 0.05
  done
  local number
  number=$(tr -dc '0-9' <"$work/display")
  [ -n "$number" ] || { echo "Xvfb gave no display number" >"$work/why"; return 1; }
  export DISPLAY=":$number"
  for _ in $(seq 1 200); do
    xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1 && break
    sleep 0.05
  done

  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # openbox is ready once it has claimed the EWMH check window on the root.
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/openbox.log" >"$work/why"; return 1; }
    sleep 0.05
  done
  echo "openbox did not claim the screen in 10 s" >"$work/why"
  return 1
}

# Under a heavy parallel load a server now and then refuses its first client; a fresh pair
# on another display number does not.
started=
for attempt in 1 2 3; do
  if start_servers; then
    started=1
    break
  fi
  stop_servers
done
if [ -z "$started" ]; then
  echo "with-x11.sh: the X server or openbox did not start:" >&2
  cat "$work/why" >&2
  exit 1
fi

# Tests that stall the window manager (SIGSTOP) find it here.
export QUILLSTACK_WM_PID="$wm_pid"
"$@"
status=$?
exit "$status"

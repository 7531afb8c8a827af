#!/usr/bin/env bash
# Runs a command inside a private headless sway, then stops it.
# Usage: with-sway.sh [--xwayland] [--bar] [--] COMMAND [ARGS...]
#
# --bar adds a swaybar across the top with its tray, and a session bus (DBUS_SESSION_BUS_ADDRESS)
# for the tray's StatusNotifier items.
#
# The command gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR (a private 0700 folder), SWAYSOCK (for
# swaymsg) and HOME (a private folder); with --xwayland also DISPLAY, Xwayland's display, which is
# up before the command starts. Without it DISPLAY is removed, so the command sees no X server.
#
# sway refuses to run as root, and CI runs as root. As root, sway and the command therefore run as
# the system user quillstack-test (created on first use, no login shell, no home) through setpriv.
# That user must be able to reach the command and its data: every folder above the command's
# program and above the current folder (and above QUILLSTACK_TEST_DATA) that the user cannot
# enter is given search permission for others (o+x: entering, not listing), which is what a build
# under /root needs. Files the build writes are world-readable with the usual umask 022. What the
# command writes belongs to quillstack-test; its temporary files go to the private TMPDIR, which
# is removed afterwards.
set -u

xwayland=disable
bar=
while [ $# -gt 0 ]; do
  case "$1" in
    --xwayland) xwayland=force; shift ;;
    --bar) bar=1; shift ;;
    --) shift; break ;;
    -*) echo "with-sway.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-sway.sh [--xwayland] [--bar] [--] COMMAND [ARGS...]" >&2
  exit 2
fi

for tool in sway swaymsg; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-sway.sh: $tool is not installed (Debian package sway)" >&2
    exit 1
  fi
done
if [ "$xwayland" = force ] && ! command -v Xwayland >/dev/null 2>&1; then
  echo "with-sway.sh: Xwayland is not installed (Debian package xwayland)" >&2
  exit 1
fi

session_name=with-sway.sh
# shellcheck source=unprivileged-session.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/unprivileged-session.sh"
reach_command "$1"

make_session_work quillstack-sway

# The environment sway writes out once it runs: the names of its sockets and of Xwayland's display.
cat >"$work/config" <<EOF
xwayland $xwayland
output HEADLESS-1 resolution 1280x800
default_border none
focus_follows_mouse no
exec env >$work/tmp/sway.env
EOF
if [ -n "$bar" ]; then
  cat >>"$work/config" <<'EOF'
bar {
  position top
  status_command while :; do echo 12:00; sleep 60; done
}
EOF
fi
chmod 0644 "$work/config"

sway_pid=
bus_pid=
cleanup() {
  stop_session "$sway_pid"
  stop_session "$bus_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The session bus is a daemon of its own, stopped after sway: under dbus-run-session, stopping
# the session stopped dbus-run-session alone and left sway running.
session_bus=()
if [ -n "$bar" ]; then
  if ! command -v dbus-daemon >/dev/null 2>&1; then
    echo "with-sway.sh: dbus-daemon is not installed (Debian package dbus-daemon)" >&2
    exit 1
  fi
  bus_address="unix:path=$work/runtime/bus"
  "${as_user[@]}" dbus-daemon --session --address="$bus_address" --nofork --nopidfile --nosyslog \
    >"$work/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 1 200); do
    if [ -S "$work/runtime/bus" ] || ! kill -0 "$bus_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if [ ! -S "$work/runtime/bus" ]; then
    echo "with-sway.sh: the session bus did not start:" >&2
    cat "$work/bus.log" >&2
    exit 1
  fi
  session_bus=(env DBUS_SESSION_BUS_ADDRESS="$bus_address")
fi

env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK -u I3SOCK \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" TMPDIR="$work/tmp" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
  "${as_user[@]}" "${session_bus[@]}" sway -c "$work/config" >"$work/sway.log" 2>&1 &
sway_pid=$!

value() { sed -n "s/^$1=//p" "$work/tmp/sway.env" 2>/dev/null | head -n 1; }
started=
for _ in $(seq 1 400); do
  if ! kill -0 "$sway_pid" 2>/dev/null; then break; fi
  if [ -n "$(value SWAYSOCK)" ] && [ -n "$(value WAYLAND_DISPLAY)" ] &&
     { [ "$xwayland" = disable ] || [ -n "$(value DISPLAY)" ]; }; then
    started=1
    break
  fi
  sleep 0.05
done
if [ -z "$started" ]; then
  echo "with-sway.sh: sway did not start:" >&2
  cat "$work/sway.log" >&2
  exit 1
fi

export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" TMPDIR="$work/tmp"
WAYLAND_DISPLAY=$(value WAYLAND_DISPLAY)
SWAYSOCK=$(value SWAYSOCK)
export WAYLAND_DISPLAY SWAYSOCK
unset I3SOCK
if [ -n "$bar" ]; then
  DBUS_SESSION_BUS_ADDRESS=$(value DBUS_SESSION_BUS_ADDRESS)
  export DBUS_SESSION_BUS_ADDRESS
fi
if [ "$xwayland" = force ]; then
  DISPLAY=$(value DISPLAY)
  export DISPLAY
else
  unset DISPLAY
fi

ready=
for _ in $(seq 1 200); do
  if "${as_user[@]}" swaymsg -t get_version >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.05
done
if [ -n "$ready" ] && [ "$xwayland" = force ]; then
  ready=
  for _ in $(seq 1 200); do
    if "${as_user[@]}" xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.05
  done
fi
if [ -z "$ready" ]; then
  echo "with-sway.sh: sway (or its Xwayland) did not answer:" >&2
  cat "$work/sway.log" >&2
  exit 1
fi

"${as_user[@]}" "$@"
status=$?
if [ "$status" -ne 0 ] && [ -n "${QUILLSTACK_SWAY_LOG:-}" ]; then
  cat "$work/sway.log" >&2
fi
exit "$status"

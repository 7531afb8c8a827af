#!/usr/bin/env bash
# Runs a command inside a private headless KWin (kwin_wayland --virtual), then stops it.
# Usage: with-kwin.sh [--entry DESKTOP_FILE=PROGRAM]... [--] COMMAND [ARGS...]
#
# KWin offers its window-management protocol only to a program whose installed desktop entry asks
# for it (X-KDE-Wayland-Interfaces) and whose Exec starts with the program's own absolute path.
# Each --entry installs a copy of DESKTOP_FILE, its Exec pointed at PROGRAM, into a private
# XDG_DATA_DIRS that KWin and the command share; QUILLSTACK_KWIN_ENTRIES adds more, separated
# by spaces.
#
# The command gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR (a private 0700 folder), XDG_DATA_DIRS and HOME
# (a private folder); DISPLAY is removed, so the command sees no X server. As root (CI), KWin and
# the command run as the system user quillstack-test, as in with-sway.sh, whose permission steps
# this follows. KWin's program carries a file capability (cap_sys_resource) that a container may
# not grant, which makes it refuse to start; a private copy, without it, runs the same.
set -u

read -ra entries <<<"${QUILLSTACK_KWIN_ENTRIES:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --entry) entries+=("$2"); shift 2 ;;
    --entry=*) entries+=("${1#--entry=}"); shift ;;
    --) shift; break ;;
    -*) echo "with-kwin.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-kwin.sh [--entry DESKTOP_FILE=PROGRAM]... [--] COMMAND [ARGS...]" >&2
  exit 2
fi

kwin=$(command -v kwin_wayland) || {
  echo "with-kwin.sh: kwin_wayland is not installed (Debian package kwin-wayland)" >&2
  exit 1
}

session_name=with-kwin.sh
# shellcheck source=unprivileged-session.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/unprivileged-session.sh"
reach_command "$1"

make_session_work quillstack-kwin
mkdir -p "$work/bin" "$work/data/applications"
cp "$kwin" "$work/bin/kwin_wayland"

for entry in "${entries[@]}"; do
  file=${entry%%=*}
  target=$(readlink -f -- "${entry#*=}")
  if [ ! -f "$file" ] || [ ! -x "$target" ]; then
    echo "with-kwin.sh: --entry needs a desktop file and a program: $entry" >&2
    exit 2
  fi
  reachable "$target"
  # KWin compares the canonical path of Exec's first word with the client's executable.
  sed "s|^Exec=[^ ]*|Exec=$target|" "$file" >"$work/data/applications/$(basename "$target")-$(basename "$file")"
done
chmod -R a+rX "$work/bin" "$work/data"
data_dirs="$work/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"

kwin_pid=
cleanup() {
  stop_session "$kwin_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

socket=wayland-quillstack
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_DIRS="$data_dirs" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  "${as_user[@]}" "$work/bin/kwin_wayland" --virtual --socket "$socket" --width 1280 --height 800 \
  --no-lockscreen --no-global-shortcuts >"$work/kwin.log" 2>&1 &
kwin_pid=$!

export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_DIRS="$data_dirs"
export WAYLAND_DISPLAY=$socket
unset DISPLAY

# Up once a client is answered: wl-copy --clear asks KWin and leaves (wl-paste would wait on
# an empty clipboard, which KWin does not announce).
ready=
for _ in $(seq 1 400); do
  if ! kill -0 "$kwin_pid" 2>/dev/null; then break; fi
  if [ -S "$work/runtime/$socket" ] && "${as_user[@]}" timeout 5 wl-copy --clear >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-kwin.sh: KWin did not start:" >&2
  cat "$work/kwin.log" >&2
  exit 1
fi

"${as_user[@]}" "$@"
status=$?
if [ "$status" -ne 0 ] && [ -n "${QUILLSTACK_KWIN_LOG:-}" ]; then
  cat "$work/kwin.log" >&2
fi
exit "$status"

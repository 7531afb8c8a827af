#!/usr/bin/env bash
# Renders the application's windows under Xvfb, in the light and dark themes and in English
# and Ukrainian, into build/screenshots/ (or the folder given): every quillstack_render_*
# program the build has made for its tests (the panel, the settings window, …) writes its
# PNG files there, and the tray menu and the panel with a dialog over it are photographed with
# a tray host running.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
out=${2:-$root/build/screenshots}
mkdir -p "$out"

if [ "${QUILLSTACK_IN_X11:-}" != 1 ]; then
  QUILLSTACK_IN_X11=1 exec "$root/tests/support/with-x11-tray.sh" "$0" "$build" "$out"
fi

app=$build/src/main/quillstack
grab=$build/tests/quillstack_screen_grab

# The renderers draw their windows with sample contents; they share the X server.
renderers=$(find "$build/tests" -type f -perm -u+x -name 'quillstack_render_*' | sort)
[ -n "$renderers" ] || { echo "no quillstack_render_* programs in $build/tests: build the tests first" >&2; exit 1; }
for renderer in $renderers; do
  echo "$(basename "$renderer")"
  "$renderer" "$out"
done

for theme in light dark; do
  for language in en uk; do
    work=$(mktemp -d)
    mkdir -p "$work/config/Quillstack" "$work/run"
    chmod 700 "$work/run"
    printf '[Quillstack]\nQuillstackTheme = "%s"\n' "$theme" >"$work/config/Quillstack/defaults.ini"
    XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run LANGUAGE=$language \
      "$app" --login-item &
    pid=$!
    icon=
    for _ in $(seq 1 100); do
      for w in $(xdotool search --pid "$pid" 2>/dev/null); do
        xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q ' = ' && icon=$w
      done
      [ -n "$icon" ] && break
      sleep 0.1
    done
    [ -n "$icon" ] || { echo "no tray icon" >&2; kill "$pid"; exit 1; }
    sleep 0.5
    eval "$(xwininfo -id "$icon" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}')"
    "$grab" "$out/tray-icon-$theme-$language.png" $((x - 4)) $((y)) 32 24
    xdotool mousemove $((x + 11)) $((y + 11)) click 3
    sleep 1
    # Hover the second entry so the selection colours show too.
    xdotool key Down Down
    sleep 0.3
    "$grab" "$out/tray-menu-$theme-$language.png" 760 0 520 300
    xdotool key Escape
    # The panel with one of its dialogs over it: the delete confirmation, then Name Clip….
    # (What is on the clipboard at the start is not recorded: a first copy warms up.)
    for text in "warming up" "Meeting notes for Monday" "https://example.org/quillstack"; do
      printf '%s' "$text" | xclip -selection clipboard -i
      sleep 0.6
    done
    xdotool key --clearmodifiers shift+super+v
    sleep 1.2
    xdotool key ctrl+BackSpace
    sleep 1
    "$grab" "$out/panel-dialog-confirm-$theme-$language.png" 0 0 1280 520
    xdotool key Escape
    sleep 0.5
    xdotool mousemove 320 170 click 3
    sleep 0.6
    xdotool key Down Down Down Down Down Return
    sleep 1
    "$grab" "$out/panel-dialog-name-$theme-$language.png" 0 0 1280 520
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    kill "$pid"
    wait "$pid" || true
    rm -rf "$work"
  done
done
# The tray icon on a swaybar (a StatusNotifier tray whose colours nobody names), in both themes.
if command -v sway >/dev/null && command -v grim >/dev/null && command -v dbus-daemon >/dev/null; then
  shots=$(mktemp -d)
  chmod 0777 "$shots"
  for theme in light dark; do
    "$root/tests/support/with-sway.sh" --bar bash -c '
      mkdir -p "$HOME/config/Quillstack"
      printf "[Quillstack]\nQuillstackTheme = \"%s\"\n" "$2" >"$HOME/config/Quillstack/defaults.ini"
      XDG_DATA_HOME=$HOME/data XDG_CONFIG_HOME=$HOME/config QT_QPA_PLATFORM=wayland "$1" --login-item &
      sleep 4
      grim -g "1160,0 120x28" "$3/tray-icon-sway-$2.png"
      kill %1' _ "$app" "$theme" "$shots" || echo "no sway tray shot for $theme" >&2
  done
  cp "$shots"/*.png "$out"/ 2>/dev/null || true
  rm -rf "$shots"
fi
echo "Screenshots in $out"

#!/usr/bin/env bash
# Installs the Debian 12 packages Quillstack needs to build, run and test.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git
  libsqlite3-dev sqlite3 libssl-dev libicu-dev liburiparser-dev libplist-dev nlohmann-json3-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  # Qt's own words (file choosers, standard buttons) in Ukrainian.
  qt6-translations-l10n
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-res0-dev libx11-xcb-dev libxcb-keysyms1-dev
  libvips-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-ukr
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libexpat1-dev
  xvfb xauth xclip xdotool openbox x11-utils trayer
  # The hot-key test sets the X server's keyboard layout with setxkbmap.
  x11-xkb-utils
  # The auto-paste test pastes into a stock xterm and rxvt-unicode, which bind no Ctrl+Shift+V.
  xterm rxvt-unicode
  # Media tests draw text in DejaVu Sans; scripts/bench-media.sh compares with the command-line tools.
  fonts-dejavu-core ffmpeg libvips-tools tesseract-ocr hyperfine
  # Install tests: the desktop's validators, the shells whose completions are installed, a Debian root
  # for the optional package test (QUILLSTACK_DEB_CHROOT_TEST=1); the Wayland test's compositor.
  desktop-file-utils appstream man-db groff-base zsh fish debootstrap
  weston xwayland wl-clipboard
  # The package test's tools (cpack's DEB generator runs both).
  file dpkg-dev
  # Wayland: the client library and scanner, the headless compositor, its clients and the portal double's bus.
  libwayland-dev wayland-protocols libxkbcommon-dev libsystemd-dev qt6-wayland sway foot wtype dbus dbus-daemon python3-dbus python3-gi
  # KDE Plasma: KWin's window-management protocol, and a headless KWin (--virtual) for its tests.
  plasma-wayland-protocols kwin-wayland
  # Import fixtures are made with the real programs.
  copyq gpaste-2
  # scripts/screenshots.sh photographs the tray icon on a swaybar.
  grim
  # Idle and memory figures of the benchmarks.
  heaptrack procps
)
# The fuzzers need clang 19: older clang cannot compile libstdc++'s <expected>.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-19 libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

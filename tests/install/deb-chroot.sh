#!/usr/bin/env bash
# Installs a Quillstack package into a fresh Debian 12 root, checks that both programs run from
# their installed paths (the app records a copy made on a private X server, the command-line tool
# reads it back) and that removing the package takes every file it brought.
#   deb-chroot.sh PACKAGE.deb
# Needs root, debootstrap, Xvfb and xclip, and the network: the root comes from the package mirror
# (QUILLSTACK_DEB_MIRROR, or debootstrap's own default).
set -euo pipefail

deb=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillstack-debroot-XXXXXX")
root=$work/root
xvfb_pid=
app_pid=
copier=
cleanup() {
  for pid in $copier $app_pid $xvfb_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  # debootstrap mounts /proc and /sys in the root while it works; never delete through a mount.
  if grep -q " $root/" /proc/mounts; then
    echo "something is still mounted under $root; leaving $work in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

step() { echo "== $*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "a fresh Debian 12 root"
debootstrap --variant=minbase bookworm "$root" ${QUILLSTACK_DEB_MIRROR:+"$QUILLSTACK_DEB_MIRROR"} \
  >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; exit 1; }

step "installing $(basename "$deb") with its dependencies"
cp "$deb" "$root/tmp/quillstack.deb"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/quillstack.deb \
  >"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; exit 1; }
in_root dpkg-query -W -f='${Status}\n' quillstack | grep -qx 'install ok installed'
in_root dpkg -L quillstack >"$work/files"

step "both programs answer from their installed paths"
in_root /usr/bin/quillstack --version
in_root /usr/bin/quillstack-cli --version

step "the installed app records a copy; the installed tool reads it"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do grep -q '[0-9]' "$work/display" 2>/dev/null && break; sleep 0.05; done
display=":$(tr -dc '0-9' <"$work/display")"
# The root reaches Xvfb through its abstract socket, which no chroot hides.
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$display" /usr/bin/quillstack \
  >"$work/app.log" 2>&1 &
app_pid=$!
found=
for attempt in $(seq 1 50); do
  # A new copy each time until one is recorded: the app may still be reading the clipboard's first state.
  text="Copied into a fresh Debian root, attempt $attempt"
  if [ -n "$copier" ]; then kill "$copier" 2>/dev/null || true; wait "$copier" 2>/dev/null || true; fi
  printf '%s' "$text" | DISPLAY=$display xclip -selection clipboard -quiet >/dev/null 2>&1 &
  copier=$!
  sleep 0.2
  newest=$(in_root /usr/bin/quillstack-cli list 2>/dev/null | head -n 1 || true)
  if [ -n "$newest" ] && in_root /usr/bin/quillstack-cli text "$newest" | grep -q '^Copied into a fresh Debian root'; then
    found=1
    break
  fi
done
if [ -z "$found" ]; then
  echo "no copy reached the history; the app said:"
  cat "$work/app.log"
  exit 1
fi
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || { echo "the app ended with status $status on SIGTERM:"; cat "$work/app.log"; exit 1; }

step "removing the package takes its files"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quillstack >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; exit 1; }
if in_root dpkg-query -W -f='${Status}\n' quillstack 2>/dev/null | grep -qx 'install ok installed'; then
  echo "quillstack is still installed"
  exit 1
fi
left=0
while IFS= read -r path; do
  if [ -f "$root$path" ] || [ -L "$root$path" ]; then echo "left behind: $path"; left=1; fi
done <"$work/files"
[ "$left" -eq 0 ]
echo "== the package installed, ran and was removed cleanly"

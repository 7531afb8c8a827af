#!/usr/bin/env bash
# Runs a command on a private session bus whose org.freedesktop.portal.Desktop is the portal
# double (portal_double.py), then stops both. Usage: with-portal.sh COMMAND [ARGS...]
# The command finds the bus in DBUS_SESSION_BUS_ADDRESS and the double's record of what it was
# sent in QUILLSTACK_PORTAL_RECORD. PORTAL_DOUBLE_OPTIONS adds options of the double.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# The Debian interpreter, which has python3-dbus and python3-gi (a python3 of its own on PATH may not).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in dbus-daemon "$python"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-portal.sh: $tool is not installed" >&2
    exit 1
  fi
done
if ! "$python" -c 'import dbus, gi.repository.GLib' 2>/dev/null; then
  echo "with-portal.sh: python3-dbus and python3-gi are needed for the portal double" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillstack-portal-XXXXXX")
bus_pid=
double_pid=
cleanup() {
  [ -n "$double_pid" ] && kill "$double_pid" 2>/dev/null && wait "$double_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A bus of our own that activates nothing: only the double answers for the portal.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=3 --print-pid=4 3>"$work/address" 4>"$work/pid" || {
  echo "with-portal.sh: dbus-daemon did not start" >&2
  exit 1
}
bus_pid=$(head -n1 "$work/pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS
export QUILLSTACK_PORTAL_RECORD="$work/record.jsonl"
: >"$QUILLSTACK_PORTAL_RECORD"

# shellcheck disable=SC2086
"$python" "$here/portal_double.py" --record "$QUILLSTACK_PORTAL_RECORD" --ready "$work/ready" \
  ${PORTAL_DOUBLE_OPTIONS:-} 2>"$work/double.log" &
double_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/ready" ] && break
  kill -0 "$double_pid" 2>/dev/null || { echo "with-portal.sh: the portal double ended:" >&2; cat "$work/double.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/ready" ] || { echo "with-portal.sh: the portal double did not come up in 10 s" >&2; exit 1; }

"$@"
status=$?
if [ "$status" -ne 0 ] && [ -s "$work/double.log" ]; then
  echo "with-portal.sh: the portal double's log:" >&2
  cat "$work/double.log" >&2
fi
exit "$status"

#!/usr/bin/env bash
# with-sway.sh stops everything it started: once it returns, no process is left with its
# session's private runtime folder, with a bar and Xwayland or without.
# Usage: with_sway_cleanup_test.sh PATH/TO/with-sway.sh
set -u
with_sway=$1

# The processes whose environment names this runtime folder.
left_in() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$1"; then
      pid=${environ#/proc/}
      pid=${pid%/environ}
      echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
    fi
  done
}

status=0
for options in "" "--bar" "--bar --xwayland"; do
  # shellcheck disable=SC2086
  runtime=$("$with_sway" $options -- sh -c 'echo "$XDG_RUNTIME_DIR"')
  if [ -z "$runtime" ]; then
    echo "with-sway.sh $options did not run the command" >&2
    status=1
    continue
  fi
  # sway's own clients (swaybar, Xwayland) leave once it has gone, a little after.
  left=
  for _ in $(seq 1 200); do
    left=$(left_in "$runtime")
    [ -z "$left" ] && break
    sleep 0.05
  done
  if [ -n "$left" ]; then
    echo "with-sway.sh $options left running:" >&2
    echo "$left" >&2
    status=1
  fi
done
exit "$status"

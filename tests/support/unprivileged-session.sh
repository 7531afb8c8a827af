# Sourced by with-sway.sh and with-kwin.sh: the steps that let a compositor and the command run
# as the unprivileged user quillstack-test when CI runs as root, and the private folders they share.
# The sourcing script sets session_name (its own name, for messages) first.

user=quillstack-test
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
      id "$user" >/dev/null 2>&1 || { echo "$session_name: cannot create the user $user" >&2; exit 1; }
  fi
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)
fi

# Gives the test user search permission on every folder above PATH that it cannot enter.
reachable() {
  [ ${#as_user[@]} -eq 0 ] && return 0
  local dir
  dir=$(readlink -f -- "$1") || return 0
  [ -d "$dir" ] || dir=$(dirname -- "$dir")
  local walk=""
  local part
  IFS=/ read -ra parts <<<"${dir#/}"
  for part in "${parts[@]}"; do
    walk="$walk/$part"
    if ! "${as_user[@]}" test -x "$walk" 2>/dev/null; then
      chmod o+x "$walk"
    fi
  done
}

# Makes the command's program, the current folder and the test data reachable.
reach_command() {
  local program
  program=$(command -v -- "$1" || echo "$1")
  reachable "$program"
  reachable "$PWD"
  [ -n "${QUILLSTACK_TEST_DATA:-}" ] && reachable "$QUILLSTACK_TEST_DATA"
  return 0
}

# Sets work to a fresh folder named after PREFIX, with the private runtime, home and tmp folders
# owned by the test user.
make_session_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  chmod 0755 "$work"
  mkdir -m 0700 "$work/runtime" "$work/home" "$work/tmp"
  [ ${#as_user[@]} -gt 0 ] && chown "$user:" "$work/runtime" "$work/home" "$work/tmp"
  return 0
}

# Stops the process PID (if any), forcefully after five seconds.
stop_session() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

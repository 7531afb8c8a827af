# Sourced by the benchmark scripts that take [--build DIR] first: sets root and build (build/bench,
# or DIR, which is taken off the script's arguments).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi

# Configures the build folder with the bench preset when it is new, then builds the TARGETs with
# JOBS jobs. Usage: bench_build JOBS TARGET...
bench_build() {
  local jobs=$1
  shift
  if [ ! -f "$build/build.ninja" ]; then
    (cd "$root" && cmake --preset bench >/dev/null)
  fi
  cmake --build "$build" --parallel "$jobs" --target "$@" >/dev/null
}

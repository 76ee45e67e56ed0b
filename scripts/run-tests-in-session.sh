#!/usr/bin/env bash
# Runs inside dbus-run-session: starts the keyring and the JACK dummy server, runs CTest,
# and ends both by process id whatever the outcome.
set -uo pipefail
build=$(cd "$1" && pwd)
jobs=$2

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

if command -v gnome-keyring-daemon >/dev/null; then
  # A throwaway keyring for this session only. Its password must not be empty: an empty one
  # leaves the login keyring uncreated, and the first write then waits for a prompt.
  export XDG_DATA_HOME=$(mktemp -d)
  eval "$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
  kpid=$(pgrep -n -f 'gnome-keyring-daemon' || true)
  [ -n "$kpid" ] && pids+=("$kpid")
fi

export JACK_NO_START_SERVER=1
if command -v jackd >/dev/null; then
  # A JACK server that was killed keeps its place in JACK's registry of eight servers. With
  # no server running none of those places is alive, so an earlier run's leftovers go: the
  # shared server and the tests' own could not start otherwise.
  if ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_* 2>/dev/null || true
  fi
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 50); do
    grep -q "Starting\|Acquired\|engine" "$build/jackd.log" 2>/dev/null && break
    sleep 0.1
  done
fi

# Every test's environment: its own data and config folders inside the build tree (never the
# user's), and the sanitizers' options with the project's leak suppressions.
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
export CORVANE_DOCUMENTS_DIR="$build/test-home/Documents"
export CORVANE_CONFIG_DIR="$build/test-home/config"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The parsers' fuzzing (label fuzz) runs on its own: ctest -L fuzz.
# The real-time JACK output test counts underruns: it runs first and alone, so the sanitized
# tests running beside it cannot starve its server; then everything else in parallel.
ctest --test-dir "$build" --output-on-failure --timeout 300 -R '^AudioOutput\.PlaysThroughAJackServer$' || exit 1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 -LE fuzz -E '^AudioOutput\.PlaysThroughAJackServer$'

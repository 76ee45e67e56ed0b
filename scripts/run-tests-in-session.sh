#!/usr/bin/env bash
# Runs inside dbus-run-session: starts the keyring and the JACK dummy server, runs CTest,
# and ends both by process id whatever the outcome.
set -uo pipefail
build=$1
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
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 50); do
    grep -q "Starting\|Acquired\|engine" "$build/jackd.log" 2>/dev/null && break
    sleep 0.1
  done
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300

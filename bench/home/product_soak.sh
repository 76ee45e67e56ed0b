#!/usr/bin/env bash
# The whole product under a private X server and JACK dummy server, driven by the keyboard:
# Space GOs at a show's pace with a panic (Escape) every 40, on the demonstration show of a
# fresh documents folder. Prints the curve: GOs, seconds, resident memory and the main
# thread's heap (where the views' drawings live), in kB. What go_bench cannot see (the views,
# Qt's caches, the real audio output) shows up here.
#   bench/home/product_soak.sh [binary] [GOs] [seconds between GOs]
#   (default: build-rel/corvane8, 3000, 0.15; needs Xvfb, jackd, xdotool)
set -euo pipefail
binary=$(realpath "${1:-build-rel/corvane8}")
gos=${2:-3000}
pause=${3:-0.15}
for tool in Xvfb jackd xdotool; do
  command -v "$tool" > /dev/null || { echo "product_soak: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
mkdir -p "$work/documents" "$work/config"
# The first-run pages and the coach marks would take the keys.
echo '{"corvane_onboarding_completed": true, "corvane_onboarding_version": 2, "corvane_coach_marks_seen": true}' \
  > "$work/config/preferences.json"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=$((100 + $$ % 400))
server=soak-$$
# The product goes first in the list: it must end before its JACK server and X server do.
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
jackd -n "$server" --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack=$!
sleep 2
export DISPLAY=:$display JACK_DEFAULT_SERVER=$server
CORVANE_DOCUMENTS_DIR=$work/documents CORVANE_CONFIG_DIR=$work/config "$binary" > "$work/product.log" 2>&1 &
app=$!
pids=("$app" "$jack" "$xvfb")

window=""
for _ in $(seq 1 60); do
  window=$(xdotool search --onlyvisible --name '^Corvane$' 2> /dev/null | tail -1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "product_soak: no product window" >&2; exit 1; }
sleep 5  # the show loads and preloads
# With no window manager the keys go to the window under the pointer.
xdotool mousemove 1200 200
xdotool windowfocus --sync "$window"

sample() {
  local heap
  heap=$(grep -A6 '\[heap\]' "/proc/$app/smaps" | awk '/^Rss/{print $2}')
  printf '%6d %5d %8d %8d\n' "$1" $(($(date +%s) - start)) "$(awk '/VmRSS/{print $2}' "/proc/$app/status")" "${heap:-0}"
}
start=$(date +%s)
echo "   GOs     s   RSS_kB  heap_kB"
sample 0
for ((i = 1; i <= gos; i++)); do
  xdotool key space
  if ((i % 40 == 0)); then
    sleep "$pause"
    xdotool key Escape
  fi
  ((i % 250 == 0)) && sample "$i"
  sleep "$pause"
done

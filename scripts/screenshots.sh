#!/usr/bin/env bash
# Renders every screen's screenshot tests in a real X server (Xvfb) and writes the pictures
# to <build>/screenshots; the README's pictures are copied from there into docs/screenshots.
# Usage: scripts/screenshots.sh [build-dir]   (default: the test build, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${CORVANE_TEST_BUILD_DIR:-build-test}}
[ -d "$build" ] || { echo "no build in $build: run scripts/test.sh first" >&2; exit 1; }
cmake --build "$build" -j "${CORVANE_JOBS:-8}"
out=$PWD/$build/screenshots
rm -rf "$out"; mkdir -p "$out"
export CORVANE_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
export CORVANE_DOCUMENTS_DIR=$PWD/$build/screenshot-home/documents CORVANE_CONFIG_DIR=$PWD/$build/screenshot-home/config
export ASAN_OPTIONS=detect_leaks=0
rm -rf "$PWD/$build/screenshot-home"
# Screenshot tests are the suites named *Screenshots*.
mapfile -t programs < <(find "$build" -maxdepth 1 -type f -executable -name '*_tests' | sort)
for program in "${programs[@]}"; do
  if "$program" --gtest_list_tests 2> /dev/null | grep -q 'Screenshots'; then
    echo "== $program"
    xvfb-run -a -s "-screen 0 1920x1200x24" "$program" --gtest_filter='*Screenshots*' > /dev/null
  fi
done
# The README shows these.
mkdir -p docs/screenshots
for name in home-demo home-running home-grid; do
  [ -f "$out/$name.png" ] && cp "$out/$name.png" docs/screenshots/
done
ls "$out"

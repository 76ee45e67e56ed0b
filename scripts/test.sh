#!/usr/bin/env bash
# Builds the test tree (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors)
# and runs every test under CTest, with the services the tests talk to.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

build=${CORVANE_TEST_BUILD_DIR:-build-test}
jobs=${CORVANE_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8   # 8 parallel compiles fit in 24 GiB with the sanitizers

# ccache hits across clone folders only with these two.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
# ... and compiles with a precompiled header (the tests) only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCH=ON
# The layering is checked before anything compiles: its own self-test first, then the tree.
python3 .ci/check-layering --self-test
python3 .ci/check-layering "$build"
cmake --build "$build" -j "$jobs"
echo "build took $(( $(date +%s) - start )) s"
# The same sources once more through clang, syntax and warnings only.
python3 .ci/clang-syntax-check "$build" "$jobs"

# The tests run inside a private D-Bus session with an unlocked keyring and beside a JACK
# server on its dummy driver (this machine has no sound card).
exec dbus-run-session -- bash "$root/scripts/run-tests-in-session.sh" "$build" "$jobs"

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

# The test tree takes about 8 GB with line tables only (full debug information under the
# sanitizers took 22 GB). A disk that fills up mid-build fails every compile with errors that
# do not say why, so say it first, and again if the build fails on a full disk.
need_gb=10
free_gb() { df -Pk "$1" | awk 'NR==2 { print int($4 / 1048576) }'; }
mkdir -p "$build"
if [ "$(free_gb "$build")" -lt "$need_gb" ] && [ ! -f "$build/build.ninja" ]; then
  echo "scripts/test.sh: only $(free_gb "$build") GB free on the disk of $build;" \
    "the test build needs about $need_gb GB. Free some space or set CORVANE_TEST_BUILD_DIR." >&2
  exit 1
fi
disk_full_hint() {
  if [ "$(free_gb "$build")" -lt 1 ]; then
    echo "scripts/test.sh: the build failed with less than 1 GB free on the disk of $build:" \
      "the disk is full. Free some space and run it again." >&2
  fi
}
trap disk_full_hint ERR

start=$(date +%s)
# Line tables only (-g1): the sanitizers' reports keep their file and line, and the tree is a
# third of the size.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCH=ON
# The layering is checked before anything compiles: its own self-test first, then the tree.
python3 .ci/check-layering --self-test
python3 .ci/check-layering "$build"
cmake --build "$build" -j "$jobs"
echo "build took $(( $(date +%s) - start )) s"
# The same sources once more through clang, syntax and warnings only.
python3 .ci/clang-syntax-check "$build" "$jobs"
# And once more optimised, with the tests and benchmarks, to link every target: a symbol that
# only an optimised build asks for (one that inlining pulls into another object) fails here.
# Nothing of this tree runs. Without the tests' precompiled headers (7 GB of the test tree)
# it takes under 2 GB of disk; the compiler cache serves its compiles after the first run.
release=${CORVANE_RELEASE_BUILD_DIR:-$build-release}
start=$(date +%s)
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCH=ON
cmake --build "$release" -j "$jobs"
echo "release link build took $(( $(date +%s) - start )) s"

# The tests run inside a private D-Bus session with an unlocked keyring and beside a JACK
# server on its dummy driver (this machine has no sound card).
exec dbus-run-session -- bash "$root/scripts/run-tests-in-session.sh" "$build" "$jobs"

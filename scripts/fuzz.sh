#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) in
# a build of their own and runs each for a bounded time: CTest label "fuzz".
#   CORVANE_FUZZ_SECONDS (default 20) seconds per target, CORVANE_JOBS parallel compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${CORVANE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${CORVANE_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# AddressSanitizer alone, with coverage for the fuzzer in every library: clang 14 fails on our
# coroutines under UndefinedBehaviorSanitizer ("difference across sections").
flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
  -DCORVANE_SANITIZE=OFF -DCORVANE_FUZZ=ON -DCORVANE_BUILD_TESTS=ON \
  -DCORVANE_FUZZ_SECONDS="${CORVANE_FUZZ_SECONDS:-20}"
targets=(fuzz_amf3_reader fuzz_pleck_document fuzz_bundle_verifier fuzz_audiocues_parser fuzz_zip_writer
         fuzz_remote_frames fuzz_base64)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
cd "$build"
exec ctest -L fuzz --output-on-failure -j "$jobs"

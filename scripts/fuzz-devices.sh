#!/usr/bin/env bash
# Builds the device parsers' libFuzzer targets with clang (libFuzzer needs it; the main build
# is g++) and runs each for a bounded time. Usage: fuzz-devices.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-${CORVANE_FUZZ_SECONDS:-10}}
out=${CORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out"

# Every header a target includes is under the tree's own paths.
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
common=("$root/app/devices/controller_frame.cpp" "$root/app/devices/tuya_packet.cpp" "$root/app/devices/tuya_crypto.cpp")

build() {
  local name=$1
  clang++ "${flags[@]}" "$root/tests/devices/fuzz/$name.cpp" "${common[@]}" -lcrypto -o "$out/$name"
}

for target in controller_frame_fuzz tuya_packet_fuzz; do
  build "$target"
  mkdir -p "$out/corpus-$target"
  echo "fuzzing $target for $seconds s"
  "$out/$target" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=0 "$out/corpus-$target" \
    2>"$out/$target.log" || { tail -40 "$out/$target.log"; exit 1; }
done
echo "fuzzing passed"

#!/usr/bin/env bash
# Cross-compiles the launcher's Win32 shell with Debian's mingw-w64 and runs its tests under
# wine, headless, on an X server with two monitors. Installs the cross compiler and wine itself
# (about 1 GB together, kept out of scripts/install-deps.sh and so out of the main install).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)

jobs=${CORVANE_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
host=${CORVANE_WIN32_HOST_BUILD_DIR:-build-win32-host}
build=${CORVANE_WIN32_BUILD_DIR:-build-win32}

# The posix-threads g++ (GoogleTest needs std::thread and std::mutex), its Windows headers and
# libraries, wine, a headless X server, and the GoogleTest sources to build with it.
PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
          wine wine64 xvfb xauth googletest)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO timeout 600 apt-get update -qq
  $SUDO timeout 1200 apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The window icon is rendered by the Linux build's own tool, which needs the main packages.
bash scripts/install-deps.sh

export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

# The brand's 48 x 48 window icon, rendered on this machine; the Windows build wraps it.
timeout 300 cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF > /dev/null
timeout 300 cmake --build "$host" -j "$jobs" --target data/assets/images/window_icon.png
icon=$root/$host/data/assets/images/window_icon.png

timeout 300 cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_BUILD_TESTS=ON \
  -DCORVANE_WINDOW_ICON_PNG="$icon" -DCMAKE_CROSSCOMPILING_EMULATOR=wine
python3 .ci/check-layering "$build"
timeout 900 cmake --build "$build" -j "$jobs"
echo "win32 build took $(( $(date +%s) - start )) s"

# A fresh wine prefix and a private X server, both gone when the script ends.
WINEPREFIX=$(mktemp -d /tmp/corvane-wine.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: their install prompts would hang the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
keeper_fifo=""
cleanup() {
  [ -n "$keeper_fifo" ] && { exec 4>&-; rm -f "$keeper_fifo"; }
  timeout 30 wineserver -k 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Two monitors through Xinerama (wine reads them there when RandR is off), so that a test can
# tell the monitor nearest a point from the primary one.
display_file=$(mktemp /tmp/corvane-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -screen 1 2400x1350x24 +xinerama -extension RANDR \
  -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"

boot=$(date +%s)
timeout 180 wineboot -i
# Without a window manager, wine would wait up to 2 s for one at every window it hides.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null
# wine's own background processes (services, the desktop) start with the first program and
# keep its standard streams. Started here by an idle program that outlives the tests, they hold
# no pipe of CTest's, which would otherwise wait for them to close it.
keeper_fifo=$(mktemp -u /tmp/corvane-wine-keeper.XXXXXX)
mkfifo "$keeper_fifo"
wine cmd < "$keeper_fifo" > /dev/null 2>&1 &
exec 4> "$keeper_fifo"
echo "wine prefix took $(( $(date +%s) - boot )) s"

cd "$build"
timeout 600 ctest --output-on-failure --timeout 120

#!/usr/bin/env bash
# Puts every Debian package the project needs on a fresh Debian 12 machine.
# Idempotent: when everything is already there it installs nothing and asks no registry.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache mold git python3 clang
  # UI, networking, multimedia, Bluetooth, secrets
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-multimedia-dev
  qt6-connectivity-dev qt6-qpa-plugins libqt6opengl6-dev qtkeychain-qt6-dev
  # Qt's own texts (file dialogs and their buttons) in the interface languages
  qt6-translations-l10n
  # data, crypto, zip
  nlohmann-json3-dev libssl-dev libzip-dev zipcmp zipmerge ziptool
  # audio decode/encode and output
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libmp3lame-dev
  portaudio19-dev jackd2 libjack-jackd2-dev
  # MIDI, QR
  librtmidi-dev libqrencode-dev libzxing-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # headless display, keyring session, fonts with CJK coverage
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools fonts-noto-core fonts-noto-cjk
  fonts-noto-color-emoji fonts-material-design-icons-iconfont
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libboost-dev libsqlite3-dev libbrotli-dev brotli
  libjpeg62-turbo-dev
  libopencv-imgproc-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libx11-dev libxext-dev libxtst-dev
  nodejs npm
  chromium xvfb xauth fonts-noto-cjk imagemagick xdotool
  openbox x11-utils
  time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# node and npm may come from elsewhere than Debian; keep what is on PATH.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Debian packages: all present"
fi

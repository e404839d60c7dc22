#!/usr/bin/env bash
# Installs the Debian packages that retablo builds with, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libfmt-dev nlohmann-json3-dev libcli11-dev
          libglm-dev libgtest-dev libgmock-dev libbenchmark-dev pkg-config libspng-dev libnanoflann-dev
          libbullet-dev libavformat-dev libavcodec-dev libswscale-dev)
packages+=(libturbojpeg0-dev)  # JPEG pictures of the screen (shot FILE.jpg)
packages+=(libdeflate-dev)  # checksums of the PNG files written by the program's own coder (static archive)
packages+=(libopencv-dev)  # the image tracker's module (features2d, calib3d, video, imgproc, imgcodecs)
packages+=(uuid-dev)  # libuuid: the IDs of maps hosted on the cloud service
packages+=(libxml2-utils)  # xmllint: the tests check retablo test's JUnit report against its schema
packages+=(libedit-dev)  # the REPL's line editing, history and completion
packages+=(libfreetype-dev fonts-dejavu-core libtinygltf-dev)  # text and models in pictures: FreeType, DejaVu Sans, tinygltf
packages+=(libboost-dev chromium)  # Boost.Beast: the live page's server; Chromium: the page's test in a browser
# The page's test drives Chromium with playwright-core from npm: the machine's own Node.js and
# npm where there are, Debian's otherwise (installing Debian's npm over another Node conflicts).
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# playwright-core, pinned by package-lock.json (it downloads no browser: Debian's is used).
# Installed once for each lock file, and under a lock: a second set-up beside a running test
# (./scripts/test.sh and ./scripts/test.sh asan at once) leaves that test's node_modules alone.
(
  cd "$(dirname "$0")/.."
  exec 9<package-lock.json
  flock 9
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ "$(cat node_modules/.installed-lock 2>/dev/null)" != "$want" ]; then
    npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null
    echo "$want" >node_modules/.installed-lock
  fi
)

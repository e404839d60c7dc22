#!/usr/bin/env bash
# Installs the Debian packages that retablo builds with, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libfmt-dev nlohmann-json3-dev libcli11-dev
          libglm-dev libgtest-dev libgmock-dev libbenchmark-dev pkg-config libspng-dev libnanoflann-dev
          libbullet-dev libavformat-dev libavcodec-dev libswscale-dev)
packages+=(libturbojpeg0-dev)  # JPEG pictures of the screen (shot FILE.jpg)
packages+=(libopencv-dev)  # the image tracker's module (features2d, calib3d, video, imgproc, imgcodecs)
packages+=(uuid-dev)  # libuuid: the IDs of maps hosted on the cloud service
packages+=(libxml2-utils)  # xmllint: the tests check retablo test's JUnit report against its schema
packages+=(libedit-dev)  # the REPL's line editing, history and completion
packages+=(libfreetype-dev fonts-dejavu-core libtinygltf-dev)  # text and models in pictures: FreeType, DejaVu Sans, tinygltf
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

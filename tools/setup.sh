#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Fast when everything is present: apt-get runs only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless openjdk-17-jdk xvfb xauth x11-apps fonts-dejavu-core
  libbullet-dev libbullet-extras-dev
  libopenal-dev libopenal1
  libstb-dev libpugixml-dev librapidxml-dev libsfml-dev liblzma-dev
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  nlohmann-json3-dev sox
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

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (ardour for the DAW
# acceptance, clang-14 with its runtime libraries for the fuzzer, lld for fast
# links); runs apt-get update only when something is missing. Never installs
# libcurl4-openssl-dev: it would remove the gnutls flavour that JUCE links against.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source duktape-dev picojson-dev nlohmann-json3-dev libfmt-dev
  zlib1g-dev libzip-dev libflac-dev libfftw3-dev libcurl4-gnutls-dev
  libx11-dev xvfb xauth
  libxtst-dev
  clang-14 libclang-rt-14-dev
  ardour
  fonts-dejavu-core
  libasound2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

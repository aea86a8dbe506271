#!/usr/bin/env bash
# Installs every Debian package this project builds, tests and benchmarks with.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed at most once per run. Runs as root (or through sudo when available).
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  liblua5.4-dev lua5.4 lua-cjson-dev lua-zlib-dev lua-socket-dev
  libprotobuf-dev protobuf-compiler
  libcurl4-openssl-dev
  libzip-dev zipcmp zipmerge ziptool libminizip-dev zip
  nettle-dev
  libutf8proc-dev
  libspdlog-dev libfmt-dev
  nlohmann-json3-dev
  libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unzip python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

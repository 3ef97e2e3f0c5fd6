#!/usr/bin/env bash
# Installs the Debian packages and npm modules Pelkan needs. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Build and run.
pkgs_build=(
  build-essential cmake ninja-build pkg-config git
  libwebkitgtk-6.0-dev libgtk-4-dev
  libcurl4-openssl-dev libssl-dev rapidjson-dev libsqlite3-dev
  zlib1g-dev libbrotli-dev libzstd-dev libsecret-1-dev
  libcpp-httplib-dev
  xdg-utils
)
# Node.js may come from elsewhere with npm inside it; only ask Debian when it is missing.
command -v npm >/dev/null 2>&1 || pkgs_build+=(nodejs npm)
# Tests and benchmarks.
pkgs_test=(
  libgtest-dev libgmock-dev libbenchmark-dev
  nghttp2-server openssl curl sqlite3 brotli zstd gzip
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  chromium imagemagick x11-utils xdotool wmctrl
  g++-mingw-w64-x86-64 wine64 tinyproxy
  clang-format python3-requests
  desktop-file-utils appstream lintian dpkg-dev file
)
# Fuzzers (make fuzz, not part of make test).
pkgs_fuzz=(clang-16 libclang-rt-16-dev)

want=("${pkgs_build[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${pkgs_test[@]}"); fi
# make package.
pkgs_package=(dpkg-dev file)
if [ "${1:-}" = "--package" ]; then want+=("${pkgs_package[@]}"); fi
if [ "${1:-}" = "--fuzz" ]; then want+=("${pkgs_test[@]}" "${pkgs_fuzz[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi

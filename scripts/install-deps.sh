#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program, and any named as arguments.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  nginx-light squid openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libssl-dev zlib1g-dev nlohmann-json3-dev libxlsxwriter-dev libminizip-dev libexpat1-dev
  qt6-base-dev libgl-dev qt6-translations-l10n
  fonts-noto-cjk xvfb xauth dbus
  python3-openpyxl libreoffice-calc-nogui
)
# Extra packages a caller needs (e.g. the fuzz script: clang and its runtimes).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with apt-get)." >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

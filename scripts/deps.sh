#!/usr/bin/env bash
# Makes sure the Debian packages Varnel needs are installed.
#
#   scripts/deps.sh              what building and testing need
#   scripts/deps.sh bench        ... plus Google Benchmark and valgrind (callgrind counts instructions)
#   scripts/deps.sh display      ... plus a virtual X display (xvfb-run)
#   scripts/deps.sh fonts        ... plus fonts metrically equal to Times New Roman
#   scripts/deps.sh fuzz         ... plus clang and its libFuzzer and sanitizer runtimes
#   scripts/deps.sh package      ... plus the tools that check the installed tree and build the .deb
#   scripts/deps.sh python       ... plus pandas and xarray with netCDF4, which tests load the CSV
#                                tables and the netCDF files with as users do
#
# As root it installs what is missing (apt-get update once, then apt-get install -y
# --no-install-recommends: only what is named and what it depends on);
# otherwise it prints the exact command to run and exits non-zero.
# Nothing else is ever downloaded.
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev qt6-svg-dev libgtest-dev libssl-dev libnetcdf-dev libhdf5-dev zlib1g-dev libarchive-dev)
for extra in "$@"; do
  case "$extra" in
    bench) packages+=(libbenchmark-dev valgrind) ;;
    display) packages+=(xvfb xauth) ;;
    fonts) packages+=(fonts-liberation) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    package) packages+=(desktop-file-utils appstream dpkg-dev man-db) ;;
    python) packages+=(python3-pandas python3-xarray python3-netcdf4) ;;
    *) echo "deps.sh: unknown need '$extra' (expected bench, display, fonts, fuzz, package or python)" >&2; exit 64 ;;
  esac
done

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Varnel needs these Debian packages, and this system has no apt-get: ${missing[*]}" >&2
  exit 1
fi

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Varnel needs these Debian packages, which are not installed: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

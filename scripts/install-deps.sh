#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Halvern need, when any is missing.
set -euo pipefail
packages=(build-essential binutils cmake ninja-build pkg-config qt6-base-dev libgl-dev libpcap-dev zlib1g-dev libzstd-dev libjemalloc-dev
          libqt6svg6 libgtest-dev libgmock-dev libbenchmark-dev libc-ares-dev iproute2 libcap2-bin dnsmasq-base util-linux netbase
          clang libclang-rt-14-dev xdg-utils qt6-wayland tcpdump tshark desktop-file-utils dpkg-dev file debootstrap procps strace
          help2man scdoc lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing: ${missing[*]}" >&2
  $SUDO apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}" >&2
fi

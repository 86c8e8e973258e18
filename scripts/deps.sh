#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need; missing ones only.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-multimedia-dev qt6-svg-dev
  qt6-tools-dev-tools libqt6svg6 qt6-qpa-plugins qtkeychain-qt6-dev libqt6opengl6-dev
  libgl-dev
  nlohmann-json3-dev libfmt-dev libsodium-dev libssl-dev
  libboost-dev libboost-system-dev
  libsqlite3-dev libpq-dev postgresql
  libpwquality-dev cracklib-runtime
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core xvfb xauth openssl ca-certificates curl
  dpkg-dev lintian systemd
)

# Extra groups: "bench" brings the load-test tools, "fuzz" is covered by clang above.
for group in "$@"; do
  case "$group" in
    bench) PACKAGES+=(wrk nginx-light hyperfine time) ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

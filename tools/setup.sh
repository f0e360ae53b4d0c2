#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Quiet when everything is there; exits non-zero, naming what is missing, when it cannot
# install (not root and no sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libfftw3-dev libsndfile1-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  libglew-dev libpng-dev zlib1g-dev libcairo2-dev libfreetype-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri fonts-dejavu-core fonts-wine groff
  libx11-dev libxext-dev libjack-jackd2-dev jackd2
  lv2-dev liblilv-dev libsuil-dev lilv-utils sordi jalv xvfb x11-apps x11-utils xdotool
  dpf-source
  ardour libqt5x11extras5
  clang-14 libclang-rt-14-dev lld
  g++-aarch64-linux-gnu
)
# `setup.sh bench`: also the peer the benchmarks compare with; `setup.sh lint`: also the
# formatter and the linter of `make lint`.
case "${1:-}" in
  bench) packages+=(lsp-plugins-lv2) ;;
  lint) packages+=(clang-format clang-tidy) ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, only those missing.
# Idempotent and quiet when everything is present; runs `apt-get update` at most once.
set -euo pipefail

packages=(
    cmake ninja-build g++ make pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libasio-dev nlohmann-json3-dev libsqlite3-dev libfmt-dev libssl-dev
    libcurl4-openssl-dev libpugixml-dev
    libsdl2-dev libsdl2-ttf-dev libfreetype-dev fonts-dejavu-core xvfb xauth
    libopus-dev libenet-dev
    iproute2 nftables miniupnpd-nftables
    clang libclang-rt-14-dev
    python3-cryptography python3-cryptography-vectors openssl
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done

((${#missing[@]} == 0)) && exit 0

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

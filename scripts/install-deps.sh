#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
# Safe to run again; needs root (or sudo).
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

# The i386 build links the i386 Google Benchmark library; the i386
# development package depends on the i386 Boost headers.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    cmake make g++ g++-multilib clang clang-format libclang-rt-14-dev \
    libboost-dev googletest libgtest-dev libbenchmark-dev libbenchmark-dev:i386 \
    nlohmann-json3-dev libcli11-dev assimp-utils libassimp-dev libtinygltf-dev chromium \
    binutils file valgrind libc6-dbg:i386 python3 \
    python3-dev python3-numpy python3-pytest pybind11-dev \
    git dpkg-dev lintian man-db libboost-dev:i386 libassimp-dev:i386 >/dev/null

# three.js and playwright-core for the interop tests, at the versions
# interop/package-lock.json pins; only where Node is installed (the tests are left out otherwise).
interop="$(cd "$(dirname "$0")/../interop" && pwd)"
if command -v npm >/dev/null && [ -f "$interop/package-lock.json" ]; then
    npm_ci=(npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
    if [ -n "${SUDO_USER:-}" ]; then
        (cd "$interop" && sudo -u "$SUDO_USER" "${npm_ci[@]}")
    else
        (cd "$interop" && "${npm_ci[@]}")
    fi
fi

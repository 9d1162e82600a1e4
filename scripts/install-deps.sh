#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
# Safe to run again; needs root (or sudo).
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

# The i386 build links the i386 Google Benchmark library.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    cmake make g++ g++-multilib clang libclang-rt-14-dev \
    libboost-dev googletest libgtest-dev libbenchmark-dev libbenchmark-dev:i386 \
    nlohmann-json3-dev libcli11-dev \
    binutils file >/dev/null

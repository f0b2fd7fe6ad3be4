#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing is installed.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev qt6-serialport-dev
    libqcustomplot-dev libqcustomplot2.1-qt6
    libbenchmark-dev python3 ccache
    socat
    # the sweep's click test: an X server, a window manager, XTEST clicks, and Qt's X11 platform
    xvfb openbox xdotool qt6-qpa-plugins
    # the forms are laid out for Arial: fontconfig maps it to Liberation Sans, which has its
    # metrics; without it a minimal system falls back to the wider DejaVu Sans and captions clip
    fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

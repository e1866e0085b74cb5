#!/bin/sh
# Installs every Debian package the build and the tests need.
set -e
PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
 libopenmpt-dev libplist-dev qt6-image-formats-plugins libcurl4-openssl-dev dbus libminizip-dev lhasa qt6-base-dev qt6-wayland libsdl2-dev libasound2-dev libpulse-dev libxmp-dev libmikmod-dev
 shared-mime-info desktop-file-utils xdg-utils xvfb xauth libxcb1-dev openbox xdotool pulseaudio
 gcc-m68k-linux-gnu binutils-m68k-linux-gnu
 clang libclang-rt-14-dev lld"
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $PACKAGES

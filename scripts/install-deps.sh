#!/usr/bin/env bash
# Installs every package Kestrova needs to build, run and test on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  cmake ninja-build g++ pkg-config git ca-certificates clang-format \
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev \
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts \
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs \
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtmultimedia \
  gstreamer1.0-plugins-good \
  qml6-module-qtquick-shapes qml6-module-qtqml-models \
  qml6-module-qt-labs-folderlistmodel \
  libqt6svg6 qt6-qpa-plugins qt6-gtk-platformtheme libgl1-mesa-dri xvfb xauth xdotool \
  libzxing-dev libboost-dev libboost-system-dev libsqlite3-dev libsodium-dev libssl-dev libicu-dev \
  libpq-dev postgresql \
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
  fonts-material-design-icons-iconfont fonts-noto-core fonts-noto-color-emoji barcode imagemagick \
  redis-server \
  help2man lintian dpkg-dev file \
  clang-14 libfuzzer-14-dev python3 \
  mold ccache

#!/bin/sh
# Installs the Debian/Ubuntu packages that building, running and testing Quorvel need.
# Only missing packages are installed; with no argument the build and run set,
# with "test" also what the test suite uses (X server, Wayland compositor, clicker,
# screenshots, fuzzer, desktop-entry and man-page checks, the .deb tools and lintian, ser2net as
# the network robots' bridge, tc to make a bridge go dead, Mosquitto and its clients
# as the room's broker, the accessibility bus and its Python client).
set -eu

packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev
          qt6-websockets-dev libqrencode-dev libmosquitto-dev libssl-dev
          libgl-dev libxcb1-dev libudev-dev libsdl2-dev libfontconfig-dev fonts-noto-cjk fonttools
          qt6-wayland"
if [ "${1:-}" = test ]; then
  packages="$packages xvfb xdotool x11-utils imagemagick clang libclang-rt-14-dev weston
            libxcb-damage0-dev
            desktop-file-utils appstream man-db dpkg-dev file lintian ser2net iproute2 chromium nodejs
            mosquitto mosquitto-clients openssl
            python3-pyatspi at-spi2-core dbus dbus-daemon"
    # A node from elsewhere (NodeSource) brings its own npm, which Debian's would clash with.
    command -v npm >/dev/null 2>&1 || packages="$packages npm"
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing

#!/bin/sh
# Installs the Debian 12 packages needed to build, test and benchmark Brindle.
# Idempotent: packages already present are left alone.
set -eu
PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev \
libgl1-mesa-dev libpcap-dev libndpi-dev libndpi-bin libgtest-dev libgmock-dev clang libclang-rt-14-dev \
tcpdump tshark nftables iputils-ping openssh-client openssh-server iproute2 libcap2-bin xdg-utils time bc dpkg-dev \
appstream bash-completion mandoc man-db groff-base"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends $missing

#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the program need,
# and only those that are missing. Quiet when everything is already there.
set -e

PACKAGES="build-essential cmake ninja-build pkg-config \
qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-image-formats-plugins libgl-dev \
libzip-dev zlib1g-dev \
libgtest-dev libgmock-dev libbenchmark-dev \
fonts-dejavu-core xvfb xauth openssl"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null

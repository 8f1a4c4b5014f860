#!/usr/bin/env bash
# Installs the Debian packages the program needs.
#   install-deps.sh run    what building and running the program needs
#   install-deps.sh test   that, and what the tests, the package check, the
#                          benchmarks and the fuzzers need
# Runs apt-get only when something is missing; needs root for that.
set -euo pipefail

run=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev libglib2.0-dev-bin libfontconfig-dev libcurl4-openssl-dev libpsl-dev publicsuffix libicu-dev
  librsvg2-bin nlohmann-json3-dev libsqlite3-dev libxlsxwriter-dev
  fonts-noto-cjk fontconfig glib-networking
  gettext po4a appstream wx3.2-i18n
)
test=(
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev
  xvfb openbox xdotool x11-utils imagemagick
  dbus dbus-x11 dbus-daemon at-spi2-core python3-pyatspi python3-dbus python3-gi
  iproute2 util-linux perl curl gdb tzdata
  dpkg-dev lintian desktop-file-utils appstream man-db systemd
  clang libclang-rt-14-dev
  sqlite3 tinyproxy gsettings-desktop-schemas faketime python3-openpyxl locales
)

case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them) and try again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what a fresh Debian 12 or 13 machine lacks to build and run the program (and, with
# --test, to run the test suite; with --windows, to build the Windows program). Only missing
# packages are fetched.
set -euo pipefail
case $# in
0) ;;
1) [[ $1 == --test || $1 == --windows ]] ||
    { echo "usage: install-deps.sh [--test | --windows]" >&2; exit 64; } ;;
*) echo "usage: install-deps.sh [--test | --windows]" >&2; exit 64 ;;
esac

packages=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
    fonts-dejavu-core fonts-liberation2)
if [[ "${1:-}" == "--test" ]]; then
    # A real X server with a window manager for the start under X, clang for the sanitizers
    # and the fuzzer (llvm: the symbolizer that names a report's functions, which the leak
    # suppressions match), mingw-w64 and wine64 to build the Windows port and run it, NSIS and
    # unzip to make and look into the Windows package, dpkg-dev for the Debian package, the
    # accessibility bus and its Python bindings (with a session bus) to read the window, socat
    # for the null-modem pair users try the port with, xxd to read the bytes a test sent,
    # clang-format for the formatting check, and the packagers' checkers of the desktop entry,
    # the software centres' metainfo (appstream), the MIME type, the manual pages and the
    # package itself (lintian; file for dpkg-shlibdeps), weston with Qt's Wayland plugin for
    # the window on native Wayland, and Qt SerialPort for the benchmark that compares our port
    # with it.
    packages+=(qt6-serialport-dev xvfb xauth x11-utils xdotool openbox wmctrl imagemagick clang
        clang-tidy clang-format libclang-rt-dev at-spi2-core python3-pyatspi dbus-daemon dbus-bin
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis unzip dpkg-dev file
        lintian desktop-file-utils appstream libxml2-utils shared-mime-info groff-base socat xxd
        llvm weston qt6-wayland)
fi

if [[ "${1:-}" == "--windows" ]]; then
    # The Windows build from Debian's sources (scripts/build-windows.sh): mingw-w64, the host's
    # Qt tools of the same version (moc, rcc, uic) and its CMake files, dpkg-dev to unpack the
    # source package, NSIS for the installer; and wine64 with a real X server, a window
    # manager, xdotool, ImageMagick and xclip to try the window (tests/win/window_wine.sh);
    # wine's own fonts, among them the window's Fixedsys and MS Sans Serif.
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
        dpkg-dev perl nsis unzip wine64 fonts-wine xvfb xauth x11-utils xdotool openbox wmctrl
        imagemagick xclip)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Needs root to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"

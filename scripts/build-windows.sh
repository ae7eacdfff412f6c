#!/usr/bin/env bash
# Builds the whole program for Windows from Debian's packages alone:
#   1. Qt 6.8 LTS (qtbase: Core, Gui, Widgets, the Windows platform plugin, the modern Windows
#      styles), cross-compiled with mingw-w64 from Debian's source package qt6-base into a
#      cache folder outside the checkout (CHEK_WINDOWS_CACHE, default
#      ~/.cache/chekprint-windows). Only the first run builds it (8 minutes on 6 cores, see
#      docs/windows.md); later runs reuse it. A cross-build of Qt needs the host's Qt tools of
#      the same version, which Debian 13 has: on another release the script says so and stops
#      (`./test.sh windows` then builds in a Debian 13 root).
#   2. The program with the preset windows-mingw-cross against that Qt (build-windows/).
#   3. The NSIS installer and the ZIP (build-windows/chekprint-VERSION-win64.exe, .zip).
# Prints the folder of the cached Qt on its last line.
#   --unpack ARCHIVE|FOLDER  only put a Qt built ahead by this script (a .tar.xz of its
#               qt-VERSION folder, stamp included; in a folder, the one named
#               qt-VERSION-mingw-w64.tar.xz) into the cache, where the cache has no Qt of these
#               options yet; an archive of other options is refused
#   --qt-folder print the folder of the cached Qt (there or not), and nothing else
#   --host-can  status 0 where this machine's archive has the host's Qt tools of that version,
#               else 1 with the reason
# Qt SerialPort is not needed: on Windows the program asks the device manager for the ports.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: build-windows.sh [--unpack ARCHIVE|FOLDER | --qt-folder | --host-can]" >&2
    exit 64
}
mode=build unpack=
case $# in
0) ;;
1) case $1 in
    --qt-folder) mode=qt-folder ;;
    --host-can) mode=host-can ;;
    *) usage ;;
    esac ;;
2) [[ $1 == --unpack ]] || usage
    mode=unpack unpack=$2 ;;
*) usage ;;
esac

cache=${CHEK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/chekprint-windows}
qt_version=6.8.2
qt=$cache/qt-$qt_version
# Qt as the program needs it, and no more: no network, SQL, D-Bus, printing, XML, tests or
# examples, and no OpenGL (INPUT_opengl=no is configure's -no-opengl; FEATURE_opengl=OFF
# alone leaves the platform plugin's dynamic OpenGL on, which then does not compile). No
# tablets: Debian's source package has removed the Wintab headers (their licence), and so no
# bill of materials, which names them. The fonts are Windows' own, through DirectWrite (with
# Direct2D, which Qt 6.8's DirectWrite font database needs to compile): no FreeType.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF
    -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF -DQT_GENERATE_SBOM=OFF -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_pkg_config=OFF
)
stamp=$qt/.built-with
wanted="qt6-base $qt_version: ${qt_options[*]}"

# The host's Qt tools of the same version (qt6-base-dev-tools), found by its CMake files in the
# architecture's library folder.
host_qt_cmake_dir() {
    CHEK_HOST_QT_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
    export CHEK_HOST_QT_CMAKE_DIR
}

# The host's Qt tools of that version, as this machine's archive offers them (installed or not).
host_can() {
    local offered
    offered=$(apt-cache policy qt6-base-dev-tools 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    if [[ $offered != "$qt_version"+* ]]; then
        echo "build-windows: Qt $qt_version for Windows is built with the host's Qt tools of the" \
            "same version, and this machine's archive has qt6-base-dev-tools ${offered:-none}" \
            "(Debian 13 has $qt_version: \`./test.sh windows\` builds there, in a Debian 13 root)" >&2
        return 1
    fi
}

case $mode in
qt-folder)
    echo "$qt"
    exit 0 ;;
host-can)
    host_can
    exit 0 ;;
unpack)
    [[ -d $unpack ]] && unpack=$unpack/qt-$qt_version-mingw-w64.tar.xz
    [[ -f $unpack ]] || { echo "build-windows: no $unpack" >&2; exit 1; }
    if [[ $(cat "$stamp" 2>/dev/null) == "$wanted" ]]; then
        echo "Qt for Windows already in $qt"
        exit 0
    fi
    mkdir -p "$cache"
    rm -rf "$cache/unpack" && mkdir "$cache/unpack"
    tar -xJf "$unpack" -C "$cache/unpack"
    if [[ $(cat "$cache/unpack/qt-$qt_version/.built-with" 2>/dev/null) != "$wanted" ]]; then
        rm -rf "$cache/unpack"
        echo "build-windows: $unpack holds no Qt $qt_version built with this script's options" >&2
        exit 1
    fi
    rm -rf "$qt" && mv "$cache/unpack/qt-$qt_version" "$qt" && rm -rf "$cache/unpack"
    echo "Qt for Windows unpacked into $qt"
    exit 0 ;;
esac
host_can || exit 1

if [[ $(cat "$stamp" 2>/dev/null) != "$wanted" ]]; then
    scripts/install-deps.sh --windows
    host_qt_cmake_dir

    src=$cache/src
    mkdir -p "$src"
    shopt -s nullglob
    dscs=("$src"/qt6-base_"$qt_version"+dfsg-*.dsc)
    if [[ ${#dscs[@]} -eq 0 ]]; then
        # apt-get source needs the archive's source lists: the same archive and release as the
        # machine's own packages, so the machine's own entry for them (apt names its file and
        # its place there: a deb822 stanza or a one-line entry) is written again for sources,
        # with its components and its key, for as long as the download takes.
        if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
            [[ $(id -u) -eq 0 ]] || sudo=sudo
            codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
            archive=$(scripts/debian-archive.sh)
            entry=$(apt-get indextargets --format '$(SOURCESENTRY)' "Release: $codename" \
                "Repo-URI: $archive/" "Created-By: Packages" 2>/dev/null | head -n 1)
            [[ -n $entry ]] || {
                echo "build-windows: apt has no entry for $archive $codename (apt-get update?)" >&2
                exit 1
            }
            file=${entry%:*} place=${entry##*:}
            deb_src=/etc/apt/sources.list.d/chekprint-deb-src.sources
            [[ $file == *.sources ]] || deb_src=/etc/apt/sources.list.d/chekprint-deb-src.list
            # shellcheck disable=SC2064 # the file and the command as they are now
            trap "${sudo:-} rm -f $deb_src; ${sudo:-} apt-get update -qq" EXIT
            if [[ $file == *.sources ]]; then
                awk -v n="$place" -v release="$codename" '
                    BEGIN { RS = ""; FS = "\n" }
                    NR == n { for (i = 1; i <= NF; i++) {
                        if ($i ~ /^Types:/) $i = "Types: deb-src"
                        else if ($i ~ /^Suites:/) $i = "Suites: " release
                        print $i } }' "$file" |
                    ${sudo:-} tee "$deb_src" >/dev/null
            else
                sed -n "${place}s/^deb\([[:space:]]\)/deb-src\1/p" "$file" |
                    ${sudo:-} tee "$deb_src" >/dev/null
            fi
            ${sudo:-} apt-get update -qq
        fi
        (cd "$src" && apt-get source --download-only -qq qt6-base)
        dscs=("$src"/qt6-base_"$qt_version"+dfsg-*.dsc)
    fi
    shopt -u nullglob
    [[ ${#dscs[@]} -gt 0 ]] || { echo "build-windows: Debian's archive gave no qt6-base $qt_version" >&2; exit 1; }
    dsc=${dscs[-1]}
    # Debian's patches (its security fixes among them) are applied.
    rm -rf "$src/qtbase"
    dpkg-source -x "$dsc" "$src/qtbase" >/dev/null

    # The toolchain is copied, so that the cache does not depend on where the checkout is.
    mkdir -p "$cache/toolchain"
    cp cmake/mingw-w64-x86_64.cmake "$cache/toolchain/"
    rm -rf "$cache/qtbase-build" "$qt"
    cmake -S "$src/qtbase" -B "$cache/qtbase-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cache/toolchain/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$qt" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="$CHEK_HOST_QT_CMAKE_DIR" "${qt_options[@]}" \
        >"$cache/qtbase-configure.log" 2>&1 ||
        { tail -n 30 "$cache/qtbase-configure.log" >&2; exit 1; }
    cmake --build "$cache/qtbase-build"
    cmake --install "$cache/qtbase-build" >/dev/null
    # Qt's Russian texts: Debian's qtbase_ru.qm of the same version (a .qm is the same on
    # every system), as windeployqt would take it from Qt's translations.
    mkdir -p "$qt/translations"
    cp /usr/share/qt6/translations/qtbase_ru.qm "$qt/translations/"
    rm -rf "$cache/qtbase-build" "$src/qtbase"
    echo "$wanted" >"$stamp"
fi

scripts/install-deps.sh --windows
host_qt_cmake_dir
export CHEK_WINDOWS_QT=$qt
# The icon's pixmaps, drawn by a tool of a native build (a cross build cannot run its own).
cmake -S . -B build-icons -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHEK_BUILD_TESTS=OFF >/dev/null
cmake --build build-icons --target icons >/dev/null
export CHEK_ICONS_DIR=$PWD/build-icons/app/icons
cmake --preset windows-mingw-cross >/dev/null
cmake --build --preset windows-mingw-cross
(cd build-windows && cpack -G "NSIS;ZIP" >cpack.log 2>&1) || { tail -n 20 build-windows/cpack.log >&2; exit 1; }
ls build-windows/chekprint-*-win64.exe build-windows/chekprint-*-win64.zip
echo "$qt"

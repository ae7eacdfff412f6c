#!/usr/bin/env bash
# Builds the whole program for Windows on Debian 12, from Debian's packages alone:
#   1. Qt 6.4.2 (qtbase: Core, Gui, Widgets, the Windows platform plugin and styles),
#      cross-compiled with mingw-w64 from Debian's source package qt6-base into a cache
#      folder outside the checkout (CHEK_WINDOWS_CACHE, default ~/.cache/chekprint-windows).
#      Only the first run builds it (44 minutes on 2 cores from an empty cache, as measured;
#      see docs/windows.md); later runs reuse it.
#   2. The program with the preset windows-mingw-cross against that Qt (build-windows/).
#   3. The NSIS installer and the ZIP (build-windows/chekprint-VERSION-win64.exe, .zip).
# Prints the folder of the cached Qt on its last line.
#   --if-built  skip 1: status 77 with "SKIP: ..." where Qt has not been built yet (the suite's
#               wine test, which must not start a 44-minute build)
#   --unpack ARCHIVE  only put a Qt built ahead by this script (a .tar.xz of its qt-VERSION
#               folder, stamp included) into the cache, where the cache has no Qt of these
#               options yet; an archive of other options is refused
# Qt SerialPort is not needed: on Windows the program asks the device manager for the ports.
set -euo pipefail
cd "$(dirname "$0")/.."

if_built=false unpack=
case ${1:-} in
--if-built) if_built=true ;;
--unpack) unpack=${2:?build-windows: --unpack needs an archive} ;;
esac

cache=${CHEK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/chekprint-windows}
qt_version=6.4.2
qt=$cache/qt-$qt_version
# Qt as the program needs it, and no more: no network, SQL, D-Bus, printing, XML, tests or
# examples, and no OpenGL (INPUT_opengl=no is configure's -no-opengl; FEATURE_opengl=OFF
# alone leaves the platform plugin's dynamic OpenGL on, which then does not compile). No
# tablets: Debian's source package has removed the Wintab headers (their licence). The fonts
# are Windows' own, through GDI: no FreeType, and no DirectWrite 3 font database, which Qt
# 6.4 builds only with the Direct2D plugin although the platform plugin calls it.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF
    -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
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

if [[ -n $unpack ]]; then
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
    exit 0
fi

if [[ $(cat "$stamp" 2>/dev/null) != "$wanted" ]]; then
    if $if_built; then
        echo "SKIP: no Qt for Windows in $qt yet: ./test.sh windows builds it (once, 44 min)"
        exit 77
    fi
    scripts/install-deps.sh --windows
    host_qt_cmake_dir

    src=$cache/src
    mkdir -p "$src"
    if ! ls "$src"/qt6-base_"$qt_version"+dfsg-*.dsc >/dev/null 2>&1; then
        # apt-get source needs the archive's source lists: the same archive and release as the
        # machine's own packages, so the machine's own entry for them (apt names its file and
        # its place there: a deb822 stanza or a one-line entry) is written again for sources,
        # with its components and its key.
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
            if [[ $file == *.sources ]]; then
                awk -v n="$place" -v release="$codename" '
                    BEGIN { RS = ""; FS = "\n" }
                    NR == n { for (i = 1; i <= NF; i++) {
                        if ($i ~ /^Types:/) $i = "Types: deb-src"
                        else if ($i ~ /^Suites:/) $i = "Suites: " release
                        print $i } }' "$file" |
                    ${sudo:-} tee /etc/apt/sources.list.d/chekprint-deb-src.sources >/dev/null
            else
                sed -n "${place}s/^deb\([[:space:]]\)/deb-src\1/p" "$file" |
                    ${sudo:-} tee /etc/apt/sources.list.d/chekprint-deb-src.list >/dev/null
            fi
            ${sudo:-} apt-get update -qq
        fi
        (cd "$src" && apt-get source --download-only -qq qt6-base)
    fi
    dsc=$(ls "$src"/qt6-base_"$qt_version"+dfsg-*.dsc | tail -n 1)
    [[ -f $dsc ]] || { echo "build-windows: Debian's archive has no qt6-base $qt_version" >&2; exit 1; }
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

if ! $if_built; then
    scripts/install-deps.sh --windows
fi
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

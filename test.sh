#!/usr/bin/env bash
# Installs what is missing, then checks the whole program. With no argument every step runs,
# in this order; any step can be run alone or with others, e.g. `./test.sh asan`:
#   format   clang-format over every source
#   ci       the suite as shipped (g++, warnings as errors), preset ci
#   release  a packager's Release build and the Debian package made from it
#   asan     the suite under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzz
#            target (clang), preset asan
#   tidy     clang-tidy over the program's sources (needs the ci build's compile commands)
# and, only when named, since its first run builds Qt for Windows (8 minutes on 6 cores, or a
# moment with a Qt built ahead: scripts/build-windows.sh --unpack ARCHIVE):
#   windows  the whole program for Windows (scripts/build-windows.sh), then the wine tests of
#            the suite with it: the window, the console, the installer; on a machine whose
#            Qt tools are not those of the Qt for Windows (Debian 12), in the Debian 13 root
# and, only when named, since it runs the whole test command again elsewhere:
#   debian13 the test command in a fresh minimal Debian 13 root kept between runs
#            (scripts/debian13.sh)
# The builds are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"

all=(format ci release asan tidy)
steps=("$@")
[[ ${#steps[@]} -eq 0 ]] && steps=("${all[@]}")
named=(windows debian13)
host_steps=false
for s in "${steps[@]}"; do
    [[ " ${all[*]} ${named[*]} " == *" $s "* ]] ||
        { echo "test.sh: no step '$s' (steps: ${all[*]} ${named[*]})" >&2; exit 64; }
    [[ $s == debian13 ]] || host_steps=true
done

# The Debian 13 root installs its own; the machine needs none of it for that step.
if $host_steps; then
    scripts/install-deps.sh --test
fi

# clang-format 14 (Debian 12) and 19 (Debian 13) give the sources one verdict. They format
# three shapes differently, which the sources therefore do not have:
#   - a lambda before a call's last argument (14 breaks before the first): name it first;
#   - `struct stat st {};` (14 keeps a space before the braces): `struct stat st = {};`;
#   - a short function defined in a class after a preprocessor line in that class (14 does not
#     put it on one line): define it after the class, or give its body a comment.
format_versions=(14 19)
step_format() {
    local log version
    command -v clang-format >/dev/null ||
        { echo "format: no clang-format (scripts/install-deps.sh --test installs it)" >&2; return 1; }
    version=$(clang-format --version | sed -nE 's/.*version ([0-9]+).*/\1/p')
    local known="clang-format ${format_versions[0]} and ${format_versions[1]}" third=''
    [[ " ${format_versions[*]} " == *" $version "* ]] ||
        third="clang-format ${version:-of unknown version} is not one this check is made for ($known, which agree)"
    log=$(mktemp)
    mapfile -t formatted < <(git ls-files '*.cpp' '*.h')
    if ! clang-format --dry-run --Werror "${formatted[@]}" 2>"$log"; then
        head -n 40 "$log" >&2
        rm -f "$log"
        echo "clang-format $version: the files above are not formatted (clang-format -i FILE)" >&2
        if [[ -n $third ]]; then
            echo "$third: its verdict may be its own" >&2
        else
            echo "(the shapes on which $known differ: see the note above step_format in test.sh)" >&2
        fi
        return 1
    fi
    rm -f "$log"
    echo "formatting: clean (clang-format $version)"
    [[ -z $third ]] || echo "format: $third"
}

# ctest's own closing line of each run: "N% tests passed, F tests failed out of T".
totals=()
# The tests ctest skipped in a log of its run, by name: its result lines "***Skipped".
skipped_in() { # log
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*\*\*\*Skipped.*/\1/p' "$1"
}
# With the packages of scripts/install-deps.sh --test every test has what it needs, so a skip
# is a failure; but the window under wine, which needs a Qt for Windows that this machine's Qt
# tools can build for (./test.sh windows runs it where they can).
may_skip=(window_wine)
run_suite() { # preset
    local log="build-$1/ctest.log" status=0 test
    ctest --preset "$1" 2>&1 | tee "$log" || status=$?
    totals+=("$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)")
    for test in $(skipped_in "$log"); do
        if [[ " ${may_skip[*]} " != *" $test "* ]]; then
            echo "$1: $test was skipped (above), though the test command installs what it needs" >&2
            status=1
        fi
    done
    return "$status"
}

step_ci() {
    cmake --preset ci >/dev/null
    cmake --build --preset ci
    run_suite ci
}

package_fails() { # reason
    echo "Debian package: $1" >&2
    return 1
}

step_release() {
    cmake --preset release >/dev/null
    cmake --build --preset release
    local log=build-release/cpack.log
    if ! (cd build-release && cpack -G DEB) >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        package_fails "cpack failed (whole log: $log)"
    fi
    local debs=(build-release/chekprint_*_*.deb)
    [[ -f ${debs[0]} ]] || package_fails "cpack made no chekprint_*.deb in build-release/"
    local deb=${debs[-1]} info contents
    info=$(dpkg-deb -I "$deb") contents=$(dpkg-deb -c "$deb")
    grep -q 'Depends:.*libqt6widgets6' <<<"$info" ||
        package_fails "$deb does not depend on libqt6widgets6 (dpkg-shlibdeps found no Qt)"
    local arch
    arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    for f in usr/bin/chekprint "usr/lib/$arch/chekprint/chekprint-window.so" \
        usr/bin/chekprint-virtual-printer usr/share/applications/chekprint.desktop \
        usr/share/icons/hicolor/scalable/apps/chekprint.svg \
        usr/share/mime/packages/chekprint.xml usr/share/man/man1/chekprint.1.gz \
        usr/share/man/man1/chekprint-virtual-printer.1.gz usr/share/doc/chekprint/copyright \
        usr/share/doc/chekprint/changelog.gz usr/share/icons/hicolor/48x48/apps/chekprint.png \
        usr/share/metainfo/invalid.packages.chekprint.metainfo.xml; do
        grep -q " ./$f\$" <<<"$contents" || package_fails "$deb lacks /$f"
    done
    # What software centres read of it, as their own checkers read it. Any error or warning
    # fails, but AppStream 1.0's want of a homepage: the project has none to name.
    local tree found
    tree=$(mktemp -d)
    dpkg-deb -x "$deb" "$tree"
    appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml \
        >"$log.appstream" 2>&1 || true
    desktop-file-validate "$tree/usr/share/applications/chekprint.desktop" \
        >"$log.desktop" 2>&1 || echo "E: desktop-file-validate failed" >>"$log.desktop"
    rm -rf "$tree"
    found=$({ grep -E '^[EW]:' "$log.appstream" | grep -v 'url-homepage-missing'
        grep -E 'error|warning|^E:' "$log.desktop"; } || true)
    if [[ -n $found ]] || ! grep -qE 'Validation (was successful|failed)' "$log.appstream"; then
        cat "$log.appstream" "$log.desktop" >&2
        package_fails "the package's metainfo or desktop entry is not valid (above)"
    fi
    # The README tells where the window's library is installed: where the package puts it.
    local window
    window=$(sed -n 's|.* \./\(.*/\)chekprint-window\.so$|/\1|p' <<<"$contents")
    window=${window/\/$arch\//\/<arch>\/}
    tr '\n' ' ' <README.md | grep -qF "\`$window\` from the Debian package" ||
        package_fails "README.md does not say that the package puts the window's library in $window"
    # As Debian's own packages are held to it: any error or warning fails. Lintian 2.120 and
    # later (Debian 13) run appstreamcli on the metainfo themselves and fail on the one warning
    # the check below lets pass, the missing homepage: the check below stands for theirs.
    local skip=()
    if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
        skip=(--suppress-tags appstream-metadata-validation-failed)
    fi
    if ! lintian --fail-on error,warning --tag-display-limit 0 "${skip[@]}" "$deb" \
        >"$log.lintian" 2>&1; then
        cat "$log.lintian" >&2
        package_fails "lintian finds the faults above in $deb"
    fi
    echo "package: $deb (lintian, appstreamcli and desktop-file-validate: clean)"
}

step_asan() {
    cmake --preset asan >/dev/null
    cmake --build --preset asan
    run_suite asan
}

# clang-tidy over the files of one compile database, each file on its own, as many at once as
# the machine has cores; its findings, if any, printed, and then the step fails.
tidy_files() { # database extra-arguments... -- files...
    local db=$1 extra=()
    shift
    while [[ $1 != -- ]]; do extra+=("$1"); shift; done
    shift
    local logs=$db/clang-tidy
    rm -rf "$logs" && mkdir -p "$logs"
    # The database as clang reads it: without the GCC options it does not know.
    sed 's/ -fno-keep-inline-dllexport//g' "$db/compile_commands.json" >"$logs/compile_commands.json"
    db=$logs
    # Only what this build compiles (a benchmark whose library is missing is not built).
    local file built=()
    for file in "$@"; do
        grep -qF "\"file\": \"$PWD/$file\"" "$db/compile_commands.json" && built+=("$file")
    done
    set -- "${built[@]}"
    printf '%s\0' "$@" | xargs -0 -P "$(nproc)" -I{} sh -c \
        'db=$1; shift; clang-tidy -p "$db" --quiet "$@" >"$0/$(echo "{}" | tr / _).log" 2>&1 ||
            echo "{}" >>"$0/failed"' "$logs" "$db" "${extra[@]}" {}
    [[ -f $logs/failed ]] || return 0
    while read -r f; do grep -v 'warnings generated' "$logs/$(echo "$f" | tr / _).log"; done <"$logs/failed"
    return 1
}

step_tidy() {
    [[ -f build-ci/compile_commands.json ]] || { cmake --preset ci >/dev/null; }
    # The sources' generated parts (moc) must exist for the headers clang-tidy reads.
    cmake --build --preset ci >/dev/null
    local status=0 sources db
    mapfile -t sources < <(git ls-files 'app/*.cpp' 'cli/*.cpp' 'services/*.cpp' \
        'sample/*.cpp' 'print/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'bench/*.cpp' |
        grep -v -e '_win\.cpp$' -e '^tests/win/')
    tidy_files build-ci -- "${sources[@]}" || status=1
    # The Windows files as the mingw-w64 builds compile them (the parts without Qt, and the
    # program where Qt for Windows is built), read for that target with mingw-w64's C++ library.
    local target=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++) dir
    while read -r dir; do
        case $dir in */c++ | */c++/* | */mingw32/include) target+=(--extra-arg=-isystem"$dir") ;; esac
    done < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
        sed -n '/#include <...> search starts here:/,/End of search list/s/^ //p')
    for db in build-ci/tests/win build-ci/tests/windows-program; do
        [[ -f $db/compile_commands.json ]] || continue
        mapfile -t sources < <(sed -n 's#^ *"file": "'"$PWD"'/\(.*_win\.cpp\|tests/win/.*\.cpp\)",\?$#\1#p' \
            "$db/compile_commands.json" | sort -u)
        [[ ${#sources[@]} -gt 0 ]] && { tidy_files "$db" "${target[@]}" -- "${sources[@]}" || status=1; }
        echo "clang-tidy for Windows ($db): ${sources[*]}"
    done
    if [[ $status -ne 0 ]]; then
        echo "clang-tidy: findings above" >&2
        return 1
    fi
    echo "clang-tidy: clean"
}

# The test command with the steps given, in the Debian 13 root (scripts/debian13.sh), its runs
# of the suite counted in the closing line with this machine's.
in_debian13() { # steps...
    local log status=0
    log=$(mktemp)
    scripts/debian13.sh "$@" 2>&1 | tee "$log" || status=$?
    mapfile -t -O "${#totals[@]}" totals < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log")
    rm -f "$log"
    return "$status"
}

step_windows() {
    # Qt for Windows is cross-built with the host's Qt tools of its version: where this
    # machine's are another's, the step runs in the Debian 13 root, whose tools match.
    if ! scripts/build-windows.sh --host-can 2>/dev/null; then
        echo "windows: this machine's Qt tools are not those of the Qt for Windows; in Debian 13:"
        in_debian13 windows
        return
    fi
    scripts/build-windows.sh
    # Configured again, the suite finds the cached Qt and builds the Windows program with the rest.
    cmake --preset ci >/dev/null
    cmake --build --preset ci
    local log=build-ci/ctest-windows.log status=0
    ctest --preset ci -R '^(window_wine|serialport_wine|windows_installer)$' 2>&1 | tee "$log" ||
        status=$?
    totals+=("$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)")
    # Here a skip is a failure: this step is asked for to see the program run.
    if [[ -n $(skipped_in "$log") ]]; then
        echo "windows: skipped (above): $(skipped_in "$log" | tr '\n' ' ')" >&2
        return 1
    fi
    return "$status"
}

step_debian13() {
    in_debian13
}

# The runs of the suite in one closing line, from ctest's own counts, however the command
# ends; and the step that failed, if one did.
step=
closing() {
    local status=$?
    if [[ ${#totals[@]} -gt 0 ]]; then
        printf '%s\n' "${totals[@]}" | awk '
            { for (i = 1; i <= NF; i++) { if ($i == "failed") f += $(i - 2); if ($i == "of") t += $(i + 1) } }
            END { printf "tests: %d passed, %d failed\n", t - f, f }'
    fi
    if [[ $status -ne 0 && -n $step ]]; then
        echo "test.sh: the step '$step' failed (status $status); the steps after it did not run" >&2
    fi
}
trap closing EXIT
for step in "${steps[@]}"; do
    echo "== $step"
    "step_$step"
done
step=

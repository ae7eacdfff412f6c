#!/usr/bin/env bash
# Installs what is missing, then checks the whole program: formatting; the suite as shipped
# (g++, warnings as errors); a packager's Release build and the Debian package made from it;
# the suite again under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzz target
# (clang); clang-tidy over the program's sources. The builds are the presets of
# CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test

echo "== formatting"
mapfile -t formatted < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${formatted[@]}" 2>build-format.log; then
    head -n 40 build-format.log >&2
    echo "clang-format: the files above are not formatted (clang-format -i FILE)" >&2
    exit 1
fi
rm -f build-format.log

# ctest's own closing line of each run: "N% tests passed, F tests failed out of T".
totals=()
run_suite() { # preset
    local log="build-$1/ctest.log" status=0
    ctest --preset "$1" 2>&1 | tee "$log" || status=$?
    totals+=("$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)")
    return "$status"
}

echo "== build and test"
cmake --preset ci >/dev/null
cmake --build --preset ci
run_suite ci

echo "== Release build with plain options, and the Debian package from it"
cmake --preset release >/dev/null
cmake --build --preset release
(cd build-release && cpack -G DEB >/dev/null 2>&1)
deb=$(ls build-release/chekprint_*_*.deb)
info=$(dpkg-deb -I "$deb") contents=$(dpkg-deb -c "$deb")
grep -q 'Depends:.*libqt6widgets6' <<<"$info" || { echo "package lacks Qt" >&2; exit 1; }
for f in usr/bin/chekprint usr/bin/chekprint-virtual-printer \
    usr/share/applications/chekprint.desktop usr/share/icons/hicolor/scalable/apps/chekprint.svg \
    usr/share/mime/packages/chekprint.xml usr/share/man/man1/chekprint.1.gz \
    usr/share/man/man1/chekprint-virtual-printer.1.gz; do
    grep -q " ./$f\$" <<<"$contents" || { echo "package lacks $f" >&2; exit 1; }
done
echo "package: $deb"

echo "== build and test under the sanitizers, with the fuzzer"
cmake --preset asan >/dev/null
cmake --build --preset asan
run_suite asan

echo "== clang-tidy"
mapfile -t sources < <(git ls-files 'app/*.cpp' 'sample/*.cpp' 'print/*.cpp' 'tools/*.cpp' |
    grep -v '_win\.cpp$')
if ! clang-tidy -p build-ci --quiet "${sources[@]}" >build-ci/clang-tidy.log 2>&1; then
    grep -v 'warnings generated' build-ci/clang-tidy.log
    echo "clang-tidy: findings above" >&2
    exit 1
fi
echo "clang-tidy: clean"

# Both runs of the suite in one closing line, from ctest's own counts.
printf '%s\n' "${totals[@]}" | awk '
    { for (i = 1; i <= NF; i++) { if ($i == "failed") f += $(i - 2); if ($i == "of") t += $(i + 1) } }
    END { printf "tests: %d passed, %d failed\n", t - f, f }'

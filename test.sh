#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: once as shipped
# (g++), once under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzz target
# (clang); then clang-tidy over the program's sources. Warnings are errors throughout.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2 | tee build/ctest.log

echo "== Debian package"
(cd build && cpack -G DEB >/dev/null 2>&1)
deb=$(ls build/chekprint_*_*.deb)
info=$(dpkg-deb -I "$deb") contents=$(dpkg-deb -c "$deb")
grep -q 'Depends:.*libqt6widgets6' <<<"$info" || { echo "package lacks Qt" >&2; exit 1; }
for f in usr/bin/chekprint usr/bin/chekprint-virtual-printer \
    usr/share/applications/chekprint.desktop usr/share/icons/hicolor/scalable/apps/chekprint.svg; do
    grep -q " ./$f\$" <<<"$contents" || { echo "package lacks $f" >&2; exit 1; }
done
echo "package: $deb"

echo "== build and test under the sanitizers, with the fuzzer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCHEK_SANITIZE=ON -DCHEK_FUZZ=ON >/dev/null
cmake --build build-asan
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ctest --test-dir build-asan --output-on-failure -j2 |
    tee build-asan/ctest.log

echo "== clang-tidy"
mapfile -t sources < <(git ls-files 'app/*.cpp' 'sample/*.cpp' 'print/*.cpp' 'tools/*.cpp' |
    grep -v '_win\.cpp$')
if ! clang-tidy -p build --quiet "${sources[@]}" >build/clang-tidy.log 2>&1; then
    grep -v 'warnings generated' build/clang-tidy.log
    echo "clang-tidy: findings above" >&2
    exit 1
fi
echo "clang-tidy: clean"

# Both runs of the suite in one closing line.
total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)/\2/p' build/ctest.log \
    build-asan/ctest.log | awk '{n += $1} END {print n}')
echo "tests: $total passed, 0 failed"

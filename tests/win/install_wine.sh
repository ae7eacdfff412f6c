#!/usr/bin/env bash
# The Windows package of cmake/windows-package.cmake, made here with the parts without Qt
# standing in for the window (tests/win), tried under wine as an operator would install it:
# the NSIS installer runs silently, puts the program under Program Files and the start-menu
# entry "Печать образца чека" (the Linux menu entry's name), the program runs from there, and
# the uninstaller takes both away again; the ZIP holds the program. Status 77 with
# "SKIP: ..." where it cannot be made or wine cannot start.
#   install_wine.sh CPACK BUILD_DIR_OF_TESTS_WIN
set -uo pipefail
[[ $# -eq 2 ]] || { echo "usage: ${0##*/} CPACK WINDOWS_BUILD" >&2; exit 64; }
cpack=$1 build=$2
command -v makensis >/dev/null || {
    echo "SKIP: no makensis (apt-get install nsis) to make the installer"
    exit 77
}
source "$(dirname "$0")/wineprefix.sh"

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" -G "NSIS;ZIP" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
installer=$(ls "$work"/package/*.exe) zip=$(ls "$work"/package/*.zip)
echo "made $(basename "$installer") ($(stat -c %s "$installer") bytes), $(basename "$zip")"
listing=$(unzip -l "$zip") || fail "unzip cannot read $(basename "$zip")"
grep -q '/bin/serialport_wine\.exe$' <<<"$listing" || fail "the ZIP lacks bin/serialport_wine.exe"
grep -q '/LICENSE\.txt$' <<<"$listing" || fail "the ZIP lacks LICENSE.txt"
# The installer shows the licence before it installs anything.
nsi=$(find "$work/package" -name project.nsi | head -n 1)
grep -q 'MUI_PAGE_LICENSE ".*LICENSE"' "$nsi" || fail "the installer has no licence page ($nsi)"

timeout 120 "$wine" "$installer" /S || fail "the installer ended with status $?"
folder="$WINEPREFIX/drive_c/Program Files/chekprint"
entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/chekprint/Печать образца чека.lnk"
[[ -f $folder/bin/serialport_wine.exe ]] || fail "nothing installed under Program Files\\chekprint"
[[ -f $folder/LICENSE.txt ]] || fail "no LICENSE.txt under Program Files\\chekprint"
[[ -f $entry ]] || fail "no start-menu entry: $(find "$WINEPREFIX/drive_c" -name '*.lnk' | grep -v windows)"
uninstall="${entry%/*}/Удалить chekprint.lnk"
[[ -f $uninstall ]] || fail "no Russian entry for the uninstaller: $(ls "${entry%/*}")"
[[ ! -e ${entry%/*}/Uninstall.lnk ]] || fail "an English entry in the start menu: $(ls "${entry%/*}")"
echo "installed: Program Files\\chekprint\\bin, start-menu entries \"${entry##*/Programs/}\"," \
    "\"${uninstall##*/Programs/}\""
# The program runs from where it was put (here it only tells its use, status 2).
timeout 60 "$wine" 'C:\Program Files\chekprint\bin\serialport_wine.exe' >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "the installed program does not run"

timeout 120 "$wine" 'C:\Program Files\chekprint\Uninstall.exe' /S || fail "the uninstaller failed"
# The uninstaller copies itself away and works from there: wait for it to finish.
wait_for "the uninstaller to remove the program" 100 test ! -e "$folder/bin/serialport_wine.exe"
wait_for "the uninstaller to remove the entry" 100 test ! -e "$entry"
wait_for "the uninstaller to remove its own entry" 100 test ! -e "$uninstall"
echo "uninstalled: program and entry gone"

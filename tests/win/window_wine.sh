#!/usr/bin/env bash
# The whole program for Windows (Qt cross-built by scripts/build-windows.sh), installed under
# wine with its NSIS installer and used as an operator would:
#   - from a console: --dump gives the Linux program's bytes, --list-ports lists COM1 to COM11
#     and the mapped ports, in Russian (the console attach and the UTF-8 code page);
#   - the window under a real X server with a window manager: its title and size, the default
#     sample in the four boxes (copied out through the clipboard), the check colouring the
#     boxes, and a print to a COM port mapped to the virtual printer, byte for byte;
#   - the program's icon: each image of the ICO built beside the Linux program among the exe's
#     resources, and the window's icon as wine hands it to the window manager;
#   - a screenshot of the window, kept where CHEK_SCREENSHOT names (docs/ takes it).
# Status 77 with "SKIP: ..." where wine, the X server or the tools are missing.
#   window_wine.sh CPACK WINDOWS_BUILD VIRTUAL_PRINTER DEFAULT_STREAM LINUX_CHEKPRINT SAMPLE
set -uo pipefail
[[ $# -eq 6 ]] || { echo "usage: ${0##*/} CPACK WINDOWS_BUILD PRINTER STREAM_TOOL LINUX_PROGRAM SAMPLE" >&2; exit 64; }
cpack=$1 build=$2 printer=$3 stream_tool=$4 linux_program=$5 sample=$6
for tool in Xvfb openbox wmctrl xdotool import xclip makensis script; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/install-deps.sh --windows)"; exit 77; }
done
source "$(dirname "$0")/wineprefix.sh"

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" -G NSIS >"$work/cpack.log" 2>&1 ||
    { tail -n 20 "$work/cpack.log"; fail "cpack"; }
installer=$(ls "$work"/package/*.exe)
timeout 120 "$wine" "$installer" /S || fail "the installer ended with status $?"
bin="$WINEPREFIX/drive_c/Program Files/chekprint/bin"
exe='C:\Program Files\chekprint\bin\chekprint.exe'
for f in chekprint.exe chekprint-window.dll Qt6Core.dll Qt6Widgets.dll plugins/platforms/qwindows.dll \
    translations/qtbase_ru.qm; do
    [[ -f $bin/$f ]] || fail "the installer put no $f in Program Files\\chekprint\\bin"
done
echo "installed $(basename "$installer") ($(stat -c %s "$installer") bytes)"

# The exe carries the icon: an ICON resource holds each image of the ICO as it is, so each
# image's bytes stand in the exe (its resource section) whole.
ico=$(dirname "$linux_program")/icons/chekprint.ico
[[ -f $ico ]] || fail "no $ico"
images=$(python3 - "$ico" "$bin/chekprint.exe" <<'PY'
import struct, sys
ico = open(sys.argv[1], "rb").read()
exe = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<HHH", ico)[2]
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    if ico[offset:offset + size] not in exe:
        sys.exit(f"image {i + 1} of {count} ({size} bytes) is not among the exe's resources")
print(count)
PY
) || fail "the exe lacks its icon"
echo "the exe carries the icon's $images images"

# A real X server with a window manager, there before wine starts again below: a wine
# started without a display keeps its server and desktop without one.
start_x "$work"

# The virtual printer on COM5 and COM12, mapped as wine maps a port (its Ports key), so that
# the system's map of serial ports lists them as Windows lists an adapter's port.
"$printer" --stream "$work/stream.bin" --link "$work/printer" >"$work/printer.log" 2>&1 &
wait_for "the virtual printer" 100 test -e "$work/printer"
device=$(readlink -f "$work/printer")
for port in COM5 COM12; do
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v $port /d "$device" /f >/dev/null 2>&1 ||
        fail "cannot map $port"
done
# The ports are made when wine starts again.
"$wineserver" -k
"$wineserver" -w
"$stream_tool" >"$work/expected.bin" || fail "no expected stream"
receipt=$(stat -c %s "$work/expected.bin")
cp "$sample" "$work/sample.chek"
sample_win="Z:${work//\//\\}\\sample.chek"

# Redirected to a file, --dump gives the Linux program's bytes.
"$linux_program" --dump "$sample" >"$work/dump.linux" || fail "the Linux program's --dump"
timeout 60 "$wine" "$exe" --dump "$sample_win" >"$work/dump.wine" 2>"$work/dump.err" ||
    { cat "$work/dump.err"; fail "--dump ended with status $?"; }
cmp "$work/dump.linux" "$work/dump.wine" || fail "--dump into a file gives other bytes than on Linux"
# In a console of the Russian code page (cmd in a terminal), --list-ports is readable Russian:
# the program switches the console to UTF-8 and gives 866 back at its end.
# (A batch file, since wine would escape the quotes of a path given to cmd /c.)
printf '%s\r\n' '@chcp 866' "@\"$exe\" --list-ports" '@chcp' >"$work/list.cmd"
ports=$(timeout 60 script -qec "'$wine' cmd /c 'Z:${work//\//\\}\\list.cmd'" /dev/null </dev/null |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
for n in 1 2 3 4 5 6 7 8 9 10 11 12; do
    grep -q "^COM$n\b" <<<"$ports" || fail "--list-ports lacks COM$n: $ports"
done
grep -q "^COM2[[:space:]]*нет на этом компьютере" <<<"$ports" ||
    fail "--list-ports is not readable Russian in the console: $ports"
grep -q '^COM5[[:space:]]*\\Device\\Serial' <<<"$ports" || fail "COM5 is listed without its name: $ports"
[[ $(tail -n 1 <<<"$ports") == *866 ]] || fail "the console's code page was not given back: $ports"
echo "console: --dump as on Linux ($(stat -c %s "$work/dump.wine") bytes), --list-ports in cp866's console:"
sed 's/^/    /' <<<"$ports"

# The window.
# Where its controls stand, as it reports them (a path of wine's drive Z:, which is /).
controls=$work/controls
CHEKPRINT_CONTROLS="Z:${controls//\//\\}" "$wine" "$exe" >"$work/program.log" 2>&1 &
program=$!
wait_for "the window's report of its controls" 300 test -s "$controls"
title=$(report_title "$controls")
wait_for "the window \"$title\"" 300 xdotool search --onlyvisible --name "^$title\$"
win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT
echo "window \"$title\": ${WIDTH}x${HEIGHT}"
# Its icon, the program's own pixmaps, which wine gives the window manager as _NET_WM_ICON.
wait_for "the window's icon" 50 bash -c "xprop -id $win _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = '"
[[ $WIDTH -ge 657 && $HEIGHT -ge 484 ]] || fail "the window is ${WIDTH}x${HEIGHT}"

colour_is() { [[ $(import -window "$win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null) == *"($3)"* ]]; }
read -r memo_x memo_y < <(control_at "$controls" Memo2 75 90)
wait_for "a white text box at part 2" 50 colour_is $memo_x $memo_y 255,255,255

shot=${CHEK_SCREENSHOT:-$work/window.png}
import -window "$win" "$shot" || fail "no screenshot"

# The four boxes hold the default sample: each copied out as the operator would copy it. Keys
# go through the X server's input (XTEST) to the focused window: wine takes no sent events.
for part in 0 1 2 3; do
    echo -n | xclip -selection clipboard
    xdotool mousemove --window "$win" $(control_at "$controls" Memo$((part + 1))) click 1
    xdotool key ctrl+a ctrl+c
    wait_for "part $((part + 1))'s text on the clipboard" 50 bash -c \
        "xclip -o -selection clipboard >'$work/copied' 2>/dev/null && test -s '$work/copied'"
    "$stream_tool" --part $((part + 1)) >"$work/default"
    cmp <(tr -d '\r' <"$work/copied") "$work/default" ||
        fail "part $((part + 1)) holds \"$(cat "$work/copied")\", not the default sample"
done
echo "the four boxes hold the default sample"


# Every caret stands at the start: the check turns the boxes red.
xdotool mousemove --window "$win" $(control_at "$controls" Button5) click 1
wait_for "part 2's box to turn red" 50 colour_is $memo_x $memo_y 255,0,0

# Opened by its arrow, the port box's list holds the mapped ports after COM1 to COM11: End
# chooses the last, COM12. (Tried again until the clipboard has it: wine hands the clipboard
# on a moment after the keys. The arrow, as the mouse opens it: under wine 10 the keys F4 and
# Alt+Down left the list unseen and the window inactive, in every try here.)
echo -n | xclip -selection clipboard
read -r arrow_x arrow_y < <(control_at "$controls" ComboBox1 93)
poll 20 bash -c "xdotool mousemove --window $win $arrow_x $arrow_y click 1 sleep 0.5 \
    key --delay 300 End Return ctrl+a ctrl+c &&
    [[ \$(xclip -o -selection clipboard 2>/dev/null) == COM12 ]]" ||
    fail "the port box's list ends at \"$(xclip -o -selection clipboard 2>/dev/null)\", not at COM12"
echo "the port box's last port: COM12"

# "Печать" to COM5: the default sample, byte for byte.
xdotool mousemove --window "$win" $(control_at "$controls" ComboBox1 40) click --repeat 3 1
xdotool key ctrl+a
xdotool type --delay 20 COM5
xdotool mousemove --window "$win" $(control_at "$controls" Button1) click 1
wait_for "the receipt at the printer" 200 bash -c "[[ \$(stat -c %s '$work/stream.bin') -ge $receipt ]]"
cmp "$work/stream.bin" "$work/expected.bin" || fail "the printer received other bytes"
echo "printed to COM5: $receipt bytes, the default sample byte for byte"

xdotool key alt+F4
wait_for "the program to end" 100 gone "$program"
echo "the window under wine: ok"

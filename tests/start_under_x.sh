#!/usr/bin/env bash
# Starts the built program as a user would, under a real X server with a window manager:
# waits for its window, checks the window manager's view of it and that the check button
# colours the boxes, prints the default sample to the virtual printer, closes the window and
# expects the program to end with status 0.
set -euo pipefail
program=$1 printer=$2 stream_tool=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Wait for a condition, up to a bound, without fixed sleeps in place of the event.
wait_for() {
    local what=$1 tries=$2
    shift 2
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "the X server" 100 test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/wm.log" 2>&1 &
pids+=($!)
wait_for "the window manager" 100 wmctrl -m

"$printer" --count 1 --stream "$work/stream.bin" --link "$work/printer" >"$work/printer.log" 2>&1 &
pids+=($!)
wait_for "the virtual printer" 100 test -e "$work/printer"

title="Талир-100 - ПЕЧАТЬ"
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for "the window \"$title\"" 150 xdotool search --onlyvisible --name "^$title\$"
win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)

# The window asks for no maximise box (Motif hints: functions and decorations without
# maximise, with minimise) ...
hints=$(xprop -id "$win" _MOTIF_WM_HINTS | sed 's/.*= //')
IFS=', ' read -r _ functions decorations _ <<<"$hints"
(( (functions & 0x10) == 0 && (functions & 0x08) != 0 )) || fail "window functions: $hints"
(( (decorations & 0x40) == 0 && (decorations & 0x20) != 0 )) || fail "decorations: $hints"
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT
[[ $WIDTH -ge 657 && $HEIGHT -ge 503 ]] || fail "window is ${WIDTH}x${HEIGHT}"
# ... and a window manager that maximises it all the same sees it return to its size.
wmctrl -r "$title" -b add,maximized_vert,maximized_horz
wait_for "the window to refuse maximising" 50 bash -c \
    "xprop -id $win _NET_WM_STATE | grep -qv MAXIMIZED && xdotool getwindowgeometry $win | grep -q 'Geometry: ${WIDTH}x${HEIGHT}'"
menu=$(( (HEIGHT - 484) / 2 )) # menu and status bars share what the controls leave

# The colour of the window's pixel at x y, as ImageMagick writes it ("... srgb(r,g,b)").
colour_is() { [[ $(import -window "$win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null) == *"($3)"* ]]; }
# Inside part 2's box, below its text: white, the text box's own colour.
memo_x=$((16 + 16 + 150)) memo_y=$((menu + 232 + 48 + 140))
wait_for "a white text box at part 2" 50 colour_is $memo_x $memo_y 255,255,255
# Every caret stands at the start: the check turns all four boxes red.
xdotool mousemove --window "$win" $((552 + 30)) $((menu + 48 + 12)) click 1
wait_for "part 2's box to turn red" 50 colour_is $memo_x $memo_y 255,0,0

# The port box: select what it holds, type the printer's path, press "Печать".
xdotool mousemove --window "$win" $((552 + 30)) $((menu + 208 + 10)) click --repeat 3 1
xdotool key --window "$win" ctrl+a
xdotool type --window "$win" --delay 10 "$work/printer"
xdotool mousemove --window "$win" $((544 + 40)) $((menu + 328 + 12)) click 1
wait_for "the receipt at the printer" 100 test -s "$work/stream.bin"
wait_for "the printer to finish" 50 bash -c "! kill -0 ${pids[2]}"
"$stream_tool" >"$work/expected.bin"
cmp "$work/stream.bin" "$work/expected.bin" || fail "the printer received other bytes"

# Closed through the window manager, as the operator would; the program ends with 0.
wmctrl -c "$title"
for ((i = 0; i < 100; i++)); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after its window closed"
status=0
wait "$program_pid" || status=$?
[[ $status -eq 0 ]] || { cat "$work/program.log"; fail "the program ended with status $status"; }
echo "started, checked, printed and closed: ok"

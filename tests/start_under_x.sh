#!/usr/bin/env bash
# Starts the built program as a user would, under a real X server with a window manager:
# waits for its window, checks the window manager's view of it and that the check button
# colours the boxes, prints the default sample to the virtual printer with two clicks on
# "Печать" (0.1 s and 0.4 s apart: one receipt each time), minimises and restores the window
# while a job runs (it shows itself again at once), closes it during a job and ends it with
# SIGTERM during another (each job sends its whole receipt first), and expects the program to
# end with status 0 each time. Then it cuts the program's X connection during a job (xdotool
# windowkill, as the desktop's force-quit and xkill do) and stops the X server during another:
# Qt ends the program with status 1 then, but only once the job has sent its whole receipt
# and closed the port.
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: ${0##*/} PROGRAM PRINTER STREAM_TOOL" >&2; exit 64; }
program=$1 printer=$2 stream_tool=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/harness.sh"

start_x "$work"
pids+=("$xvfb_pid" "$wm_pid")

# One that answers, taking as many receipts as come; one that never answers, whose jobs take
# 4.2 s (900 ms of pauses, three waits of 1 s, part 4's time on the line).
"$printer" --stream "$work/stream.bin" --link "$work/printer" >"$work/printer.log" 2>&1 &
pids+=($!)
"$printer" --silent --stream "$work/silent.bin" --link "$work/silent" >"$work/silent.log" 2>&1 &
pids+=($!)
wait_for "the virtual printers" 100 test -e "$work/printer" -a -e "$work/silent"
receipt=$("$stream_tool" | wc -c)

# The program started anew, as program_pid, its window as win, its title as title; where its
# controls stand, in $controls.
controls=$work/controls
start_window() {
    rm -f "$controls"
    CHEKPRINT_CONTROLS=$controls "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wait_for "the window's report of its controls" 150 test -s "$controls"
    title=$(report_title "$controls")
    wait_for "the window \"$title\"" 150 xdotool search --onlyvisible --name "^$title\$"
    win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
}
start_window

# The window asks for no maximise box (Motif hints: functions and decorations without
# maximise, with minimise) ...
hints=$(xprop -id "$win" _MOTIF_WM_HINTS | sed 's/.*= //')
IFS=', ' read -r _ functions decorations _ <<<"$hints"
(( (functions & 0x10) == 0 && (functions & 0x08) != 0 )) || fail "window functions: $hints"
(( (decorations & 0x40) == 0 && (decorations & 0x20) != 0 )) || fail "decorations: $hints"
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT
[[ $WIDTH -ge 657 && $HEIGHT -ge 503 ]] || fail "window is ${WIDTH}x${HEIGHT}"
# ... and a window manager that maximises it all the same sees it return to its size, every
# time: five, since a window that kept a size cut down from the maximised one did so now and
# then. The window manager takes its requests in order: once it has put the window above the
# others, asked for after the maximise, it has maximised it.
state_has() { xprop -id "$win" _NET_WM_STATE | grep -q "$1"; }
refused() {
    ! state_has MAXIMIZED && xdotool getwindowgeometry "$win" | grep -q "Geometry: ${WIDTH}x${HEIGHT}\$"
}
for ((round = 1; round <= 5; round++)); do
    wmctrl -r "$title" -b add,maximized_vert,maximized_horz
    wmctrl -r "$title" -b add,above
    wait_for "the window manager to maximise the window" 100 state_has _NET_WM_STATE_ABOVE
    poll 100 refused ||
        fail "maximised a $round. time, the window did not come back to ${WIDTH}x${HEIGHT}:" \
            "$(xprop -id "$win" _NET_WM_STATE), $(xdotool getwindowgeometry "$win" | grep Geometry)"
    wmctrl -r "$title" -b remove,above
    wait_for "the window to stand among the others again" 100 eval '! state_has _NET_WM_STATE_ABOVE'
done

# The window shows the package's icon, not the window manager's generic one.
# It may come a moment after the window is shown (seen under the sanitizers).
wait_for "the window's icon" 50 bash -c "xprop -id $win _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = '"
# A second window opened while the first is open (two files opened one after the other) stands
# down and right of it, not exactly on top of it.
first_x=$X first_y=$Y
"$program" >"$work/second.log" 2>&1 &
second_pid=$!
pids+=("$second_pid")
wait_for "a second window" 150 bash -c \
    "(( \$(xdotool search --onlyvisible --name '^$title\$' | wc -l) >= 2 ))"
second=$(xdotool search --onlyvisible --name "^$title\$" | grep -vx "$win" | head -n1)
eval "$(xdotool getwindowgeometry --shell "$second")"
(( X == first_x + 32 && Y == first_y + 32 )) ||
    fail "the second window stands at $X,$Y, the first at $first_x,$first_y"
kill -TERM "$second_pid"
wait "$second_pid" || fail "the second window ended with status $?"

# The colour of the window's pixel at x y, as ImageMagick writes it ("... srgb(r,g,b)").
colour_is() { [[ $(import -window "$win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null) == *"($3)"* ]]; }
# Inside part 2's box, below its text: white, the text box's own colour.
read -r memo_x memo_y < <(control_at "$controls" Memo2 75 90)
wait_for "a white text box at part 2" 50 colour_is $memo_x $memo_y 255,255,255
# Every caret stands at the start: the check turns all four boxes red.
xdotool mousemove --window "$win" $(control_at "$controls" Button5) click 1
wait_for "part 2's box to turn red" 50 colour_is $memo_x $memo_y 255,0,0

# Whether the program has the printer's device open, that is, a job runs.
holds() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q -- "-> $(readlink -f "$2")\$"; }
released() { ! holds "$@"; }
port_box() {
    xdotool mousemove --window "$win" $(control_at "$controls" ComboBox1 40) click --repeat 3 1
    xdotool key --window "$win" ctrl+a
    xdotool type --window "$win" --delay 10 "$1"
}
press_print() { xdotool mousemove --window "$win" $(control_at "$controls" Button1) click "$@" 1; }
size_is() { [[ $(stat -c %s "$1" 2>/dev/null) == "$2" ]]; }

# The program ends within 10 s, with the status given.
ends_with() { # status when
    for ((i = 0; i < 100; i++)); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end $2"
    local status=0
    wait "$program_pid" || status=$?
    [[ $status -eq $1 ]] || { cat "$work/program.log"; fail "$2 the program ended with status $status"; }
}
ends_with_zero() { ends_with 0 "$1"; }

# Two clicks on "Печать" 0.1 s apart, then 0.4 s apart: the second click of each pair comes
# while the job runs, and is dropped; each pair prints one receipt.
port_box "$work/printer"
press_print --repeat 2 --delay 100
wait_for "the first receipt at the printer" 100 size_is "$work/stream.bin" "$receipt"
wait_for "the first job's end" 100 released "$program_pid" "$work/printer"
press_print --repeat 2 --delay 400
wait_for "the second receipt at the printer" 100 size_is "$work/stream.bin" $((2 * receipt))
wait_for "the second job's end" 100 released "$program_pid" "$work/printer"
"$stream_tool" >"$work/expected.bin"
"$stream_tool" >>"$work/expected.bin"

# Minimised and restored while a job runs, the window shows itself again at once: part 2's box
# is red again while the job still has the port.
port_box "$work/silent"
press_print
wait_for "the job to open the port" 50 holds "$program_pid" "$work/silent"
xdotool windowminimize "$win"
wait_for "the window to be minimised" 50 bash -c "xwininfo -id $win | grep -q IsUnMapped"
wmctrl -i -a "$win"
wait_for "the window to show itself again" 30 colour_is $memo_x $memo_y 255,0,0
holds "$program_pid" "$work/silent" || fail "the job was over before the window was seen again"

# Closed during a job, the window stays until the receipt is out and the port closed, and the
# program ends a moment after.
wait_for "the job's end" 100 released "$program_pid" "$work/silent"
press_print
wait_for "the job to open the port" 50 holds "$program_pid" "$work/silent"
wmctrl -c "$title"
while holds "$program_pid" "$work/silent"; do
    # Ended between the two looks: whether inside its job, the printer's stream says below.
    kill -0 "$program_pid" 2>/dev/null || break
    # Once the job has closed the port the window may go. So the port is looked at after the
    # window is seen gone: held then, it was held with the window already closed.
    if ! xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; then
        holds "$program_pid" "$work/silent" && fail "the window closed inside its job"
        break
    fi
    sleep 0.05
done
ends_with_zero "after its job and window closed"
size_is "$work/silent.bin" $((2 * receipt)) || fail "the printer got $(stat -c %s "$work/silent.bin") bytes, not two receipts"
cmp "$work/stream.bin" "$work/expected.bin" || fail "the printer received other bytes"

# SIGTERM during a job: the receipt is sent whole, then the program ends with 0.
start_window
port_box "$work/silent"
press_print
wait_for "the job to open the port" 50 holds "$program_pid" "$work/silent"
kill -TERM "$program_pid"
while holds "$program_pid" "$work/silent"; do
    kill -0 "$program_pid" 2>/dev/null || break # the stream below says whether inside its job
    sleep 0.05
done
ends_with_zero "after its job on SIGTERM"
size_is "$work/silent.bin" $((3 * receipt)) || fail "SIGTERM cut the receipt: $(stat -c %s "$work/silent.bin") bytes"

# The X connection lost during a job: Qt ends the program with status 1, once the job has sent
# its receipt whole and closed the port, which the program says after the close (on standard
# error: there is no window to say it in).
lose_x_during_a_job() { # how receipts
    port_box "$work/silent"
    press_print
    wait_for "the job to open the port" 50 holds "$program_pid" "$work/silent"
    "${@:3}"
    ends_with 1 "after its X connection was lost ($1)"
    grep -q "задание доведено до конца, порт закрыт. Чек направлен на печать." "$work/program.log" ||
        { cat "$work/program.log"; fail "the program did not say it finished its job ($1)"; }
    size_is "$work/silent.bin" $(($2 * receipt)) ||
        fail "losing X ($1) cut the receipt: $(stat -c %s "$work/silent.bin") bytes"
    cmp -s <(tail -c "$receipt" "$work/silent.bin") <("$stream_tool") ||
        fail "losing X ($1): the printer received other bytes"
}
start_window
lose_x_during_a_job "the window killed" 4 xdotool windowkill "$win"
start_window
lose_x_during_a_job "the X server stopped" 5 kill -TERM "$xvfb_pid"
echo "started, checked, printed (double clicks), repainted, closed, terminated and lost X during jobs: ok"

#!/usr/bin/env bash
# Start to window shown, and peak memory, of the program against two floors, side by side in
# one run: a minimal Qt Widgets window, and a form with a menu, a status bar, a text box and a
# button (which loads its fonts before its map, as the program does); under Xvfb with a window manager, the start taken to the X server's map event. Usage: startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1 runs=${2:-10}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
while [[ ! -s "$work/display" ]]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
until wmctrl -m >/dev/null 2>&1; do sleep 0.05; done

# One start: milliseconds until the X server maps the window (its MapNotify, as map_wait
# takes it), then KiB of peak memory once closed.
measure() {
    local program=$1 title=$2
    local us pid
    read -r us pid < <("$build/bench/map_wait" "$title" /usr/bin/time -f '%M' -o "$work/rss" \
        "$program")
    wmctrl -c "$title"
    tail --pid="$pid" -f /dev/null
    echo "$(( us / 1000 )).$(printf '%03d' $(( us % 1000 ))) $(tail -n1 "$work/rss")"
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for ((i = 0; i < runs; i++)); do
    measure "$build/app/chekprint" "Талир-100 - ПЕЧАТЬ" >>"$work/program"
    measure "$build/bench/minimal_window" "minimal" >>"$work/minimal"
    measure "$build/bench/minimal_form" "minimal form" >>"$work/form"
done
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
p_ms=$(cut -d' ' -f1 "$work/program" | median) p_kb=$(cut -d' ' -f2 "$work/program" | median)
m_ms=$(cut -d' ' -f1 "$work/minimal" | median) m_kb=$(cut -d' ' -f2 "$work/minimal" | median)
f_ms=$(cut -d' ' -f1 "$work/form" | median) f_kb=$(cut -d' ' -f2 "$work/form" | median)
echo "start to window shown, median of $runs: program $p_ms ms; form $f_ms ms, ratio" \
    "$(ratio "$p_ms" "$f_ms") (aim: 1.1 or less); minimal window $m_ms ms, ratio $(ratio "$p_ms" "$m_ms")"
echo "peak memory, median of $runs: program $p_kb KiB; form $f_kb KiB, ratio" \
    "$(ratio "$p_kb" "$f_kb") (aim: 1.1 or less); minimal window $m_kb KiB, ratio $(ratio "$p_kb" "$m_kb")"

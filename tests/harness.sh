# Sourced by the test scripts (start_under_x.sh, atspi_tree.sh, and those under wine through
# win/wineprefix.sh): failing with the reason, waiting for an event with a bound, and a real
# X server with a window manager.

# "FAIL: reason" on standard error, then the end of each log in the folder $fail_logs names
# (where a script names one), and status 1.
fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "${fail_logs:-/nonexistent}"/*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; } >&2
    done
    exit 1
}

# Wait for a condition, up to a bound, instead of sleeping in place of the event.
poll() { # tries command...
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
wait_for() { # what tries command...
    local what=$1
    shift
    poll "$@" || fail "timed out waiting for $what"
}

# The window's controls as the program reports them where CHEKPRINT_CONTROLS names a file
# (app/controlsreport.h): a test clicks a control by its name, not by the layout's numbers.
# report_title FILE: the window's title. control_at FILE NAME [ACROSS DOWN]: the point that
# lies ACROSS and DOWN percent into the control (its middle where not given), in the window.
report_title() { # file
    awk -F'\t' '$1 == "title" { print $2; found = 1; exit } END { exit !found }' "$1"
}
control_at() { # file name [across down]
    awk -F'\t' -v name="$2" -v across="${3:-50}" -v down="${4:-50}" '
        $1 == name { printf "%d %d\n", $2 + $4 * across / 100, $3 + $5 * down / 100; found = 1; exit }
        END { exit !found }' "$1" || fail "the window reports no control \"$2\" (in $1)"
}

# An X server of its own (Xvfb, 1024x768) with a window manager (openbox), their logs and the
# display's number in the folder given; back once both answer, with DISPLAY exported and the
# two as xvfb_pid and wm_pid. A window manager that does not answer in 10 s is started again,
# up to three times (on a loaded machine one was seen never to); where none answers, both are
# stopped before the failure, so that no process of theirs outlives the test.
start_x() { # folder
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    if ! poll 100 test -s "$1/display"; then
        kill "$xvfb_pid" 2>/dev/null
        fail "timed out waiting for the X server: $(tail -n 5 "$1/xvfb.log")"
    fi
    export DISPLAY=":$(cat "$1/display")"
    local try
    for ((try = 1; try <= 3; try++)); do
        openbox >>"$1/wm.log" 2>&1 &
        wm_pid=$!
        poll 100 wmctrl -m && return 0
        echo "(openbox did not answer in 10 s, try $try of 3)" >>"$1/wm.log"
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    done
    kill "$xvfb_pid" 2>/dev/null
    fail "timed out waiting for the window manager: $(tail -n 5 "$1/wm.log")"
}

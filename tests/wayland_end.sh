#!/usr/bin/env bash
# The window on native Wayland, under a weston of its own (headless): with the preview and the
# log open, SIGTERM ends the program (tests/companions_end.cpp). Skipped (77) where weston or
# Qt's Wayland plugin is missing.
set -uo pipefail
source "$(dirname "$0")/harness.sh"
[[ $# -eq 1 ]] || { echo "usage: ${0##*/} PROGRAM" >&2; exit 64; }
program=$1
command -v weston >/dev/null || { echo "SKIP: no weston"; exit 77; }
work=$(mktemp -d)
fail_logs=$work
trap 'kill "$weston_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=wayland-test --width=1366 --height=768 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for "weston" 100 test -S "$XDG_RUNTIME_DIR/wayland-test"
export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
unset DISPLAY
"$program" >"$work/program.log" 2>&1
status=$?
if grep -q 'Could not find the Qt platform plugin "wayland"' "$work/program.log"; then
    echo "SKIP: no Qt Wayland plugin (qt6-wayland)"
    exit 77
fi
[[ $status -eq 0 ]] || fail "the window with its companions did not end on SIGTERM (status $status)"
echo "PASS: the window and its companions ended on SIGTERM under weston"

#!/usr/bin/env bash
# Reads the built program's window through the real accessibility tree (AT-SPI over D-Bus),
# as a screen reader or UI automation does: the counters' values, a counter following the
# typing, an error box's text, and the status after a print to the virtual printer; during a
# print to a silent one, the tree answering at once and the progress bar with its value.
# Runs on a private session bus, accessibility bus and X server, so that nothing of the
# machine's own desktop is seen or touched. Exit 77: a program the test needs is missing.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: ${0##*/} PROGRAM PRINTER" >&2; exit 64; }
program=$1 printer=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3 # Debian's, which has the AT-SPI bindings; not whatever python3 is first on PATH
launcher=/usr/libexec/at-spi-bus-launcher

skip() { echo "SKIP: $* (scripts/install-deps.sh --test installs it)"; exit 77; }
for tool in Xvfb openbox xdotool wmctrl dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || skip "no $tool"
done
[[ -x $launcher ]] || skip "no $launcher (package at-spi2-core)"
[[ -x /usr/libexec/at-spi2-registryd ]] || skip "no at-spi2-registryd (package at-spi2-core)"
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    skip "no AT-SPI bindings for $python (python3-pyatspi brings gir1.2-atspi-2.0)"

# A session bus of our own for everything below; it ends with this script.
if [[ -z ${CHEK_ATSPI_PRIVATE_BUS:-} ]]; then
    exec env CHEK_ATSPI_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/harness.sh"
fail_logs=$work # a failure shows the end of each log

# The accessibility bus keeps its socket under XDG_RUNTIME_DIR: a folder of this run's own.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_x "$work"
pids+=("$xvfb_pid" "$wm_pid")

"$launcher" --launch-immediately >"$work/bus-launcher.log" 2>&1 &
pids+=($!)
# Asked without starting it: a question to org.a11y.Bus itself would have the session bus
# start a second launcher of its own.
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}
wait_for "the accessibility bus" 100 a11y_bus_up
/usr/libexec/at-spi2-registryd >"$work/registryd.log" 2>&1 &
pids+=($!)

"$printer" --count 1 --link "$work/printer" >"$work/printer.log" 2>&1 &
printer_pid=$!
pids+=($!)
"$printer" --count 1 --silent --link "$work/silent" >"$work/silent.log" 2>&1 &
pids+=($!)
wait_for "the virtual printers" 100 test -e "$work/printer" -a -e "$work/silent"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb \
    "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($!)

"$python" "$here/atspi_tree.py" --pid "$program_pid" --port "$work/printer" --silent-port "$work/silent" \
    ${CHEK_ATSPI_DUMP:+--dump} || fail "the accessibility tree (above)"
printer_gone() { ! kill -0 "$printer_pid"; }
wait_for "the virtual printer to leave after its one receipt" 100 printer_gone
grep -q "чек 1" "$work/printer.log" || fail "the printer got no receipt"

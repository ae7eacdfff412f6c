"""Reads the program's window through AT-SPI as a screen reader would, and drives it as an
operator does: clicks where the tree says a control is, types with xdotool, and finds what
the window shows in the tree. Every wait polls with a deadline. Run by atspi_tree.sh."""

import argparse
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

COUNTERS = ["17", "72", "18", "96"]
PROGRAM_PID = None  # the program whose window is read (--pid)

announced = []  # (name, description) of every accessible whose name changed


def on_name_change(event):
    try:
        announced.append((event.source.get_name(), event.source.get_description()))
    except GLib.Error:
        pass


def until(what, condition, seconds=15.0):
    """Polls the tree (and takes its events) until condition() gives a true value."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        try:
            result = condition()
        except GLib.Error:  # an accessible that went away while it was read
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            sys.exit(f"timed out after {seconds:.0f} s waiting for {what}")
        time.sleep(0.05)


def nodes(root):
    """Every accessible below root, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        for i in reversed(range(node.get_child_count())):
            child = node.get_child_at_index(i)
            if child is not None:
                stack.append(child)


def describe(node):
    return f"{node.get_role_name()} {node.get_name()!r} ({node.get_description()!r})"


# Roles are compared as AT-SPI's numbers, as a screen reader acts on them: their names are
# only shown, and change (AT-SPI 2.5x calls the push button "button").
PUSH_BUTTON, LABEL, TEXT = Atspi.Role.PUSH_BUTTON, Atspi.Role.LABEL, Atspi.Role.TEXT


def find(root, role=None, name=None, description=None):
    for node in nodes(root):
        if role is not None and node.get_role() != role:
            continue
        if name is not None and node.get_name() != name:
            continue
        if description is not None and node.get_description() != description:
            continue
        return node
    return None


def the_window():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is not None and app.get_process_id() == PROGRAM_PID:
                return app, frame
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def click(node):
    """A click in the middle of the control, where the tree says it stands on the screen."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        sys.exit(f"{describe(node)} has no place on the screen: {box.width}x{box.height}")
    xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--silent-port", required=True)
    parser.add_argument("--pid", type=int, required=True, help="the program's process")
    parser.add_argument("--dump", action="store_true")
    args = parser.parse_args()
    global PROGRAM_PID
    PROGRAM_PID = args.pid

    listener = Atspi.EventListener.new(on_name_change)
    listener.register("object:property-change:accessible-name")

    app, window = until(f"the window of process {PROGRAM_PID} in the tree", the_window)
    if args.dump:
        for node in nodes(window):
            print(describe(node))

    # Every value the window shows at start, each where a reader looks first: the name.
    counters = [
        until(f"counter of part {n}",
              lambda n=n: find(window, LABEL, description=f"{n} часть чека: количество символов"))
        for n in range(1, 5)
    ]
    names = [c.get_name() for c in counters]
    if names != COUNTERS:
        sys.exit(f"counters read {names}, shown {COUNTERS}")
    for role, name in [(PUSH_BUTTON, "Проверить"), (PUSH_BUTTON, "Печать"),
                       (LABEL, "СОМ порт"), (LABEL, "Яркость  печати"),
                       (LABEL, "В строке не более 16 символов"),
                       (LABEL, "Количество символов  -")]:
        if find(window, role, name) is None:
            sys.exit(f"no {Atspi.role_get_name(role)} {name!r} in the tree")
    radios = [n for n in nodes(window) if n.get_role() == Atspi.Role.RADIO_BUTTON]
    if sorted(r.get_name() for r in radios) != ["шрифт высокий"] * 4 + ["шрифт обычный"] * 4:
        sys.exit(f"font buttons: {[describe(r) for r in radios]}")
    spin = find(window, Atspi.Role.SPIN_BUTTON, "Яркость печати")
    if spin is None or spin.get_current_value() != 4:
        sys.exit(f"brightness: {describe(spin) if spin else 'missing'}")
    memos = [find(window, name=f"{n} часть чека", role=TEXT) for n in range(1, 5)]
    if None in memos:
        sys.exit(f"text boxes of the parts: {memos}")
    port_panel = find(window, LABEL, description="Порт")
    status = find(window, LABEL, description="Состояние")
    if port_panel is None or status is None:
        sys.exit("no port or status panel in the tree")

    # Typing into part 3: its counter follows, and the change is announced.
    click(memos[2])
    until("part 3 to take the focus", lambda: focused(memos[2]))
    xdotool("key", "ctrl+End")
    xdotool("type", "--delay", "20", "AB")
    until("the counter of part 3 to read 20", lambda: counters[2].get_name() == "20")
    until("the counter's change to be announced",
          lambda: ("20", "3 часть чека: количество символов") in announced)
    until('the status "Проверь положение курсора."',
          lambda: status.get_name() == "Проверь положение курсора.")

    # An error box: part 1 emptied, "Проверить" pressed; its sentence is in the tree.
    click(memos[0])
    until("part 1 to take the focus", lambda: focused(memos[0]))
    xdotool("key", "ctrl+a", "Delete")
    until("the counter of part 1 to read 0", lambda: counters[0].get_name() == "0")
    click(find(window, PUSH_BUTTON, "Проверить"))
    sentence = "В 1 части чека менее 2 символов!"
    until(f'the error box "{sentence}"', lambda: find(app, name=sentence))
    xdotool("key", "Return")
    until("the error box to close", lambda: find(app, name=sentence) is None)

    # A print to the virtual printer through the port box, which takes a typed name.
    combo = find(window, Atspi.Role.COMBO_BOX)
    port_text = find(combo, TEXT) if combo is not None else None
    if port_text is None:
        sys.exit("no editable port box in the tree")
    click(port_text)
    until("the port box to take the focus", lambda: focused(port_text))
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "10", args.port)
    click(find(window, PUSH_BUTTON, "Печать"))
    until('the status "Чек направлен на печать."',
          lambda: status.get_name() == "Чек направлен на печать.", seconds=20)
    until("the announcement of the status",
          lambda: ("Чек направлен на печать.", "Состояние") in announced)
    if port_panel.get_name() != args.port:
        sys.exit(f"port panel reads {port_panel.get_name()!r}, not {args.port!r}")

    # A job to a printer that never answers runs 4.2 s beside the window: the tree answers
    # within 0.5 s all the while, and the progress bar is read as one, its value moving.
    click(port_text)
    until("the port box to take the focus", lambda: focused(port_text))
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "10", args.silent_port)
    click(find(window, PUSH_BUTTON, "Печать"))
    bar = until("the progress bar", lambda: find(window, Atspi.Role.PROGRESS_BAR, "Ход печати"))
    until("the progress bar to show", lambda: bar.get_state_set().contains(Atspi.StateType.SHOWING))
    until('the status "СОМ порт подключен."', lambda: status.get_name() == "СОМ порт подключен.")
    values, slowest = [], 0.0
    while status.get_name() == "СОМ порт подключен.":
        asked = time.monotonic()
        value = bar.get_current_value()
        bar.get_extents(Atspi.CoordType.SCREEN)
        slowest = max(slowest, time.monotonic() - asked)
        values.append(value)
        if len(values) > 400:
            sys.exit("the job did not end within 20 s")
        time.sleep(0.05)
    if slowest > 0.5:
        sys.exit(f"during the job the tree took {slowest:.2f} s to answer")
    if len(set(values)) < 3 or values != sorted(values):
        sys.exit(f"the progress bar read {values}")
    print(f"during the job: {len(values)} readings, {values[0]:.0f} to {values[-1]:.0f} %, "
          f"the slowest answer {slowest * 1000:.0f} ms")
    until("the status after the silent printer",
          lambda: status.get_name().startswith("Чек направлен на печать. Принтер не ответил"))
    until("the progress bar to go", lambda: not bar.get_state_set().contains(Atspi.StateType.SHOWING))

    # The log's window: above its text the job's time line, which reads the verdict.
    click(until('the menu "Образец чека"', lambda: find(window, name="Образец чека")))
    click(until('its entry "Журнал обмена"', lambda: find(app, name="Журнал обмена")))
    line = until("the log's time line", lambda: find(app, name="Ход обмена с принтером"))
    verdict = "Принтер не ответил ни на одну часть"
    until(f'the time line to read "{verdict} ..."',
          lambda: line.get_description().startswith(verdict))

    print("counters, typing, error box, print status, a job's progress and the exchange's "
          "verdict read through AT-SPI: ok")


if __name__ == "__main__":
    main()

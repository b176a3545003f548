"""What a screen reader meets in the Halvex Calculator, read through AT-SPI.

Starts the program given as the only argument and reads it as Orca does: the
tree of names and roles, the sheets' cells with their row and column headers,
the Tab order as focus events, and what is announced after each command. It
needs an X display, a D-Bus session and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(run.sh provides all three). Every wait is bounded; nothing sleeps blindly.
"""

import os
import subprocess
import sys
import time
import warnings

import gi

# The shared results, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screenreader_results import KINDS, RESULTS  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

Role = Atspi.Role

CAPTION = "Zelvorn's Halvex Calculator v1.1"
TIMEOUT = 30  # seconds: a busy machine may take long, a broken one never answers
# Qt's Press clicks a button 100 ms later: what must not happen is given ten times that.
SETTLE = 1  # seconds
# Qt's bridge pads an inserted text to the length given with whatever memory held.
# This many characters lie beyond every size that malloc takes from its heap: the
# padding comes from fresh pages, which hold zeros.
PADDED_LENGTH = 20_000_000

failures = []
events = []  # (type, source, source's name then, any_data, detail1), in arrival order


class Timeout(Exception):
    pass


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def expect(actual, wanted, what):
    check(actual == wanted, f"{what}: {actual!r}" if actual == wanted
          else f"{what}: got {actual!r}, want {wanted!r}")


def wait_for(condition, what):
    """Runs the event loop until condition() gives something true."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout(f"no {what} within {TIMEOUT} s")
        time.sleep(0.02)


def settle():
    """Lets the program act for SETTLE seconds, for what must not happen."""
    deadline = time.monotonic() + SETTLE
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.02)


def record(event):
    data = event.any_data
    events.append((event.type, event.source, event.source.get_name(),
                   data if isinstance(data, str) else None, event.detail1))


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def summary(obj):
    # Roles as roles: their names change between AT-SPI versions ("push
    # button" became "button" in 2.56).
    return (obj.get_role(), obj.get_name())


def find(obj, role, name):
    if summary(obj) == (role, name):
        return obj
    for child in children(obj):
        found = child and find(child, role, name)
        if found:
            return found
    return None


def text_of(obj):
    return Atspi.Text.get_text(obj, 0, -1)


def is_focused(obj):
    return obj.get_state_set().contains(Atspi.StateType.FOCUSED)


def press(obj):
    # get_action_name is marked deprecated in favour of a get_name that 2.46 lacks.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [Atspi.Action.get_action_name(obj, i)
                 for i in range(Atspi.Action.get_n_actions(obj))]
    Atspi.Action.do_action(obj, names.index("Press"))


def spoken_cell(table, row, column):
    """A cell as Orca 43 speaks it on Qt 6.4, which has no TableCell
    interface: Orca finds the row and column from the cell's index in the
    table, then reads their headers before the cell's own name."""
    cell = Atspi.Table.get_accessible_at(table, row, column)
    index = cell.get_index_in_parent()
    row_header = Atspi.Table.get_row_header(table, Atspi.Table.get_row_at_index(table, index))
    column_header = Atspi.Table.get_column_header(
        table, Atspi.Table.get_column_at_index(table, index))
    parts = [header.get_name() if header else "" for header in (row_header, column_header)]
    return ", ".join(part for part in parts + [cell.get_name()] if part)


def column_headers(table):
    return [Atspi.Table.get_column_header(table, c).get_name()
            for c in range(Atspi.Table.get_n_columns(table))]


def find_application():
    def application():
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app and app.get_name() == "halvex-calculator":
                frame = next((w for w in children(app)
                              if summary(w) == (Role.FRAME, CAPTION)), None)
                # The window is filled once its controls are in the tree.
                if frame and find(frame, Role.PUSH_BUTTON, "Calculate"):
                    return app, frame
        return None
    return wait_for(application, "main window in the AT-SPI tree")


# From Qt 6.8 on the program announces with AT-SPI's own announcement event;
# before, a notification appears (set once the application is found).
qt_announces = False


def announced(message):
    """Waits for what a screen reader speaks of a command, wherever the focus is."""
    if qt_announces:
        try:
            wait_for(lambda: any(kind == "object:announcement" and data == message
                                 for kind, _, _, data, _ in events),
                     f'announcement "{message}"')
            check(True, f'announced: "{message}"')
        except Timeout as timeout:
            check(False, str(timeout))
        return
    def shown():
        return any(kind == "object:state-changed:showing" and detail == 1
                   and source.get_role() == Role.NOTIFICATION and name == message
                   for kind, source, name, _, detail in events)
    try:
        wait_for(shown, f'notification "{message}"')
        check(True, f'announced: "{message}"')
    except Timeout as timeout:
        check(False, str(timeout))
        return
    # Announced, it stands nowhere on screen: a review of the screen would
    # read it as the window's text, stale after the next command.
    notice = next(source for kind, source, name, _, _ in events
                  if kind == "object:state-changed:showing" and name == message)
    states = notice.get_state_set()
    check(not states.contains(Atspi.StateType.SHOWING)
          and not states.contains(Atspi.StateType.VISIBLE),
          f'the notification "{message}" is not on screen as content')


def check_tree(frame):
    client = next(c for c in children(frame) if c.get_role() == Role.FILLER)
    expect([summary(c) for c in children(client)],
           [(Role.IMAGE, "Halvex Calculator logo"), (Role.PANEL, "Data"),
            (Role.PUSH_BUTTON, "Calculate"), (Role.LABEL, "Current Lvl"),
            (Role.TEXT, "Current Lvl"),
            (Role.TABLE, "Rune reference"), (Role.LABEL, "# Required")]
           + [(Role.TEXT, f"{kind} runes required") for kind in KINDS],
           "the window's reading order")
    data = find(client, Role.PANEL, "Data")
    expect([summary(c) for c in children(data)] if data else None,
           [(Role.LABEL, "Current Experience:"), (Role.TEXT, "Current Experience"),
            (Role.LABEL, "Desired Level:"), (Role.PUSH_BUTTON, "Decrease desired level"),
            (Role.TEXT, "Desired Level"), (Role.PUSH_BUTTON, "Increase desired level"),
            (Role.PUSH_BUTTON, "Next")],
           "the input group's reading order")
    return client


def check_rune_sheet(client):
    sheet = find(client, Role.TABLE, "Rune reference")
    expect(column_headers(sheet), ["Rune", "Required Lvl", "EXP Each"],
           "rune sheet column headers")
    expect((Atspi.Table.get_n_rows(sheet), Atspi.Table.get_n_columns(sheet)), (len(KINDS), 3),
           "rune sheet rows and columns: the kinds, not the headings")
    for row, column, wanted in [(0, 0, "Air, Rune, Air"), (0, 1, "Air, Required Lvl, 1"),
                                (1, 2, "Mind, EXP Each, 5.5"), (12, 1, "Soul, Required Lvl, 90")]:
        expect(spoken_cell(sheet, row, column), wanted, f"rune sheet cell {row},{column}")


def check_tab_order(client):
    """Tab goes exp, lvl, calc, the rune sheet, next and back to exp, as focus
    events say."""
    order = ["Current Experience", "Desired Level", "Calculate", "Rune reference", "Next",
             "Current Experience"]
    roles = {"Calculate": Role.PUSH_BUTTON, "Next": Role.PUSH_BUTTON,
             "Rune reference": Role.TABLE}
    controls = [find(client, roles.get(name, Role.TEXT), name) for name in order]
    wait_for(lambda: is_focused(controls[0]), "focus in the experience box at start")
    for before, after in zip(order, order[1:]):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=True)
        target = controls[order.index(after, 1)]
        try:
            wait_for(lambda: is_focused(target), f"focus in {after} after Tab")
            check(True, f"Tab from {before} goes to {after}")
        except Timeout as timeout:
            check(False, str(timeout))


def check_commands(client):
    exp = find(client, Role.TEXT, "Current Experience")
    lvl = find(client, Role.TEXT, "Desired Level")
    clvl = find(client, Role.TEXT, "Current Lvl")
    Atspi.EditableText.set_text_contents(exp, "1000")
    Atspi.EditableText.set_text_contents(lvl, "20")
    wait_for(lambda: text_of(exp) == "1000" and text_of(lvl) == "20", "inputs 1000 and 20")
    # Orca speaks a box's line up to the end of its last attribute run: an empty
    # run at the last character would cut "1000" to "100".
    runs = [Atspi.Text.get_attribute_run(exp, offset, False) for offset in range(4)]
    expect([(run.start_offset, run.end_offset) for run in runs], [(0, 4)] * 4,
           "the experience box's attribute runs span its whole text")

    events.clear()
    press(find(client, Role.PUSH_BUTTON, "Calculate"))
    announced(RESULTS)
    expect(text_of(clvl), "9", "current level after Calculate")
    air = find(client, Role.TEXT, "Air runes required")
    expect(text_of(air), "694", "Air count after Calculate")
    expect(air.get_description().rsplit(". ", 1)[-1], "Can be crafted now.",
           "Air count's availability")
    body = find(client, Role.TEXT, "Body runes required")
    expect(body.get_description().rsplit(". ", 1)[-1],
           "Unlocks on the way to the desired level.", "Body count's availability")
    soul = find(client, Role.TEXT, "Soul runes required")
    expect(soul.get_description().rsplit(". ", 1)[-1], "Out of reach at the desired level.",
           "Soul count's availability")
    check(any(kind == "object:text-changed:insert" and source == clvl and data == "9"
              for kind, source, _, data, _ in events),
          "the current level's text change carries the new text")

    for button, message, level in [("Next", "Current level 9. Desired level 10.", "10"),
                                   ("Increase desired level", "Desired level 11.", "11"),
                                   ("Decrease desired level", "Desired level 10.", "10")]:
        events.clear()
        press(find(client, Role.PUSH_BUTTON, button))
        announced(message)
        expect(text_of(lvl), level, f"desired level after {button}")


def is_error_box(obj):
    try:
        return summary(obj) == (Role.ALERT, "Error")
    except GLib.Error:
        # A box that went away between the listing and the question.
        return False


def error_boxes(app):
    return [w for w in children(app) if w and is_error_box(w)]


def check_error_box_holds_commands(app, frame, client, program):
    """While an error box is open, the window takes no input, whoever asks:
    neither the buttons' Press nor the menu items' actions run their commands,
    and an edit changes nothing."""
    exp = find(client, Role.TEXT, "Current Experience")
    lvl = find(client, Role.TEXT, "Desired Level")
    clvl = find(client, Role.TEXT, "Current Lvl")
    Atspi.EditableText.set_text_contents(exp, "")
    wait_for(lambda: text_of(exp) == "", "an empty experience box")
    levels = (text_of(clvl), text_of(lvl))
    press(find(client, Role.PUSH_BUTTON, "Next"))
    box = wait_for(lambda: next(iter(error_boxes(app)), None), 'the box "Error" of Next')
    try:
        for name in ["Decrease desired level", "Increase desired level", "Next", "Calculate"]:
            press(find(client, Role.PUSH_BUTTON, name))
        for name in ["Calculate", "Next", "Decrease", "Increase", "Save", "Open", "Multiple",
                     "Exit"]:
            press(find(frame, Role.MENU_ITEM, name))
        Atspi.EditableText.set_text_contents(lvl, "3")
        settle()
    except GLib.Error as error:
        check(False, f"an action with the error box open: {error.message}")
    check(program.poll() is None, "the program still runs after Exit with the error box open")
    expect((text_of(clvl), text_of(lvl)), levels, "the levels after the commands")
    expect(len(error_boxes(app)), 1, "error boxes open")
    check(not os.path.exists("info.dat"), "no info.dat saved with the error box open")
    check(not any(summary(w) == (Role.DIALOG, "Mutiple Table")
                  and w.get_state_set().contains(Atspi.StateType.SHOWING)
                  for w in children(app) if w),
          "no multiples window shown with the error box open")
    press(find(box, Role.PUSH_BUTTON, "OK"))
    wait_for(lambda: not error_boxes(app), 'the box "Error" gone after OK')


def check_multiples(app, frame):
    press(find(frame, Role.MENU_ITEM, "Multiple"))
    dialog = wait_for(lambda: next((w for w in children(app)
                                    if summary(w) == (Role.DIALOG, "Mutiple Table")), None),
                      'dialog "Mutiple Table"')
    check(True, 'the multiples window is a dialog named "Mutiple Table"')
    sheet = wait_for(lambda: find(dialog, Role.TABLE, "Multiples"), "multiples sheet")
    expect(column_headers(sheet), ["Rune"] + [f"{n}x" for n in range(1, 11)],
           "multiples sheet column headers")
    expect((Atspi.Table.get_n_rows(sheet), Atspi.Table.get_n_columns(sheet)), (9, 11),
           "multiples sheet rows and columns: the kinds, not the headings")
    for row, column, wanted in [(0, 2, "Air, 2x, 11"), (0, 1, "Air, 1x, 1"),
                                (8, 2, "Nature, 2x, 91"), (8, 3, "Nature, 3x, empty")]:
        expect(spoken_cell(sheet, row, column), wanted, f"multiples sheet cell {row},{column}")


def check_edits_from_outside(client):
    """An AT-SPI client edits a box as the keyboard could, nothing more, and
    offsets from outside a text stand for its ends."""
    exp = find(client, Role.TEXT, "Current Experience")
    lvl = find(client, Role.TEXT, "Desired Level")
    clvl = find(client, Role.TEXT, "Current Lvl")
    air = find(client, Role.TEXT, "Air runes required")
    try:
        Atspi.EditableText.set_text_contents(clvl, "HACK")
        Atspi.EditableText.insert_text(air, 0, "X", 1)
        Atspi.EditableText.set_text_contents(lvl, "")
        Atspi.EditableText.insert_text(lvl, 0, "9" * 50, 50)
        Atspi.EditableText.set_text_contents(exp, "ab\r\ncd/ef")
        expect(text_of(clvl), "9", "the read-only current level after an edit")
        expect(text_of(air), "694", "the read-only Air count after an edit")
        expect(text_of(lvl), "99", "50 characters put into the desired level")
        expect(text_of(exp), "0", "a text with a line break put into the experience box")
        Atspi.EditableText.set_text_contents(lvl, "\t7")
        expect(text_of(lvl), "7", "a tab and 7 put into the desired level")
        Atspi.EditableText.set_text_contents(lvl, "")
        Atspi.EditableText.insert_text(lvl, 0, "5", PADDED_LENGTH)
        expect(text_of(lvl), "5", "5 inserted into the desired level with a length beyond it")
        expect(Atspi.Text.get_text(lvl, -1, 2**31 - 1), "5", "the text from -1 to INT_MAX")
        expect(Atspi.Text.get_text(lvl, -2**31, -1), "5", "the text from INT_MIN to the end (-1)")
        Atspi.Text.set_selection(lvl, 0, 100000, -2**31)
        expect(Atspi.Text.get_selection(lvl, 0).start_offset, 0,
               "a selection from 100000 back to INT_MIN starts at the start")
    except GLib.Error as error:
        check(False, f"an edit or an offset from outside: {error.message}")


def main():
    global qt_announces
    listener = Atspi.EventListener.new(record)
    for kind in ["object:state-changed:showing", "object:state-changed:focused",
                 "object:text-changed", "object:property-change", "object:announcement"]:
        listener.register(kind)
    # ASan fills fresh memory with 0xbe, where fresh pages hold zeros: so the
    # padding of a long insertion is NUL in either build.
    asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "malloc_fill_byte=0"]))
    program = subprocess.Popen([sys.argv[1]], env=dict(os.environ, ASAN_OPTIONS=asan_options))
    try:
        app, frame = find_application()
        qt_announces = [int(n) for n in app.get_toolkit_version().split(".")[:2]] >= [6, 8]
        client = check_tree(frame)
        check_rune_sheet(client)
        check_tab_order(client)
        check_commands(client)
        check_error_box_holds_commands(app, frame, client, program)
        check_multiples(app, frame)
        check_edits_from_outside(client)
    except Timeout as timeout:
        check(False, str(timeout))
    finally:
        program.terminate()
        program.wait(timeout=TIMEOUT)
    # SIGTERM saves the boxes as every close does.
    expect(program.returncode, 0, "the exit code after SIGTERM")
    with open("info.dat", "rb") as saved:
        expect(saved.read(), b"0/5/9\r\n", "info.dat after SIGTERM")
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

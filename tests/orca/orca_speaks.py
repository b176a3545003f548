"""What Orca says while a user works the Halvex Calculator with the keyboard.

Starts Orca with a debug log, then the program given as the first argument,
and drives both with real key presses (xdotool) as a user would: typing,
Tab, the Ctrl shortcuts, an error box, a count of the results and the
multiples window. After each step it waits for what Orca must say, read from
the log's SPEECH OUTPUT lines, and checks it. run.sh provides the X display,
window manager, D-Bus session and speech-dispatcher settings. Every wait
polls with a limit; nothing sleeps blindly. Each utterance Orca must say has a
bound of its own, and the first one missing ends the run with what Orca said,
long before CTest's timeout.

The program runs in the caller's locale; Orca, and the speech-dispatcher it
starts, speak their own words in English, the wording checked here.
"""

import locale
import os
import re
import signal
import subprocess
import sys
import threading
import time
import tty

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The shared results, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screenreader_results import KINDS, RESULTS  # noqa: E402

TIMEOUT = 40  # seconds: Orca on a busy two-core machine is slow, a broken one silent
UTTERANCE_BOUND = 20  # seconds for each utterance, from the one before it or the step's keys

failures = []
orca_release = 0  # the major release of the Orca that runs, from run.sh


class Timeout(Exception):
    pass


class Unheard(Exception):
    """An utterance Orca did not say in time: every later step would wait in vain."""


class OrcaElsewhere(Exception):
    """Another Orca of this user runs on the machine, so this one cannot."""


SKIPPED = 77  # the exit status that run.sh and CTest take for a skipped test


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def poll(condition, what, seconds=TIMEOUT):
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout(f"no {what} within {seconds} s")
        time.sleep(0.1)


class Speech:
    """What Orca speaks, in order, from the SPEECH OUTPUT lines of its debug log.

    Orca writes the log through Python's file buffering, which would hold a
    step's last lines back until later ones fill the buffer; to a terminal it
    writes each line at once. So the log goes to a pseudo-terminal, read here
    as it comes. `heard` waits for a step's utterances."""

    # The voice settings after the text may run on over further lines (Orca 51).
    LINE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: ?\{.*)?$")

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # lines as written, without CR added
        self.path = os.ttyname(self.slave)
        self.lock = threading.Lock()
        self.said = []
        self.seen = 0  # utterances already taken by a step
        self.last_line = time.monotonic()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            try:
                pending += os.read(self.master, 65536)
            except OSError:
                return
            self.last_line = time.monotonic()
            *lines, pending = pending.split(b"\n")
            spoken = [m.group(1) for m in (self.LINE.search(line.decode(errors="replace"))
                                           for line in lines) if m]
            with self.lock:
                self.said.extend(spoken)

    def wait_until_idle(self):
        """Waits until Orca has written nothing for a moment. Qt gives Orca
        100 ms to answer each key press; a late answer makes Qt deliver every
        key still waiting and then match the next answers to the wrong keys,
        which can lose or reorder a key. A user presses keys at such a pace;
        an AT-SPI client driving the program at once would not meet this."""
        try:
            poll(lambda: time.monotonic() - self.last_line > 0.4, "a pause in Orca's log", 10)
        except Timeout:
            # Orca 48 has been seen to log without a pause for a long while;
            # the key goes anyway, and what Orca then says is still checked.
            print("note: Orca's log had no pause in 10 s; the key goes now", flush=True)

    def utterances(self):
        with self.lock:
            return list(self.said)

    def step(self):
        """Starts a step: what was said before it is no answer to it."""
        self.seen = len(self.utterances())

    def since(self):
        return self.utterances()[self.seen:]

    def heard(self, *wanted, what):
        """Waits until the step's utterances hold `wanted` in this order, each an
        utterance matching the regular expression, each within UTTERANCE_BOUND of
        the one before it; gives them all. One that does not come ends the run."""
        position = 0
        for pattern in wanted:
            def found():
                said = self.since()
                return next((i + 1 for i in range(position, len(said))
                             if re.fullmatch(pattern, said[i])), None)
            try:
                position = poll(found, repr(pattern), UTTERANCE_BOUND)
            except Timeout:
                check(False, f"{what}: no {pattern!r} within {UTTERANCE_BOUND} s; "
                             f"Orca said {self.since()!r}, want in order {list(wanted)!r}")
                raise Unheard() from None
        check(True, what)
        return self.since()


speech = None  # what Orca says, once it runs


def key(*keys):
    """Presses each key or combination, such as "ctrl+c", as a user does: each
    modifier goes down or up, and the key is struck, once Orca has dealt with
    what came before. (A key held down meanwhile would repeat.)"""
    for combination in keys:
        *modifiers, last = combination.split("+")
        for action, name in ([("keydown", m) for m in modifiers] + [("key", last)]
                             + [("keyup", m) for m in reversed(modifiers)]):
            speech.wait_until_idle()
            subprocess.run(["xdotool", action, name], check=True)


def type_into(name, text, holds):
    """Types text into the focused box, named `name`, and waits until it holds
    `holds`: with a screen reader, Qt lets each key wait for Orca's answer,
    and a shortcut pressed meanwhile could overtake the keys still queued."""
    key(*text)
    box = control(name)
    poll(lambda: Atspi.Text.get_text(box, 0, -1) == holds, f"{holds!r} in {name}")


def said(text):
    """A pattern for exactly this utterance."""
    return re.escape(text)


def presented(text):
    """A pattern for what Orca says of an object, such as "Desired Level:
    text": Orca 43 and 48 end it with a full stop, Orca 51 does not."""
    return re.escape(text) + (r"\." if orca_release < 51 else "")


def named(text):
    """A pattern for an object's name and role, such as "Multiples dialog.":
    Orca 48 and 51 say it without the full stop that Orca 43 ends it with."""
    return re.escape(text) + r"\.?"


def window_named(caption):
    """The pattern for a window as Orca names it when it opens: Orca 43 and
    48 say its caption and "frame", Orca 51 the caption alone."""
    return re.escape(caption) if orca_release >= 51 else named(caption + " frame")


def selected(text=r"\S*"):
    """The pattern for a box's text that Orca reads as selected."""
    return text + r" ?selected" + (r"\." if orca_release < 51 else "")


def notification(message):
    """The patterns for a message the program announces. From Qt 6.8 on it is
    an announcement, which Orca 48 and 51 speak as the message alone; before,
    a notification: Orca 43 says "notification" and the message as one
    utterance, Orca 48 as two, one after the other."""
    if qt_announces():
        return [said(message)]
    if orca_release < 48:
        return [said("notification " + message)]
    return [said("notification"), said(message)]


def qt_announces():
    """Whether the program's Qt, which AT-SPI names, has announcements (6.8)."""
    app = next(a for a in children(Atspi.get_desktop(0))
               if a and a.get_name() == "halvex-calculator")
    return [int(n) for n in app.get_toolkit_version().split(".")[:2]] >= [6, 8]


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def find(obj, name):
    if obj.get_name() == name:
        return obj
    for child in children(obj):
        found = child and find(child, name)
        if found:
            return found
    return None


def control(name):
    """The program's control of that accessible name."""
    def found():
        app = next((a for a in children(Atspi.get_desktop(0))
                    if a and a.get_name() == "halvex-calculator"), None)
        return app and find(app, name)
    return poll(found, f"control {name!r} in the AT-SPI tree")


def click_on(name):
    """Clicks the middle of the program's control of that accessible name."""
    where = control(name).get_extents(Atspi.CoordType.SCREEN)
    speech.wait_until_idle()
    subprocess.run(["xdotool", "mousemove", str(where.x + where.width // 2),
                    str(where.y + where.height // 2), "click", "1"], check=True)


def english_messages(environment):
    """The caller's locale with messages in English, for Orca and the
    speech-dispatcher it starts. LC_ALL would override LC_MESSAGES, so its
    value moves to LANG in place of every LC_ variable it overrode; LANGUAGE
    would come before either for the gettext of Orca's Python."""
    english = dict(environment)
    every = english.pop("LC_ALL", "")
    if every:
        english = {k: v for k, v in english.items() if not k.startswith("LC_")}
        english["LANG"] = every
    english.pop("LANGUAGE", None)
    english["LC_MESSAGES"] = "C.UTF-8"
    return english


def other_orca():
    """The other Orca processes of this user, anywhere on the machine (pgrep
    sees across chroots), as pgrep lists them; empty when there is none."""
    return subprocess.run(["pgrep", "-a", "-u", str(os.getuid()), "-x", "orca"],
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def start_orca(folder):
    """Starts Orca; gives None when it quit at once. Orca quits when another
    Orca of the same user runs anywhere on the machine, saying so on its
    standard output only: then this test cannot run, which OrcaElsewhere says."""
    global speech
    running = other_orca()
    if running:
        raise OrcaElsewhere(running)
    speech = Speech()
    output_path = os.path.join(folder, "orca-output.txt")
    with open(output_path, "w") as output:
        orca = subprocess.Popen(["orca", "--user-prefs", os.path.join(folder, "prefs"),
                                 "--debug-file=" + speech.path],
                                env=english_messages(os.environ),
                                stdout=output, stderr=subprocess.STDOUT)
    try:
        poll(lambda: orca.poll() is not None or speech.utterances(), "word from Orca")
    except Timeout:
        pass
    if orca.poll() is not None:
        with open(output_path) as output:
            said_at_start = output.read()
        # Another Orca may have started between the look and this one.
        running = other_orca()
        if running or "Another screen reader process is already running" in said_at_start:
            raise OrcaElsewhere(running or said_at_start.strip())
        check(False, f"Orca quit at start with status {orca.returncode}: {said_at_start!r}")
        return None
    return orca


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def stop_speech_dispatcher():
    """Orca started it; it would outlive the test by its idle time."""
    pid_file = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "pid",
                            "speech-dispatcher.pid")
    try:
        with open(pid_file) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
    except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
        pass


def flat_review_reads_label():
    """Flat review reads a box's label too: the line above the experience
    box's holds its label. The first review key after a move of the focus
    reads from the focus; Orca 51 starts there anew at most later keys, so
    one key is all a test can rely on."""
    speech.step()
    key("shift+Tab")
    speech.heard(presented("Current Experience text"), what="Shift+Tab goes to the experience box")
    speech.step()
    key("KP_Home")
    said_now = speech.heard(r".+", what="KP_7 reads the line above the experience box")
    check(any("Current Experience:" in u for u in said_now),
          f'the line above the experience box reads its label "Current Experience:": '
          f"Orca said {said_now!r}")
    # The focus moves on, and flat review follows it; KP_Minus, which Orca 51
    # passes on to the program, would type a minus over the selected text.
    speech.step()
    key("Tab")
    speech.heard(presented("Desired Level text"), what="Tab goes back to the desired level")


def session():
    speech.heard(window_named("Zelvorn's Halvex Calculator v1.1"),
                 presented("Current Experience text"),
                 what="the window opens with the focus in the experience box")

    speech.step()
    type_into("Current Experience", "1000", holds="1000")
    key("Tab")
    speech.heard(presented("Desired Level text"), what="Tab goes to the desired level")

    # Back into a filled box: Orca reads the whole number, selected.
    speech.step()
    key("shift+Tab")
    said_now = speech.heard(presented("Current Experience text"), selected(),
                            what="Shift+Tab goes back to the experience box")
    check(any(re.fullmatch(selected("1000"), u) for u in said_now),
          f'the experience box reads "1000 selected.": Orca said {said_now!r}')

    speech.step()
    key("Tab")
    type_into("Desired Level", "20", holds="20")
    key("ctrl+c")
    speech.heard(*notification(RESULTS), what="Ctrl+C announces the results")

    if orca_release >= 48:
        flat_review_reads_label()
    else:
        # Orca 43 says nothing for a line of flat review here, with any binary.
        print("note: Orca 43 reads no line of flat review", flush=True)

    for keys, message in [("ctrl+n", "Current level 9. Desired level 10."),
                          ("ctrl+i", "Desired level 11.")]:
        speech.step()
        key(keys)
        speech.heard(*notification(message), what=f'{keys} announces "{message}"')

    # An error box: Orca reads its title and message, and where the focus lands.
    speech.step()
    key("ctrl+a")
    type_into("Desired Level", "5", holds="5")
    key("ctrl+c")
    speech.heard(presented("alert Error"),
                 said("Your desired level (5) must be greater than your current level (9)!"),
                 what="the error box is read with its message")
    speech.step()
    key("Return")
    said_now = speech.heard(presented("Desired Level text"), selected(),
                            what="OK closes the error box and the focus is back in the level")
    check(any(re.fullmatch(selected("5"), u) for u in said_now),
          f'the level box reads its one character, "5 selected.": Orca said {said_now!r}')

    # A count, by its name: clicked, and asked for by "where am I".
    speech.step()
    key("ctrl+a")
    type_into("Desired Level", "20", holds="20")
    key("ctrl+c")
    speech.heard(*notification(RESULTS), what="Calculate again with 1000 and 20")

    # The rune sheet, a stop of the Tab path after Calculate: read as a table,
    # cell by cell with the arrow keys. Orca 51 says its name and its size as
    # two utterances.
    speech.step()
    key("Tab", "Tab")
    said_now = speech.heard(rf".*table with {len(KINDS)} rows 3 columns.*",
                            what="Tab after Calculate reaches the rune sheet, read as a table")
    check("Rune reference" in " ".join(said_now),
          f'the rune sheet is named "Rune reference": Orca said {said_now!r}')
    speech.step()
    key("Down")
    speech.heard(r"(.*\W)?Mind(\W.*)?", what="Down in the rune sheet reads Mind's row")
    click_on("Chaos runes required")
    chaos = control("Chaos runes required")
    poll(lambda: chaos.get_state_set().contains(Atspi.StateType.FOCUSED),
         "focus in the clicked count")
    speech.step()
    key("KP_Enter")
    speech.heard(presented("Chaos runes required read only text"), presented("409"),
                 r"Chaos runes to craft .*Out of reach at the desired level\.",
                 what="where am I names the count's kind and availability")
    # Flat review goes by screen lines, where a count stands beside its kind's
    # row of the sheet; asked for the object under review, Orca names it.
    speech.step()
    key("KP_Insert+KP_Begin")
    speech.heard(presented("Chaos runes required read only text"),
                 what="flat review names the object under review by its kind")
    speech.step()
    key("KP_Subtract")
    if orca_release < 51:
        speech.heard(said("Leaving flat review."), what="KP_Minus leaves flat review")
    else:
        # Orca 51's log shows no event of this key at all, here or after a pause.
        print("note: Orca 51 is not heard leaving flat review", flush=True)

    # The multiples window: a table of the nine kinds, under its headings.
    # Orca 48 names the table again after its size: "... 11 columns Multiples";
    # Orca 51 says the size alone, as a sentence of its own.
    speech.step()
    key("alt+u")
    table = r"table with (\d+) rows (\d+) columns"
    if orca_release < 51:
        table += r"(\.| Multiples)"
    said_now = speech.heard(named("Mutiple Table dialog"), presented("Multiples"), table,
                            what="Alt+U opens the multiples window, read as a table")
    check(any((m := re.fullmatch(table, u)) and m.group(1, 2) == ("9", "11") for u in said_now),
          f'the multiples table has 9 rows, one per kind: Orca said {said_now!r}')
    speech.step()
    key("Down")
    speech.heard(presented("Rune") + "|" + presented("Air") + "|" + presented("Mind"),
                 what="Down moves to a row of the table")
    speech.step()
    key("ctrl+Home")
    said_now = speech.heard(presented("Air"), presented("1"), presented("11"),
                            what="Ctrl+Home reads the first row, Air's")
    check(not any(re.fullmatch(presented(heading), u) for heading in ("Rune", "1x", "10x")
                  for u in said_now),
          f"no heading is read as a cell: Orca said {said_now!r}")


def main():
    global orca_release
    program, folder, release = sys.argv[1:4]
    orca_release = int(release)
    try:
        locale.setlocale(locale.LC_ALL, "")
    except locale.Error:
        print(f"SKIP: the caller's locale ({os.environ.get('LC_ALL') or os.environ.get('LANG')}) "
              "is not installed; tools/install-deps.sh generates de_DE.UTF-8")
        return SKIPPED
    try:
        orca = start_orca(folder)
    except OrcaElsewhere as elsewhere:
        print(f"SKIP: another Orca of this user runs on this machine, and Orca starts "
              f"only once per user: {elsewhere}", flush=True)
        stop_speech_dispatcher()
        return SKIPPED
    if not orca:
        stop_speech_dispatcher()
        return 1
    app = None
    try:
        speech.heard(said("Screen reader on."), what='Orca starts: "Screen reader on."')
        speech.step()
        app = subprocess.Popen([program])
        session()
    except Timeout as timeout:
        check(False, str(timeout))
    except Unheard:
        pass  # the check has said what was missing
    finally:
        if app:
            stop(app)
        stop(orca)
        stop_speech_dispatcher()
    if failures:
        print("Orca said, in all:", *speech.utterances(), sep="\n  ", file=sys.stderr)
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

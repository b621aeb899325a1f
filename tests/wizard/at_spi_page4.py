#!/usr/bin/python3
"""Page 4 as a screen reader meets it over the AT-SPI bus.

Starts ciku on a sample library (page 3, the focus on Next), presses Enter
and reads page 4 from the bus: the list's role, count and first items, and
the item each key move announces. Prints the accessible tree it found.
Usage: at_spi_page4.py CIKU MAKE_SAMPLE_LIBRARY   (inside tests/wizard/with-at-spi.sh)
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

ciku, make_sample_library = sys.argv[1], sys.argv[2]
folder = tempfile.TemporaryDirectory()
library = os.path.join(folder.name, "sample.gds")
subprocess.run([make_sample_library, library, "1000"], check=True)
# make-sample-library's first entries: a word, its meaning, an empty item.
expected_first = ["apple0", "n. 苹果", "", "study1", "v. 学习", ""]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def pump(seconds):
    """Lets events from the bus arrive for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(what, find, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        pump(0.05)
    sys.exit(f"gave up after {seconds} s waiting for {what}")


def find(root, predicate):
    """The first object under root, root included, for which predicate holds."""
    if predicate(root):
        return root
    for child in root:
        if child is None or child.getRole() == pyatspi.ROLE_LIST_ITEM:
            continue
        found = find(child, predicate)
        if found is not None:
            return found
    return None


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def print_tree(accessible, depth=0, items=6):
    role = accessible.getRoleName()
    line = f"{'  ' * depth}{role} \"{accessible.name}\""
    if accessible.description:
        line += f" (description \"{accessible.description}\")"
    if accessible.getRole() == pyatspi.ROLE_LIST:
        line += f", {accessible.childCount} items"
    print(line)
    if accessible.getRole() == pyatspi.ROLE_LIST:
        for index in range(min(items, accessible.childCount)):
            item = accessible.getChildAtIndex(index)
            states = [pyatspi.stateToString(s) for s in (pyatspi.STATE_FOCUSED, pyatspi.STATE_SELECTED)
                      if item.getState().contains(s)]
            print(f"{'  ' * (depth + 1)}{item.getRoleName()} \"{item.name}\" {' '.join(states)}".rstrip())
        if accessible.childCount > items:
            print(f"{'  ' * (depth + 1)}... {accessible.childCount - items} more")
        return
    for child in accessible:
        if child is not None and showing(child):
            print_tree(child, depth + 1)


focused = []


def on_focus(event):
    if event.detail1 == 1:
        focused.append((event.source.getRoleName(), event.source.name))


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

program = subprocess.Popen([ciku, library])
try:
    app = wait_for("ciku on the AT-SPI bus",
                   lambda: next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "ciku"), None))
    frame = wait_for("the wizard window", lambda: find(app, lambda a: a.getRole() == pyatspi.ROLE_FRAME))
    check(frame.name == "Corvantis词库整理辅助工具V1.1", f"window name {frame.name!r}")

    # Page 3: the focus is on Next, so Enter previews.
    next_button = wait_for("page 3's focused Next button", lambda: find(
        frame, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.getState().contains(pyatspi.STATE_FOCUSED)))
    check(next_button.name.startswith("下一步"), f"focused button on page 3 is {next_button.name!r}")
    check(next_button.description == "打开源文件：", f"page 3 button description {next_button.description!r}")

    del focused[:]
    subprocess.run(["xdotool", "key", "Return"], check=True)
    listbox = wait_for("page 4's list", lambda: find(
        frame, lambda a: a.getRole() == pyatspi.ROLE_LIST and showing(a) and a.childCount > 0))
    pump(0.5)
    print("Page 4 as the AT-SPI bus shows it:")
    print_tree(frame)
    print("focus on the way to page 4:", focused)

    check(listbox.name == "读取数据如下，请确认：", f"list name {listbox.name!r}")
    check(listbox.childCount == 3000, f"list count {listbox.childCount}")
    names = [listbox.getChildAtIndex(i).name for i in range(len(expected_first))]
    check(names == expected_first, f"first items {names}")
    check(all(role == "list" or role == "list item" for role, _ in focused),
          f"the focus touched other controls on the way: {focused}")
    check(focused and focused[-1] == ("list item", "apple0"), f"last focus on the way {focused[-1:]}")

    # Every move announces the item it lands on.
    for key, row in [("Down", 1), ("End", 2999), ("Home", 0), ("Next", None)]:
        del focused[:]
        subprocess.run(["xdotool", "key", key], check=True)
        wait_for(f"a focus event after {key}", lambda: focused[-1] if focused else None, 10)
        pump(0.2)
        print(f"{key}: {focused}")
        if row is not None:
            want = listbox.getChildAtIndex(row).name
            check(focused[-1] == ("list item", want), f"{key} announced {focused}, wanted {want!r}")
        check(len(focused) == 1, f"{key} announced {len(focused)} times")
finally:
    program.terminate()
    program.wait(10)

if failures:
    sys.exit(f"{len(failures)} checks failed")
print("page 4 reaches the AT-SPI bus as a list of named items")

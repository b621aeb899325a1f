#!/usr/bin/python3
"""The wizard as a screen reader meets it over the AT-SPI bus.

Starts ciku on a sample library (page 3, the focus on Next) and reads from
the bus what a screen reader reads: on page 3 the library's title and path,
named and labelled by the page's caption, the path in the Tab order; on
page 4 the list as a one-column table, its size and first rows (an empty row
named as blank), and the row each key move announces; on pages 5 and 2 the
radio buttons labelled by their group; on page 1 the page's text. Prints
page 4's accessible tree.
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
# make-sample-library's first entries: a word, its meaning, an empty item
# (named 空, "blank", the word a screen reader says for an empty line).
expected_first = ["apple0", "n. 苹果", "空", "study1", "v. 学习", "空"]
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
    if root.getRole() == pyatspi.ROLE_TABLE:
        return None  # its rows are many, and none is a control we look for
    for child in root:
        if child is None:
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
    if accessible.getRole() == pyatspi.ROLE_TABLE:
        table = accessible.queryTable()
        line += f", {table.nRows} rows, {table.nColumns} column"
    print(line)
    if accessible.getRole() == pyatspi.ROLE_TABLE:
        for index in range(min(items, accessible.childCount)):
            item = accessible.queryTable().getAccessibleAt(index, 0)
            states = [pyatspi.stateToString(s) for s in (pyatspi.STATE_FOCUSED, pyatspi.STATE_SELECTED)
                      if item.getState().contains(s)]
            print(f"{'  ' * (depth + 1)}{item.getRoleName()} \"{item.name}\" {' '.join(states)}".rstrip())
        if accessible.childCount > items:
            print(f"{'  ' * (depth + 1)}... {accessible.childCount - items} more")
        return
    for child in accessible:
        if child is not None and showing(child):
            print_tree(child, depth + 1)


def labelled_by(accessible):
    """The names of the objects that label accessible."""
    return [relation.getTarget(i).name for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


def focused_control(what, predicate=lambda a: True):
    return wait_for(what, lambda: find(frame, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED)
                                       and showing(a) and predicate(a)), 30)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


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

    # Page 3: the focus is on Next, which says which library was chosen.
    next_button = focused_control("page 3's focused Next button", lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    check(next_button.name.startswith("下一步"), f"focused button on page 3 is {next_button.name!r}")
    title = find(frame, lambda a: a.getRole() == pyatspi.ROLE_LABEL and showing(a) and a.name
                 and "打开源文件：" in labelled_by(a))
    check(title is not None, "page 3's title is not a label labelled by the page's caption")
    path = find(frame, lambda a: a.getRole() == pyatspi.ROLE_TEXT and showing(a))
    check(path is not None, "page 3 shows no path box")
    if title is not None and path is not None:
        text = path.queryText().getText(0, -1)
        check(text == library, f"path box shows {text!r}")
        check(next_button.description == f"打开源文件：{title.name}，{library}",
              f"page 3 button description {next_button.description!r}")
        states = path.getState()
        check(all(states.contains(s) for s in (pyatspi.STATE_ENABLED, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_READ_ONLY)),
              "the path box is not read-only, enabled and focusable: "
              + " ".join(pyatspi.stateToString(s) for s in states.getStates()))
        check(path.name == "打开源文件：" and "打开源文件：" in labelled_by(path),
              f"path box named {path.name!r}, labelled by {labelled_by(path)}")
        # In the reading order: Tab from Next passes Close and reaches the path.
        key("Tab")
        key("Tab")
        reached = focused_control("the path box after two Tabs", lambda a: a.getRole() == pyatspi.ROLE_TEXT)
        check(reached.queryText().getText(0, -1) == library, "Tab did not reach the path box")
        key("shift+Tab")
        key("shift+Tab")
        focused_control("Next again", lambda a: a.name.startswith("下一步"))

    del focused[:]
    key("Return")
    listbox = wait_for("page 4's table", lambda: find(
        frame, lambda a: a.getRole() == pyatspi.ROLE_TABLE and showing(a) and a.childCount > 0))
    pump(0.5)
    print("Page 4 as the AT-SPI bus shows it:")
    print_tree(frame)
    print("focus on the way to page 4:", focused)

    table = listbox.queryTable()
    check(listbox.name == "读取数据如下，请确认：", f"table name {listbox.name!r}")
    check((table.nRows, table.nColumns) == (3000, 1), f"table size {table.nRows} x {table.nColumns}")
    names = [table.getAccessibleAt(i, 0).name for i in range(len(expected_first))]
    check(names == expected_first, f"first rows {names}")
    cell = table.getAccessibleAt(4, 0)
    check(cell.getRole() == pyatspi.ROLE_TABLE_CELL and table.getRowAtIndex(cell.getIndexInParent()) == 4,
          "row 4's cell does not know its row")
    check(all(role == "table" or role == "table cell" for role, _ in focused),
          f"the focus touched other controls on the way: {focused}")
    check(focused and focused[-1] == ("table cell", "apple0"), f"last focus on the way {focused[-1:]}")

    # Every move announces the row it lands on, a blank row too.
    for name, row in [("Down", 1), ("Down", 2), ("End", 2999), ("Home", 0), ("Next", None)]:
        del focused[:]
        key(name)
        wait_for(f"a focus event after {name}", lambda: focused[-1] if focused else None, 10)
        pump(0.2)
        print(f"{name}: {focused}")
        if row is not None:
            want = table.getAccessibleAt(row, 0).name
            check(focused[-1] == ("table cell", want), f"{name} announced {focused}, wanted {want!r}")
        check(len(focused) == 1, f"{name} announced {len(focused)} times")

    # Pages 5 and 2: each choice labelled by its group's caption.
    for keys, group in [(["alt+n"], "指定生成文件格式："), (["alt+u", "alt+u", "alt+u"], "指定源文件格式：")]:
        for name in keys:
            key(name)
            pump(0.3)
        choice = wait_for(f"a radio button under {group}", lambda: find(
            frame, lambda a: a.getRole() == pyatspi.ROLE_RADIO_BUTTON and showing(a)
            and a.getState().contains(pyatspi.STATE_CHECKED)))
        check(group in labelled_by(choice), f"{choice.name!r} is labelled by {labelled_by(choice)}, not {group!r}")

    # Page 1: its text is what the focused Next says.
    key("alt+u")
    first = focused_control("page 1's Next", lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON
                            and a.name.startswith("下一步") and "使用说明" in a.description)
    check(first.description.startswith("欢迎使用... ... 使用说明： 本软件实现")
          and "程序生成文件。" in first.description, f"page 1 description {first.description!r}")
finally:
    program.terminate()
    program.wait(10)

if failures:
    sys.exit(f"{len(failures)} checks failed")
print("the wizard reaches the AT-SPI bus as a screen reader reads it")

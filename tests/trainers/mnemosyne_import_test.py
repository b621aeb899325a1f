#!/usr/bin/python3
"""Imports gds2emc's Anki package and table into Mnemosyne, a trainer from
Debian, through Mnemosyne's own importers, headless, as a user's import would,
each into a fresh data folder; then reads back what Mnemosyne stored.

    mnemosyne_import_test.py GDS2EMC

Exit status 0 when every check passed, 1 when one failed, 77 (skipped) when
Mnemosyne is not installed (scripts/install-dependencies.sh trainers).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HEADER_SIZE = 290
RECORD_SIZE = 128


def library(title, entries):
    """The bytes of a .gds library: the title at header byte 12, then one
    record per entry, the word (GBK) at byte 0 and the meaning at byte 60."""
    header = bytearray(HEADER_SIZE)
    header[12:12 + len(title)] = title
    records = bytearray()
    for word, meaning in entries:
        record = bytearray(RECORD_SIZE)
        record[0:len(word)] = word
        record[60:60 + len(meaning)] = meaning
        records += record
    return bytes(header + records)


def gbk(text):
    return text.encode("gbk")


def import_into_mnemosyne(data_dir, file_name, importer):
    """Runs in a process of its own: one Mnemosyne per process."""
    os.environ["HOME"] = data_dir
    from mnemosyne.script import Mnemosyne
    mnemosyne = Mnemosyne(data_dir)
    widget = mnemosyne.main_widget()
    errors = []
    widget.show_error = errors.append
    widget.show_information = lambda text: None
    formats = [f for f in mnemosyne.component_manager.all("file_format") if type(f).__name__ == importer]
    formats[0].do_import(file_name)
    database = mnemosyne.database()
    database.save()
    facts = {}
    for fact_id, key, value in database.con.execute(
            "SELECT f.id, d.key, d.value FROM facts f JOIN data_for_fact d ON d._fact_id = f._id"):
        facts.setdefault(fact_id, {})[key] = value
    tags = sorted(name for (name,) in database.con.execute("SELECT name FROM tags"))
    cards = database.con.execute("SELECT count(*) FROM cards").fetchone()[0]
    mnemosyne.finalise()
    print(json.dumps({"errors": errors, "facts": facts, "tags": tags, "cards": cards}))


class Checks:
    def __init__(self):
        self.failures = 0

    def equal(self, what, actual, expected):
        if actual != expected:
            self.failures += 1
            print(f"FAILED: {what}:\n  actual:   {actual!r}\n  expected: {expected!r}")
        else:
            print(f"ok: {what}")


def run_import(data_dir, file_name, importer):
    result = subprocess.run([sys.executable, __file__, "--import", data_dir, file_name, importer],
                            capture_output=True, text=True, timeout=240)
    if result.returncode != 0:
        raise RuntimeError(f"Mnemosyne's {importer} import failed:\n{result.stdout}\n{result.stderr}")
    return json.loads(result.stdout.strip().splitlines()[-1])


def main(gds2emc):
    try:
        import mnemosyne.script  # noqa: F401
    except ImportError:
        print("Mnemosyne is not installed: bash scripts/install-dependencies.sh trainers")
        return 77

    checks = Checks()
    scratch = tempfile.mkdtemp(prefix="ciku-mnemosyne-")
    try:
        # Awkward entries: entities, quotes, line breaks (a lone CR among
        # them), bytes that are not GBK, the same word twice, an entry without
        # a word, Anki's own markup for sound and LaTeX (shown as text, never
        # a media file or a formula).
        cet4 = os.path.join(scratch, "cet4.gds")
        with open(cet4, "wb") as f:
            f.write(library(b"CET4", [
                (b"R&D", b"a & b"),
                (b"<b>bold</b>", gbk('say "hi"')),
                (b"one\ntwo", gbk("v. 放弃")),
                (b"ab\xff", gbk("词")),
                (b"abandon", gbk("v. 放弃")),
                (b"   ", b"no word"),
                (b"abandon", gbk("n. 放任")),
                (b"one\rtwo", b"x\r\ny"),
                (b"[sound:a.mp3]", b"[latex]x^2[/latex] [$]y[/$]"),
            ]))
        cet6 = os.path.join(scratch, "cet6.gds")
        with open(cet6, "wb") as f:
            f.write(library(b"CET6", [(b"abandon", gbk("v. 放弃")), (b"abide", b"v.")]))

        package = os.path.join(scratch, "shelf.apkg")
        subprocess.run([gds2emc, "--to=apkg", "-o", package, cet4, cet6], check=True, capture_output=True)
        expected_facts = sorted([
            {"0": "R&amp;D", "1": "a &amp; b"},
            {"0": "&lt;b&gt;bold&lt;/b&gt;", "1": "say &quot;hi&quot;"},
            {"0": "one<br>two", "1": "v. 放弃"},
            {"0": "ab\ufffd", "1": "词"},
            {"0": "abandon", "1": "v. 放弃"},
            {"0": "abandon", "1": "n. 放任"},
            {"0": "abandon", "1": "v. 放弃"},
            {"0": "abide", "1": "v."},
            {"0": "one<br>two", "1": "x<br>y"},
            {"0": "&#91;sound:a.mp3]", "1": "&#91;latex]x^2&#91;/latex] &#91;$]y&#91;/$]"},
        ], key=json.dumps)

        # Mnemosyne unpacks beside the package: give it a folder of its own.
        for attempt in ("first import", "second import of the same package"):
            data_dir = os.path.join(scratch, "data-package")
            os.makedirs(data_dir, exist_ok=True)
            imported = run_import(data_dir, package, "Anki2")
            checks.equal(f"package, {attempt}: no error", imported["errors"], [])
            checks.equal(f"package, {attempt}: every entry with a word is one fact, as written",
                         sorted(imported["facts"].values(), key=json.dumps), expected_facts)
            checks.equal(f"package, {attempt}: one card per fact", imported["cards"], len(expected_facts))
            checks.equal(f"package, {attempt}: a tag per deck", [t for t in imported["tags"] if t.startswith("CET")],
                         ["CET4", "CET6"])

        # The table: Mnemosyne's own table import takes it while every field
        # has text; it refuses a line whose meaning is empty.
        table_library = os.path.join(scratch, "table.gds")
        with open(table_library, "wb") as f:
            f.write(library(b"Table", [(b"apple", gbk("n. 苹果")), (b"a  \t b", b"x \n y"), (b"   ", b"no word")]))
        table = os.path.join(scratch, "table.tsv")
        subprocess.run([gds2emc, "--to=tsv", "-o", table, table_library], check=True, capture_output=True)
        imported = run_import(os.path.join(scratch, "data-table"), table, "Tsv")
        checks.equal("table: no error", imported["errors"], [])
        checks.equal("table: a fact per line, front and back",
                     sorted(imported["facts"].values(), key=json.dumps),
                     sorted([{"f": "apple", "b": "n. 苹果"}, {"f": "a b", "b": "x y"}], key=json.dumps))

        empty_meaning = os.path.join(scratch, "empty.gds")
        with open(empty_meaning, "wb") as f:
            f.write(library(b"Empty", [(b"apple", b""), (b"pear", b"n.")]))
        table = os.path.join(scratch, "empty.tsv")
        subprocess.run([gds2emc, "--to=tsv", "-o", table, empty_meaning], check=True, capture_output=True)
        imported = run_import(os.path.join(scratch, "data-empty"), table, "Tsv")
        checks.equal("table with an empty meaning: refused by Mnemosyne, nothing imported",
                     (len(imported["errors"]) == 1, imported["facts"]), (True, {}))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--import":
        import_into_mnemosyne(*sys.argv[2:])
        sys.exit(0)
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""The three forms of the report made by the real program from one source.

The text listing, the web page and the JSON document of the bundled sample
must show the same entries (names, classes and lines); the page must pass
tidy with nothing reported; the document must parse, fit its schema in docs/
and answer jq; SOURCE_DATE_EPOCH sets its moment; a device listing stays the
text whatever /HTML says.

Usage: forms_test.py KELDA SAMPLE SCHEMA [PAGE...]  (further pages for tidy)
"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
LISTS = {"KELDA Variables List": "variables",
         "KELDA Procedures and Functions List": "routines",
         "KELDA Builtin Procedures List": "builtins",
         "KELDA Reserved Words List": "reserved"}
CLASSES = {"variable": "variables", "routine": "routines", "builtin": "builtins",
           "reserved": "reserved"}


def text_entries(listing):
    """(list, name, lines) of every entry of a text listing."""
    entries, current = [], None
    for line in listing.split("\n"):
        title = line.split("  ")[0]
        if title in LISTS:
            current = LISTS[title]
            continue
        if not line.strip() or line.startswith(("=", "Source file:", "Tables full:")):
            continue
        if line.startswith(" ") and line.lstrip().startswith("Page "):
            continue  # the page field of a heading under a long source name
        if current is None:
            continue
        if line[0] != " ":
            name, _, rest = line.partition(" ")
            entries.append((current, name, []))
            line = rest.lstrip(" -")
        entries[-1][2].extend(int(n) for n in line.split())
    return entries


class PageEntries(html.parser.HTMLParser):
    """(list, name, lines) of every entry of the page's lists."""

    def __init__(self):
        super().__init__()
        self.entries, self.part = [], None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "li" and attrs.get("id", "").startswith("n-"):
            self.entries.append(["", "", []])
        elif self.entries and tag == "span":
            classes = attrs.get("class", "").split()
            self.part = "name" if "name" in classes else "kind" if "kind" in classes else None
        elif self.entries and tag == "a" and attrs.get("href", "").startswith("#L"):
            self.part = "line"

    def handle_endtag(self, tag):
        self.part = None

    def handle_data(self, data):
        if not self.entries or self.part is None:
            return
        entry = self.entries[-1]
        if self.part == "name":
            entry[1] += data
        elif self.part == "kind":
            entry[0] = CLASSES[data]
        else:
            entry[2].append(int(data))


def page_entries(page):
    parser = PageEntries()
    parser.feed(page)
    return [tuple(e) for e in parser.entries]


def main():
    kelda, sample, schema_path = (os.path.abspath(a) for a in sys.argv[1:4])
    missing = [t for t in ("tidy", "jq") if shutil.which(t) is None]
    if missing:
        print("skipped: not installed:", " ".join(missing))
        return SKIP
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    work = tempfile.mkdtemp(prefix="kelda-forms-")
    env = dict(os.environ, SOURCE_DATE_EPOCH="1703419200")
    env.pop("KELDA_LPT1", None)

    def run(*args, **kwargs):
        return subprocess.run([kelda, *args], cwd=work, env=kwargs.pop("env", env),
                              stdin=subprocess.DEVNULL, capture_output=True, **kwargs)

    try:
        shutil.copyfile(sample, os.path.join(work, "payroll.pas"))
        lists = ["--builtins", "--reserved", "--dialect=tp", "-q"]
        text = run(*lists, "-o", "-", "payroll.pas", check=True).stdout.decode()
        page_run = run(*lists, "--format=html", "payroll.pas", check=True)
        expect(page_run.stdout == b"", "the page goes to its file, not to standard output")
        with open(os.path.join(work, "payroll.html"), encoding="utf-8") as f:
            page = f.read()
        document = run(*lists, "--format=json", "-o", "-", "payroll.pas", check=True).stdout
        data = json.loads(document)

        # The same entries in all three forms.
        from_text = [(l, n, lines) for l, n, lines in text_entries(text)]
        expect(len(from_text) > 100, f"the text listing has its entries ({len(from_text)})")
        expect(page_entries(page) == from_text, "the page shows the text listing's entries")
        from_json = [(s["list"], s["name"], s["lines"]) for s in data["symbols"]]
        expect(from_json == from_text, "the JSON document holds the text listing's entries")

        # Only the text and the page are shaped by the options.
        narrow = ["--unreferenced", "-q"]
        text1 = run(*narrow, "-o", "-", "payroll.pas", check=True).stdout.decode()
        run(*narrow, "--format=html", "-o", "u.html", "payroll.pas", check=True)
        with open(os.path.join(work, "u.html"), encoding="utf-8") as f:
            page1 = f.read()
        expect(page_entries(page1) == text_entries(text1),
               "the page honours --unreferenced as the text does")
        expect(all(len(lines) <= 1 for _, _, lines in page_entries(page1)),
               "--unreferenced keeps names of one line")
        full = json.loads(run(*narrow, "--format=json", "-o", "-", "payroll.pas",
                              check=True).stdout)
        expect(len(full["symbols"]) == data["symbols"].__len__(),
               "the JSON document holds every symbol whatever the options")

        # Every page passes tidy with nothing to report.
        for path in [os.path.join(work, "payroll.html"), os.path.join(work, "u.html"),
                     *sys.argv[4:]]:
            tidy = subprocess.run(["tidy", "-errors", "-quiet", path], capture_output=True)
            expect(tidy.returncode == 0 and tidy.stdout == b"" and tidy.stderr == b"",
                   f"tidy reports nothing on {os.path.basename(path)}: {tidy.returncode} "
                   f"{tidy.stderr[:300]!r}")

        # The document: its schema, its moment, and the query of the manual.
        try:
            import jsonschema
            jsonschema.validate(data, json.load(open(schema_path)))
        except ImportError:
            print("note: python3-jsonschema is not installed; the schema is not checked")
        except Exception as error:  # a validation error names the place
            failures.append(f"the document fits its schema: {error}")
        expect(data["generated"] == "2023-12-24T12:00:00Z", "SOURCE_DATE_EPOCH sets the moment")
        expect(data["file"] == "payroll.pas" and data["dialect"] == "TP"
               and data["lines"] == 375 and data["unrecorded"] == 0, "the document's facts")
        pipe = subprocess.run(
            f"'{kelda}' --format=json -o - payroll.pas | jq -c '.symbols[] | "
            "select(.list==\"variables\" and (.lines|length)==1) | .name'",
            shell=True, cwd=work, env=env, capture_output=True, check=True)
        once = [json.loads(n) for n in pipe.stdout.decode().split()]
        expect(once and all(any(s["name"] == n and len(s["lines"]) == 1 for s in data["symbols"])
                            for n in once), "jq finds the variables of one line")

        # The DOS face: /HTML names the page .HTM; a printer gets the text.
        shutil.copyfile(sample, os.path.join(work, "PAYROLL.PAS"))
        run("payroll", "/html", "/tp", check=True)
        with open(os.path.join(work, "PAYROLL.HTM"), encoding="utf-8") as f:
            expect(f.read().startswith("<!DOCTYPE html>"), "/HTML writes PAYROLL.HTM")
        printer = dict(env, KELDA_LPT1=os.path.join(work, "printed"))
        run("payroll", "lpt1", "/html", env=printer, check=True)
        with open(os.path.join(work, "printed"), "rb") as f:
            expect(f.read().startswith(b"Source file: PAYROLL.PAS"),
                   "a device listing is the text whatever /HTML says")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

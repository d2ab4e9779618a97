#!/usr/bin/env python3
"""Judges a scripted run's report against the expectations file.

    drive_judge.py EXPECTED REPORT ERRORS EXIT_CODE

REPORT is what the run wrote on standard output, ERRORS what it wrote on standard error. The
"drive: " lines of REPORT are judged against the expectations whose text starts "drive:", and
the "settings: " lines of ERRORS against those whose text starts "settings:": each stream in
its own order, since the two are not written in step with each other. The run must have exited
0 with "drive: done" as its last report line. Each line is normalised (process numbers, the
run's folders, ULIDs, version codes, time labels, sizes and geometry that depends on the face)
and compared in order with the expectations, one per line of EXPECTED:

    ROW = TEXT      the normalised line equals TEXT
    ROW ~ REGEX     the normalised line matches REGEX in full
    ROW ? STEP      a step not built yet: its one pending line, or, once it is built, whatever
                    it prints up to the line that the next expectation takes

Blank lines and lines starting with "#" are skipped. Each failure is printed with its row;
the judge closes with "N passed, N failed" and fails when any failed.
"""
import re
import sys

PENDING = "drive: step   {} is not in this build yet"
SETTINGS = "settings:"

# In order: later rules see what earlier ones wrote.
NORMALISATIONS = [
    (re.compile(r"penloft-drive-\d+"), "penloft-drive-<pid>"),
    (re.compile(r"(penloft-[\w.]+)-\d+(\.penloft(?:\.json)?)"), r"\1-<pid>\2"),
    (re.compile(r'(?:/[^\s"/]+)*/penloft-drive-<pid>(?=/)'), "<run>"),
    (re.compile(r'(?:/[^\s"/]+)*/examples/'), "<examples>/"),
    (re.compile(r"\b[0-9A-HJKMNP-TV-Z]{26}\b"), "<ulid>"),
    # A version code: the step's time in hexadecimal milliseconds, a hyphen, the version's number.
    (re.compile(r"\b[0-9a-f]{12}-\d+\b"), "<code>"),
    (re.compile(r"\b\d+\.\d+\.\d+(?:[-+][\w.]+)?\b"), "<version>"),
    (re.compile(r"\b\d{1,2}:\d{2}(?::\d{2})?\b"), "<time>"),
    (re.compile(r"\b\d+ (?:seconds?|minutes?|hours?|days?) ago\b"), "<ago>"),
    (re.compile(r"\b\d+ bytes\b"), "<n> bytes"),
    (re.compile(r"\bat \d+(?:\.\d+)? ms\b"), "at <ms> ms"),
    # Geometry that follows the face: pixel figures, caret points, frame and shaping counts.
    (re.compile(r"-?\d+(?:\.\d+)?x\s*-?\d+(?:\.\d+)?px"), "<w>x<h>px"),
    (re.compile(r"\s*-?\d+(?:\.\d+)?px"), " <px>px"),
    (re.compile(r"x\s+-?\d+ y\s+-?\d+"), "x <x> y <y>"),
    (re.compile(r"drawn\s+\d+"), "drawn <n>"),
    (re.compile(r"shaped\s+\d+ ·"), "shaped <n> ·"),
    (re.compile(r"^drive: shaped \d+ blocks"), "drive: shaped <n> blocks"),
    (re.compile(r"· \d+ blocks shaped for it"), "· <n> blocks shaped for it"),
    # Spelling guesses depend on the machine's dictionary.
    (re.compile(r"(guesses?) .*"), r"\1 <guesses>"),
]


def normalise(line):
    for pattern, replacement in NORMALISATIONS:
        line = pattern.sub(replacement, line)
    return line


class Expectation:
    def __init__(self, row, kind, text, number):
        self.row, self.kind, self.text, self.number = row, kind, text, number
        self.pattern = re.compile(text) if kind == "~" else None
        self.of_settings = kind != "?" and text.startswith(SETTINGS)

    def takes(self, line):
        if self.kind == "=":
            return line == self.text
        if self.kind == "~":
            return self.pattern.fullmatch(line) is not None
        return line == PENDING.format(self.text)


def read_expectations(path):
    expectations = []
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            match = re.fullmatch(r"(\d+) ([=~?]) (.*)", line)
            if not match:
                raise SystemExit(f"{path}:{number}: not an expectation: {line}")
            expectations.append(Expectation(int(match[1]), match[2], match[3], number))
    return expectations


def compare(expectations, lines):
    """Walks one stream's lines against its expectations in order: (passed, failures)."""
    failures = []
    passed = 0
    at = 0
    for index, expectation in enumerate(expectations):
        if expectation.kind == "?":
            # A built step's lines run up to the first line the next expectation takes; when no
            # later line is taken, the step has its own pending line or nothing.
            following = next((e for e in expectations[index + 1:] if e.kind != "?"), None)
            end = at
            while end < len(lines) and not (following and following.takes(lines[end])):
                end += 1
            if end < len(lines) or following is None:
                at = end
            elif at < len(lines) and expectation.takes(lines[at]):
                at += 1
            passed += 1
            continue
        if at >= len(lines):
            failures.append(f"row {expectation.row}: expected {expectation.text!r}, but the report ended")
            continue
        if expectation.takes(lines[at]):
            passed += 1
        else:
            failures.append(f"row {expectation.row}: expected {expectation.text!r}\n{' ' * 8}got      {lines[at]!r}")
        at += 1
    for extra in lines[at:]:
        failures.append(f"after the last row: unexpected {extra!r}")
    return passed, failures


def judge(expectations, lines, settings_lines, exit_code):
    """`lines` are the report's "drive: " lines, `settings_lines` the "settings: " lines of its
    standard error, both normalised."""
    failures = []
    if exit_code != 0:
        failures.append(f"the run exited {exit_code}, not 0")
    if not lines or lines[-1] != "drive: done":
        failures.append(f"the last line is {lines[-1]!r}, not 'drive: done'" if lines else "the run printed nothing")
    passed = 0
    for of_settings, stream in ((False, lines), (True, settings_lines)):
        judged = [e for e in expectations if e.of_settings == of_settings]
        stream_passed, stream_failures = compare(judged, stream)
        passed += stream_passed
        failures += stream_failures
    return passed, failures


def lines_starting(path, prefix):
    with open(path, encoding="utf-8") as stream:
        return [normalise(line.rstrip("\n")) for line in stream if line.startswith(prefix)]


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    expectations = read_expectations(argv[1])
    lines = lines_starting(argv[2], "drive: ")
    settings_lines = lines_starting(argv[3], SETTINGS + " ")
    passed, failures = judge(expectations, lines, settings_lines, int(argv[4]))
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

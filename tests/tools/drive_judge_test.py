#!/usr/bin/env python3
"""The scripted run's judge: what it normalises, what each kind of expectation takes, and the
failures it reports with their rows."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import drive_judge  # noqa: E402


def expectations(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as file:
        file.write(text)
    try:
        return drive_judge.read_expectations(file.name)
    finally:
        os.unlink(file.name)


class NormaliseTest(unittest.TestCase):
    def test_machine_and_run_specific_parts(self):
        cases = [
            ("drive: saving to /srv/x/penloft-drive-4242/penloft-drive-4242.penloft.json",
             "drive: saving to <run>/penloft-drive-<pid>.penloft.json"),
            ("drive: opening /opt/p/bin/examples/orchard.penloft.json", "drive: opening <examples>/orchard.penloft.json"),
            ("drive: lists fixture /t/penloft-drive-7/penloft-lists-7.penloft.json",
             "drive: lists fixture <run>/penloft-lists-<pid>.penloft.json"),
            ("drive: take 01HZX3K9Q8W2N4M6P7R8S9T0VA kept", "drive: take <ulid> kept"),
            ("drive: export to Orchard 01a27f2ca452-17.md landed true",
             "drive: export to Orchard <code>.md landed true"),
            ("drive: update 1.4.2 at 09:41, 3 minutes ago", "drive: update <version> at <time>, <ago>"),
            ("drive: bundle 4332 bytes · history 4537 bytes · notice None",
             "drive: bundle <n> bytes · history <n> bytes · notice None"),
            ("drive: undo   blocks  4 · drawn  4 · column  702x  348px · viewport  636px · air  48px · "
             "scroll   -0.0px · shaped   9 · caret in view",
             "drive: undo   blocks  4 · drawn <n> · column  <w>x<h>px · viewport <px>px · air <px>px · "
             "scroll <px>px · shaped <n> · caret in view"),
            ("drive: row    offset   14 · p0 row 0 · x   162 y     40 · in plain text",
             "drive: row    offset   14 · p0 row 0 · x <x> y <y> · in plain text"),
            ("drive: spell  guesses frost, frosty", "drive: spell  guesses <guesses>"),
            # Counts of characters and offsets are the run's own and stay.
            ("drive: reopen same text: true (417 chars)", "drive: reopen same text: true (417 chars)"),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(drive_judge.normalise(line), want)


class JudgeTest(unittest.TestCase):
    EXPECTED = (
        "# a comment\n"
        "1 = drive: start  keyboard the penloft\n"
        "5 ? tour::the_outline_pane::toggle\n"
        "13 ~ drive: open   title .*\n"
        "212 = drive: done\n"
    )

    def judge(self, lines, exit_code=0):
        return drive_judge.judge(expectations(self.EXPECTED), lines, [], exit_code)

    def test_a_run_with_its_pending_step_passes(self):
        lines = ["drive: start  keyboard the penloft", drive_judge.PENDING.format("tour::the_outline_pane::toggle"),
                 "drive: open   title \"x\"", "drive: done"]
        self.assertEqual(self.judge(lines), (4, []))

    def test_a_built_step_may_print_what_it_prints(self):
        lines = ["drive: start  keyboard the penloft", "drive: toggle outline shown", "drive: toggle keyboard the outline",
                 "drive: open   title \"x\"", "drive: done"]
        self.assertEqual(self.judge(lines), (4, []))

    def test_failures_name_their_rows(self):
        lines = ["drive: start  keyboard nothing", drive_judge.PENDING.format("tour::the_outline_pane::toggle"),
                 "drive: opening elsewhere", "drive: done"]
        passed, failures = self.judge(lines)
        self.assertEqual(passed, 2)
        self.assertEqual(len(failures), 2)
        self.assertTrue(failures[0].startswith("row 1: expected 'drive: start  keyboard the penloft'"))
        self.assertTrue(failures[1].startswith("row 13: "))

    def test_the_run_must_end_with_done_and_exit_zero(self):
        lines = ["drive: start  keyboard the penloft", drive_judge.PENDING.format("tour::the_outline_pane::toggle"),
                 "drive: open   title \"x\""]
        _, failures = self.judge(lines, exit_code=1)
        self.assertIn("the run exited 1, not 0", failures)
        self.assertTrue(any("not 'drive: done'" in failure for failure in failures))
        self.assertTrue(any(failure.startswith("row 212: ") for failure in failures))

    def test_lines_past_the_last_row_fail(self):
        lines = ["drive: start  keyboard the penloft", drive_judge.PENDING.format("tour::the_outline_pane::toggle"),
                 "drive: open   title \"x\"", "drive: done", "drive: done"]
        _, failures = self.judge(lines)
        self.assertTrue(any(failure.startswith("after the last row") for failure in failures))

    def test_settings_lines_are_judged_against_their_own_rows(self):
        expected = expectations(
            "0 = settings: file <run>/settings.json\n"
            "1 = drive: start  keyboard the penloft\n"
            "209 = settings: window opened\n"
            "209 ~ settings: in force appearance Dark · .*\n"
            "212 = drive: done\n")
        drive = ["drive: start  keyboard the penloft", "drive: done"]
        cases = [
            ("all of them, in their order", ["settings: file <run>/settings.json", "settings: window opened",
                                             "settings: in force appearance Dark · problem None"], []),
            ("one is missing", ["settings: file <run>/settings.json", "settings: window opened"],
             ["row 209: expected 'settings: in force appearance Dark · .*', but the report ended"]),
            ("one says otherwise", ["settings: file <run>/settings.json", "settings: window opened",
                                    "settings: in force appearance Light · problem None"],
             ["row 209: expected 'settings: in force appearance Dark · .*'"]),
            ("one more than expected", ["settings: file <run>/settings.json", "settings: window opened",
                                        "settings: in force appearance Dark · problem None",
                                        "settings: window opened"],
             ["after the last row: unexpected 'settings: window opened'"]),
        ]
        for name, settings, failing in cases:
            with self.subTest(name):
                passed, failures = drive_judge.judge(expected, drive, settings, 0)
                self.assertEqual(passed, 5 - sum(f.startswith("row ") for f in failing))
                self.assertEqual([f.split("\n")[0] for f in failures], failing)

    def test_the_streams_are_read_from_their_own_files(self):
        with tempfile.TemporaryDirectory() as folder:
            report, errors = os.path.join(folder, "report"), os.path.join(folder, "errors")
            with open(report, "w", encoding="utf-8") as file:
                file.write("settings: window opened\ndrive: done\n")
            with open(errors, "w", encoding="utf-8") as file:
                file.write("drive: window open\nsettings: file /t/penloft-drive-7/settings.json\npenloft: note\n")
            self.assertEqual(drive_judge.lines_starting(report, "drive: "), ["drive: done"])
            self.assertEqual(drive_judge.lines_starting(errors, "settings: "), ["settings: file <run>/settings.json"])

    def test_a_malformed_expectation_is_refused(self):
        with self.assertRaises(SystemExit):
            expectations("12 drive: no kind\n")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""check_skips.py on a build folder made up for each case: ctest's JUnit
report, the build's list of GoogleTest programs run as a whole, their own XML
results and a list of expected skips. Each case gives the exit status and
lines it must print (the lines .ci/run reads) and lines it must not."""
import pathlib
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape, quoteattr

CHECK = pathlib.Path(__file__).resolve().parent / "check_skips.py"
PROGRAM = "WindowProgram"
GTEST_HEADER = "[==========] Running 3 tests from 1 test suite.\n[----------] Global test environment set-up.\n"
SKIP_OUTPUT = "Note: Google Test filter = Suite.Skips\n[ RUN      ] Suite.Skips\nx.cpp:7: Skipped\nno locale\n\n[  SKIPPED ] Suite.Skips (0 ms)\n"


def ctest(name, status="run", output=""):
    """One test of ctest's report, as ctest writes it: "run", a skip
    ("notrun", SKIP_REGULAR_EXPRESSION), "disabled"."""
    messages = {"notrun": "SKIP_REGULAR_EXPRESSION_MATCHED", "disabled": "Disabled"}
    skipped = f'<skipped message="{messages[status]}"/>' if status in messages else ""
    return (f'<testcase name={quoteattr(name)} classname={quoteattr(name)} time="0.1" status="{status}">'
            f"{skipped}<system-out>{escape(output)}</system-out></testcase>")


def gcase(name, result="completed"):
    """One case of a program's GoogleTest XML: completed, skipped (with
    GoogleTest's "file:line" first), or suppressed (a DISABLED_ case)."""
    status = "notrun" if result == "suppressed" else "run"
    body = '<skipped message="x.cpp:7&#x0A;no locale"><![CDATA[x.cpp:7\nno locale]]></skipped>' if result == "skipped" else ""
    return (f'<testcase name="{name}" file="x.cpp" line="7" status="{status}" result="{result}" time="0."'
            f' timestamp="2024-01-01T00:00:00.000" classname="Suite">{body}</testcase>')


def gtest_xml(*cases):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="3" name="AllTests">'
            f'<testsuite name="Suite" tests="{len(cases)}">{"".join(cases)}</testsuite></testsuites>\n')


RAN = ctest(PROGRAM, output=GTEST_HEADER)
CUT = ctest(PROGRAM, output="")  # a passed test's output beyond ctest's first 1024 bytes
WITH_SKIP = gtest_xml(gcase("Runs"), gcase("Skips", "skipped"))
WITH_DISABLED = gtest_xml(gcase("Runs"), gcase("DISABLED_Off", "suppressed"))

# (what, ctest's report (None: none), programs the build lists (None: no list),
#  {program: its XML}, expected skips, exit status, lines printed, lines not printed)
CASES = [
    ("nothing skipped", [ctest("Suite.Runs", output="Note: Google Test filter = Suite.Runs\n"), RAN],
     [PROGRAM], {PROGRAM: gtest_xml(gcase("Runs"))}, [], 0, ["linux: no test skipped"], ["NOT LISTED", "NO RESULTS"]),
    ("a ctest test that skipped, listed", [ctest("Suite.Skips", "notrun", SKIP_OUTPUT)], [], {},
     ["Suite.Skips | linux | here | no locale"], 0,
     ["linux: skipped as listed: Suite.Skips (ctest test); expected here: no locale"], ["NOT LISTED"]),
    ("a ctest test that skipped, listed for the other stage", [ctest("Suite.Skips", "notrun", SKIP_OUTPUT)], [], {},
     ["Suite.Skips | windows | here | no locale"], 1,
     ["linux: SKIPPED, NOT LISTED in expected.txt: Suite.Skips (ctest test): no locale"], []),
    ("a DISABLED_ ctest test", [ctest("Suite.DISABLED_Off", "disabled")], [], {}, [], 1,
     ["linux: SKIPPED, NOT LISTED in expected.txt: Suite.DISABLED_Off (ctest test): Disabled"], []),
    ("a skipped case in a program, listed by pattern", [RAN], [PROGRAM], {PROGRAM: WITH_SKIP},
     ["Suite.Sk?ps | linux | here | no locale"], 0,
     [f"linux: skipped as listed: Suite.Skips (in {PROGRAM}); expected here: no locale"], ["NOT LISTED"]),
    ("a skipped case in a program, not listed", [RAN], [PROGRAM], {PROGRAM: WITH_SKIP}, [], 1,
     [f"linux: SKIPPED, NOT LISTED in expected.txt: Suite.Skips (in {PROGRAM}): no locale"], []),
    ("a DISABLED_ case in a program, not listed", [RAN], [PROGRAM], {PROGRAM: WITH_DISABLED}, [], 1,
     [f"linux: SKIPPED, NOT LISTED in expected.txt: Suite.DISABLED_Off (in {PROGRAM}): did not run"], []),
    ("a DISABLED_ case in a program, listed", [RAN], [PROGRAM], {PROGRAM: WITH_DISABLED},
     ["Suite.DISABLED_Off | linux | here | not ready"], 0,
     [f"linux: skipped as listed: Suite.DISABLED_Off (in {PROGRAM}); expected here: not ready"], ["NOT LISTED"]),
    # No entry of the list excuses a program without results, not even one
    # that matches every name.
    ("a listed program without results, its output showing it ran", [RAN], [PROGRAM], {},
     ["* | linux | anywhere | anything"], 1, [f"linux: NO RESULTS: {PROGRAM} (ctest test): "], ["skipped as listed"]),
    ("a listed program without results, its output cut", [CUT], [PROGRAM], {}, [], 1,
     [f"linux: NO RESULTS: {PROGRAM} (ctest test): "], []),
    ("a listed program that did not run, an old results file left", [ctest("Suite.Runs")], [PROGRAM],
     {PROGRAM: gtest_xml(gcase("Runs"))}, [], 1, [f"linux: NO RESULTS: {PROGRAM} (ctest test): "], []),
    ("a listed program whose results cannot be read", [RAN], [PROGRAM],
     {PROGRAM: gtest_xml(gcase("Runs"))[:60]}, [], 1, [f"linux: NO RESULTS: {PROGRAM} (ctest test): "], []),
    ("results of a program the build does not list are read too", [RAN], [], {PROGRAM: WITH_SKIP}, [], 1,
     [f"linux: SKIPPED, NOT LISTED in expected.txt: Suite.Skips (in {PROGRAM}): no locale"], ["NO RESULTS"]),
    ("no report", None, [PROGRAM], {}, [], 2, ["linux: no test results in "], []),
    ("a build without its list of programs", [RAN], None, {PROGRAM: gtest_xml(gcase("Runs"))}, [], 2,
     ["reconfigure"], []),
]


class CheckSkips(unittest.TestCase):
    def test_cases(self):
        self.assertTrue(CHECK.is_file(), CHECK)
        for what, report, programs, results, listed, status, printed, not_printed in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                build = pathlib.Path(folder)
                if report is not None:
                    (build / "Testing").mkdir()
                    (build / "Testing/korvale-ctest.xml").write_text(
                        f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="{len(report)}">'
                        f'{"".join(report)}</testsuite>\n', encoding="utf-8")
                if programs is not None:
                    (build / "gtest-programs.txt").write_text("# made up\n" + "".join(p + "\n" for p in programs),
                                                              encoding="utf-8")
                (build / "gtest-results").mkdir()
                for program, xml in results.items():
                    (build / "gtest-results" / f"{program}.xml").write_text(xml, encoding="utf-8")
                (build / "expected.txt").write_text("# made up\n" + "".join(e + "\n" for e in listed), encoding="utf-8")
                self.assertEqual(len(list((build / "gtest-results").iterdir())), len(results))

                run = subprocess.run([sys.executable, str(CHECK), "linux", str(build), "--list", str(build / "expected.txt")],
                                     capture_output=True, text=True, timeout=60)
                shown = f"exit {run.returncode}\n{run.stdout}{run.stderr}"
                self.assertEqual(run.returncode, status, shown)
                lines = run.stdout.splitlines()
                for line in printed:
                    self.assertTrue(any(line in printed_line for printed_line in lines), f"{line!r} in\n{shown}")
                for text in not_printed:
                    self.assertNotIn(text, run.stdout, shown)


if __name__ == "__main__":
    unittest.main()

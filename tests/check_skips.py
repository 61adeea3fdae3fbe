#!/usr/bin/env python3
"""Lists the tests that skipped in a stage's last test run and checks them
against tests/expected-skips.txt.

    check_skips.py <stage> <build folder> [--list FILE]

A skipped test counts as passed in ctest's count, so the stages' own lines
never show one. This reads what the stage scripts (scripts/test,
scripts/test-windows) and the build leave in the build folder:

  - ctest's JUnit report of the run (<build>/Testing/korvale-ctest.xml): a
    test ctest itself reports skipped, disabled or not run (each GoogleTest
    case that gtest_discover_tests made a test of is one);
  - the list of the tests that run a GoogleTest program as a whole
    (<build>/gtest-programs.txt, written when the build is configured: the
    Windows programs under Wine, the window tests under xvfb-run), and each
    one's own XML results (<build>/gtest-results/<test>.xml, written through
    GTEST_OUTPUT): each of their cases that skipped or did not run (a
    DISABLED_ case), which ctest never sees.

Prints one line per skip, saying whether the list expects it, and one
"NO RESULTS" line per listed program that left no results (it did not run,
or wrote none: whatever it printed, its cases cannot be seen; no entry of
the list excuses that). Exits 1 when a skip is not listed or a program left
no results, 2 when the run left no report or the build no list of programs.
"""
import argparse
import fnmatch
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

JUNIT = "Testing/korvale-ctest.xml"
GTEST_RESULTS = "gtest-results"
PROGRAMS = "gtest-programs.txt"
DEFAULT_LIST = pathlib.Path(__file__).resolve().parent / "expected-skips.txt"
STAGES = ("linux", "windows")


def read_list(path):
    """Entries (pattern, stages, where, reason) of the list of expected skips."""
    entries = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        stages = {s.strip() for s in fields[1].split(",")} if len(fields) == 4 else set()
        if len(fields) != 4 or not all(fields) or not stages <= set(STAGES):
            sys.exit(f"{path}:{number}: expected 'name | {'/'.join(STAGES)}[, ...] | where | reason': {line}")
        entries.append((fields[0], stages, fields[2], fields[3]))
    return entries


def plain_name(ctest_name):
    """GoogleTest's own name of a test that gtest_discover_tests named."""
    return re.sub(r"\s+# GetParam\(\) = .*$", "", ctest_name)


def gtest_message(text):
    """The reason a GoogleTest case gave for skipping, from its output."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if re.search(r": Skipped$", line) or line.strip() == "Skipped":
            reason = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]") or not following.strip():
                    break
                reason.append(following.strip())
            return " ".join(reason)
    return ""


def read_programs(build):
    """The tests that run a GoogleTest program as a whole, as the build lists
    them, or None when it lists none."""
    path = build / PROGRAMS
    if not path.is_file():
        return None
    lines = (line.strip() for line in path.read_text(encoding="utf-8").splitlines())
    return [line for line in lines if line and not line.startswith("#")]


def program_cases(results, test):
    """(name, where it ran, message) of each case of a program's results that
    skipped or did not run."""
    skips = []
    for gcase in ET.parse(results).getroot().iter("testcase"):
        name = f"{gcase.get('classname')}.{gcase.get('name')}"
        gskipped = gcase.find("skipped")
        if gcase.get("result") == "suppressed" or gcase.get("status") == "notrun":
            skips.append((name, f"in {test}", "did not run (a DISABLED_ case)"))
        elif gcase.get("result") == "skipped" or gskipped is not None:
            message = gskipped.get("message", "") if gskipped is not None else ""
            # "file:line\nreason": the reason alone.
            message = " ".join(message.splitlines()[1:]) or message
            skips.append((name, f"in {test}", message))
    return skips


def results_of(build, programs):
    """(skips, programs without results) of the last run: (name, where it
    ran, message) of every skip, (test, why) of every listed program that
    left no results."""
    skips, missing, ran = [], [], set()
    for case in ET.parse(build / JUNIT).getroot().iter("testcase"):
        test = case.get("name", "")
        skipped = case.find("skipped")
        if skipped is not None or case.get("status") in ("disabled", "notrun"):
            output = case.findtext("system-out") or ""
            why = gtest_message(output) or (skipped.get("message", "") if skipped is not None else case.get("status"))
            skips.append((plain_name(test), "ctest test", why))
            continue
        ran.add(test)
        results = build / GTEST_RESULTS / f"{test}.xml"
        if results.is_file():
            try:
                skips.extend(program_cases(results, test))
            except ET.ParseError as error:
                missing.append((test, f"left {GTEST_RESULTS}/{test}.xml unreadable ({error})"))
        elif test in programs:
            missing.append((test, f"left no {GTEST_RESULTS}/{test}.xml"))
    missing += [(test, "did not run in this test run") for test in programs if test not in ran]
    return skips, missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("stage", choices=STAGES)
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--list", type=pathlib.Path, default=DEFAULT_LIST)
    args = parser.parse_args()

    entries = read_list(args.list)
    if not (args.build / JUNIT).is_file():
        print(f"{args.stage}: no test results in {args.build / JUNIT}: skips not checked")
        return 2
    programs = read_programs(args.build)
    if programs is None:
        print(f"{args.stage}: the build lists no GoogleTest programs run as a whole ({args.build / PROGRAMS}): "
              "reconfigure it (cmake) to write the list; skips not checked")
        return 2
    skips, missing = results_of(args.build, programs)

    unlisted = 0
    for name, ran, message in skips:
        entry = next((e for e in entries if args.stage in e[1] and fnmatch.fnmatchcase(name, e[0])), None)
        if entry:
            print(f"{args.stage}: skipped as listed: {name} ({ran}); expected {entry[2]}: {entry[3]}")
        else:
            unlisted += 1
            print(f"{args.stage}: SKIPPED, NOT LISTED in {args.list.name}: {name} ({ran}): {message}")
    for test, why in missing:
        print(f"{args.stage}: NO RESULTS: {test} (ctest test): a GoogleTest program run as a whole {why}: "
              "its cases, and which of them skipped, cannot be seen")
    if not skips and not missing:
        print(f"{args.stage}: no test skipped")
    return 1 if unlisted or missing else 0


if __name__ == "__main__":
    sys.exit(main())

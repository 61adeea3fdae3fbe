#!/usr/bin/env python3
"""Lists the tests that skipped in a stage's last test run and checks them
against tests/expected-skips.txt.

    check_skips.py <stage> <build folder> [--list FILE]

A skipped test counts as passed in ctest's count, so the stages' own lines
never show one. This reads two kinds of results that the stage scripts
(scripts/test, scripts/test-windows) leave in the build folder:

  - ctest's JUnit report of the run (<build>/Testing/korvale-ctest.xml): a
    test ctest itself reports skipped or disabled (each GoogleTest case that
    gtest_discover_tests made a test of is one);
  - the XML results of the GoogleTest programs that a test runs as a whole
    (<build>/gtest-results/<test>.xml, written through GTEST_OUTPUT; the
    Windows programs under Wine, the window tests under xvfb-run): each of
    their cases that skipped, which ctest never sees.

Prints one line per skip, saying whether the list expects it, and exits 1
when one is not listed (2 when the run left no results to read).
"""
import argparse
import fnmatch
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

JUNIT = "Testing/korvale-ctest.xml"
GTEST_RESULTS = "gtest-results"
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


def skips_of(build):
    """(name, where it ran, message) of every skip of the last run, or None
    when there are no results."""
    junit = build / JUNIT
    if not junit.is_file():
        return None
    skips = []
    results = build / GTEST_RESULTS
    for case in ET.parse(junit).getroot().iter("testcase"):
        test = case.get("name", "")
        output = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        if skipped is not None or case.get("status") == "disabled":
            why = gtest_message(output) or (skipped.get("message", "") if skipped is not None else "disabled")
            skips.append((plain_name(test), "ctest test", why))
            continue
        program_results = results / f"{test}.xml"
        if program_results.is_file():
            for gcase in ET.parse(program_results).getroot().iter("testcase"):
                gskipped = gcase.find("skipped")
                if gcase.get("result") == "skipped" or gskipped is not None:
                    message = gskipped.get("message", "") if gskipped is not None else ""
                    # "file:line\nreason": the reason alone.
                    message = " ".join(message.splitlines()[1:]) or message
                    skips.append((f"{gcase.get('classname')}.{gcase.get('name')}", f"in {test}", message))
        elif "[==========] Running" in output and "Note: Google Test filter" not in output:
            skips.append((test, "ctest test",
                          "a GoogleTest program run as a whole left no results in "
                          f"{GTEST_RESULTS}/ (korvale_keep_gtest_results): its skips cannot be seen"))
    return skips


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("stage", choices=STAGES)
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--list", type=pathlib.Path, default=DEFAULT_LIST)
    args = parser.parse_args()

    entries = read_list(args.list)
    skips = skips_of(args.build)
    if skips is None:
        print(f"{args.stage}: no test results in {args.build / JUNIT}: skips not checked")
        return 2
    if not skips:
        print(f"{args.stage}: no test skipped")
        return 0

    unlisted = 0
    for name, ran, message in skips:
        entry = next((e for e in entries if args.stage in e[1] and fnmatch.fnmatchcase(name, e[0])), None)
        if entry:
            print(f"{args.stage}: skipped as listed: {name} ({ran}); expected {entry[2]}: {entry[3]}")
        else:
            unlisted += 1
            print(f"{args.stage}: SKIPPED, NOT LISTED in {args.list.name}: {name} ({ran}): {message}")
    return 1 if unlisted else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The README's transcripts show what the program really prints: every
indented line that begins "$ Tovamar " is run in a copy of examples/ with
the built program, and its standard output, then its standard error, must
be the lines shown after it (up to the next "$ " line or the end of the
block; blank lines of the block count, those at its end do not).

Usage: check_readme.py --exe build/Tovamar --readme README.md --examples examples
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def transcripts(readme):
    """(line number, command words, expected lines) of each transcript."""
    found = []
    current = None
    for number, line in enumerate(readme.splitlines(), 1):
        # A blank line goes on with the block; any other unindented line ends it.
        if not line.startswith("    ") and line.strip():
            current = None
            continue
        text = line[4:]
        if text.startswith("$ "):
            current = (number, shlex.split(text[2:]), [])
            found.append(current)
        elif current is not None:
            current[2].append(text)
    for _, _, expected in found:
        while expected and not expected[-1]:
            expected.pop()
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as f:
        readme_text = f.read()
    shown = transcripts(readme_text)
    if not shown:
        sys.exit(f"{args.readme} shows no transcript")
    problems = []
    failed = 0
    # In a copy of the examples: a transcript may write a file.
    with tempfile.TemporaryDirectory(prefix="tovamar-readme-") as work:
        examples = os.path.join(work, "examples")
        shutil.copytree(args.examples, examples)
        for number, words, expected in shown:
            before = len(problems)
            check(number, words, expected, os.path.abspath(args.exe), examples, problems)
            failed += len(problems) != before
    quick = quick_start_problems(readme_text, os.path.abspath(args.exe), args.examples)
    problems += quick
    failed += bool(quick)
    for problem in problems:
        print(problem)
    print(f"{len(shown) + 1 - failed} passed, {failed} failed")
    sys.exit(1 if problems else 0)


def quick_start_problems(readme, exe, examples):
    """The quick start's run of the built program: it writes the file the
    README says it must equal, and prints no warning (standard error empty)."""
    marker = "&& build/Tovamar "
    commands = [line for line in readme.splitlines() if line.startswith("    ") and marker in line]
    if len(commands) != 1:
        return [f"the quick start has {len(commands)} commands that run build/Tovamar, not one"]
    words = shlex.split(commands[0].split(marker, 1)[1])
    with tempfile.TemporaryDirectory(prefix="tovamar-quick-") as work:
        shutil.copytree(examples, os.path.join(work, "examples"))
        os.makedirs(os.path.join(work, "build"))
        result = subprocess.run([exe] + words, cwd=work, capture_output=True, text=True, timeout=60)
        problems = [] if result.returncode == 0 else [f"the quick start's run ends with {result.returncode}"]
        if result.stderr:
            problems.append(f"the quick start's run prints on standard error: {result.stderr!r}")
        with open(os.path.join(work, "build", "app_linear.s19"), "rb") as made, \
                open(os.path.join(examples, "app_linear.s19"), "rb") as shown:
            if made.read() != shown.read():
                problems.append("the quick start's build/app_linear.s19 differs from examples/app_linear.s19")
    return problems


def check(number, words, expected, exe, examples, problems):
    """What is wrong with one transcript, added to problems."""
    if words[0] != "Tovamar":
        problems.append(f"line {number}: a transcript runs {words[0]}, not Tovamar")
        return
    result = subprocess.run([exe] + words[1:], cwd=examples, capture_output=True, text=True, timeout=60)
    got = (result.stdout + result.stderr).replace("\r\n", "\n").rstrip("\n").split("\n")
    if got != expected:
        problems.append(f"line {number}: {' '.join(words)} prints\n  " + "\n  ".join(got) +
                        "\nwhere the README shows\n  " + "\n  ".join(expected))


if __name__ == "__main__":
    main()

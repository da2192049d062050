#!/usr/bin/env python3
"""The README's transcripts show what the program really prints: every
indented line that begins "$ Tovamar " is run in examples/ with the built
program, and its standard output, then its standard error, must be the
lines shown after it (up to the next "$ " line or the end of the block).

Usage: check_readme.py --exe build/Tovamar --readme README.md --examples examples
"""

import argparse
import os
import shlex
import subprocess
import sys


def transcripts(readme):
    """(line number, command words, expected lines) of each transcript."""
    found = []
    current = None
    for number, line in enumerate(readme.splitlines(), 1):
        if not line.startswith("    "):
            current = None
            continue
        text = line[4:]
        if text.startswith("$ "):
            current = (number, shlex.split(text[2:]), [])
            found.append(current)
        elif current is not None:
            current[2].append(text)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as f:
        shown = transcripts(f.read())
    if not shown:
        sys.exit(f"{args.readme} shows no transcript")
    problems = []
    failed = 0
    for number, words, expected in shown:
        before = len(problems)
        check(number, words, expected, args, problems)
        failed += len(problems) != before
    for problem in problems:
        print(problem)
    print(f"{len(shown) - failed} passed, {failed} failed")
    sys.exit(1 if problems else 0)


def check(number, words, expected, args, problems):
    """What is wrong with one transcript, added to problems."""
    if words[0] != "Tovamar":
        problems.append(f"line {number}: a transcript runs {words[0]}, not Tovamar")
        return
    for word in words[1:]:
        if word.endswith(".s19") and not os.path.isfile(os.path.join(args.examples, word)):
            problems.append(f"line {number}: {word} is not in {args.examples}")
    result = subprocess.run([os.path.abspath(args.exe)] + words[1:], cwd=args.examples, capture_output=True,
                            text=True, timeout=60)
    got = (result.stdout + result.stderr).replace("\r\n", "\n").rstrip("\n").split("\n")
    if got != expected:
        problems.append(f"line {number}: {' '.join(words)} prints\n  " + "\n  ".join(got) +
                        "\nwhere the README shows\n  " + "\n  ".join(expected))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Every option of the usage text stands in the man page and in the bash
completion; with --lint, the man page also passes mandoc -Tlint without a
single message (exit 77, a skip, when mandoc is not installed).

Usage: check_docs.py --exe build/Tovamar --man docs/Tovamar.1 --completion completions/Tovamar
       check_docs.py --lint --man docs/Tovamar.1
"""

import argparse
import re
import shutil
import subprocess
import sys


def usage_options(exe):
    out = subprocess.run([exe, "-h"], capture_output=True, text=True, check=True).stdout
    options = re.findall(r"^ {8}(-[a-z0-9]+)", out, re.MULTILINE)
    if len(options) < 16:
        sys.exit(f"only {len(options)} options found in the usage text of {exe}")
    return options


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe")
    parser.add_argument("--man", required=True)
    parser.add_argument("--completion")
    parser.add_argument("--lint", action="store_true")
    args = parser.parse_args()
    with open(args.man, encoding="utf-8") as f:
        man = f.read()
    if args.lint:
        if shutil.which("mandoc") is None:
            print("mandoc is not installed (Debian package mandoc): lint skipped")
            sys.exit(77)
        lint = subprocess.run(["mandoc", "-Tlint", "-Wstyle", args.man], capture_output=True, text=True)
        messages = (lint.stdout + lint.stderr).strip()
        if lint.returncode != 0 or messages:
            sys.exit(f"mandoc -Tlint:\n{messages}")
        print("mandoc -Tlint: no messages")
        return
    problems = []
    # An option's entry in the man page: .B, .BI or .BR with the word, its dash escaped.
    entries = set(re.findall(r"^\.B[IR]? (\\-[a-z0-9]+)", man, re.MULTILINE))
    with open(args.completion, encoding="utf-8") as f:
        completion = f.read()
    offered = set(re.search(r'options="([^"]*)"', completion).group(1).split())
    for option in usage_options(args.exe):
        if "\\" + option not in entries:
            problems.append(f"the man page has no entry for {option}")
        if option not in offered:
            problems.append(f"the completion does not offer {option}")
    # The man page's title line names the version the program's banner shows.
    banner = subprocess.run([args.exe, "-h"], capture_output=True, text=True, check=True).stdout
    version = re.search(r"Tovamar v(\S+)", banner).group(1)
    if f'"Tovamar {version}"' not in man.split("\n", 1)[0]:
        problems.append(f"the man page's title line does not name version {version}")
    for problem in problems:
        print(problem)
    print(f"{len(entries)} man page entries, {len(offered)} completed options checked")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()

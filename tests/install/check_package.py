#!/usr/bin/env python3
"""What the Debian package must hold beyond the program: the licence as a
machine-readable copyright file, the man page compressed (and the same page
as docs/Tovamar.1), a changelog, and bash-completion recommended, since the
completion does nothing without it. Optionally lintian's verdict.

Usage: check_package.py PACKAGE.deb SOURCE_DIR [--lintian]
"""

import gzip
import os
import subprocess
import sys
import tempfile

from report import finish


def main():
    deb, source = sys.argv[1], sys.argv[2]
    problems = []
    fields = subprocess.run(["dpkg-deb", "--field", deb, "Recommends"], capture_output=True, text=True,
                            check=True).stdout
    if "bash-completion" not in fields:
        problems.append(f"Recommends is {fields.strip()!r}, without bash-completion")
    with tempfile.TemporaryDirectory(prefix="tovamar-deb-") as tree:
        subprocess.run(["dpkg-deb", "--extract", deb, tree], check=True)
        doc = os.path.join(tree, "usr/share/doc/tovamar")
        copyright_path = os.path.join(doc, "copyright")
        if not os.path.isfile(copyright_path):
            problems.append("no usr/share/doc/tovamar/copyright")
        else:
            with open(copyright_path, encoding="utf-8") as f:
                text = f.read()
            for fact in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                         "Files: *", "Copyright: 2026 The Tovamar authors", "License: Expat",
                         "Permission is hereby granted, free of charge"):
                if fact not in text:
                    problems.append(f"the copyright file lacks {fact!r}")
        page = os.path.join(tree, "usr/share/man/man1/Tovamar.1.gz")
        if os.path.exists(os.path.join(tree, "usr/share/man/man1/Tovamar.1")):
            problems.append("the man page is installed uncompressed")
        if not os.path.isfile(page):
            problems.append("no usr/share/man/man1/Tovamar.1.gz")
        else:
            with gzip.open(page, "rb") as f, open(os.path.join(source, "docs/Tovamar.1"), "rb") as g:
                if f.read() != g.read():
                    problems.append("Tovamar.1.gz is not docs/Tovamar.1")
        if not os.path.isfile(os.path.join(doc, "changelog.gz")):
            problems.append("no usr/share/doc/tovamar/changelog.gz")
    if "--lintian" in sys.argv:
        found = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
        report = [line for line in found.stdout.splitlines() if line[:2] in ("E:", "W:")]
        problems += [f"lintian: {line}" for line in report]
        if found.returncode != 0 and not report:
            problems.append(f"lintian failed: {found.stderr.strip()}")
    finish(problems, "the package's copyright, man page, changelog and Recommends checked")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The Windows ZIP holds the program, the README, the licence and the man
page as plain text, in one folder, and nothing else.

Usage: check_zip.py Tovamar-VERSION-win64.zip
"""

import sys
import zipfile

from report import finish

EXPECTED = ["LICENSE", "README.md", "Tovamar.exe", "Tovamar.txt"]


def main():
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        folders = {name.split("/")[0] for name in names}
        found = sorted(name.split("/", 1)[-1] for name in names)
        problems = [f"missing: {name}" for name in EXPECTED if name not in found]
        problems += [f"not expected: {name}" for name in found if name not in EXPECTED]
        if len(folders) != 1:
            problems.append(f"the files are not in one folder: {sorted(folders)}")
        for name in names:
            data = archive.read(name)
            if name.endswith("Tovamar.txt") and (b"\b" in data or b"NAME" not in data):
                problems.append("Tovamar.txt is no plain text of the man page")
            if name.endswith("LICENSE") and b"MIT License" not in data:
                problems.append("LICENSE is not the MIT licence")
            if name.endswith("Tovamar.exe") and not data.startswith(b"MZ"):
                problems.append("Tovamar.exe is no Windows program")
    finish(problems, f"{len(EXPECTED)} files of the ZIP checked")


if __name__ == "__main__":
    main()

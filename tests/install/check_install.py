#!/usr/bin/env python3
"""cmake --install of a build into a new temporary prefix puts each file
where a package manager would, and the installed program runs.

Usage: check_install.py BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile

from report import finish

EXPECTED = [
    "bin/Tovamar",
    "share/man/man1/Tovamar.1.gz",
    "share/bash-completion/completions/Tovamar",
    "share/doc/tovamar/README.md",
    "share/doc/tovamar/changelog.gz",
    "share/doc/tovamar/copyright",
]


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tovamar-install-") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        found = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                       for folder, _, names in os.walk(prefix) for name in names)
        problems = [f"missing: {path}" for path in EXPECTED if path not in found]
        problems += [f"not expected: {path}" for path in found if path not in EXPECTED]
        program = os.path.join(prefix, "bin", "Tovamar")
        if os.path.exists(program):
            if not os.access(program, os.X_OK):
                problems.append("bin/Tovamar is not executable")
            else:
                banner = subprocess.run([program], capture_output=True, text=True).stdout
                if "Tovamar v" not in banner:
                    problems.append(f"the installed program printed {banner!r}")
    finish(problems, f"{len(EXPECTED)} installed files checked")


if __name__ == "__main__":
    main()

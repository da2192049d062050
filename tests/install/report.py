"""How the install checks end: each problem on a line of its own, then what
was checked, and exit status 1 when anything was found."""

import sys


def finish(problems, checked):
    for problem in problems:
        print(problem)
    print(checked)
    sys.exit(1 if problems else 0)

"""Random image file (-rf). Its bytes come from the clock, so the layout is checked."""

import os
import subprocess

from cli_support import ABSENT, UNCHANGED, Case, error, parse_records

GENERATING = "Generating S-Record File: {}\n\n"


def layout(name, first, last, size, kind=None, banked=False, count=None):
    """A check that the random file holds records of one size from first to last."""

    def check(work):
        with open(os.path.join(work, name), "rb") as f:
            content = f.read()
        try:
            records = parse_records(content)
        except ValueError as problem:
            return [str(problem)]
        problems = []
        if not records:
            return ["no records"]
        addresses = [a for _, a, _ in records]
        if banked:
            addresses = [((a >> 16) << 14) + (a & 0x3FFF) for a in addresses]
        if addresses[0] != first or addresses[-1] != last:
            problems.append(f"records run from {addresses[0]:X} to {addresses[-1]:X}")
        if addresses != sorted(addresses) or any((a - first) % size for a in addresses):
            problems.append("addresses out of order or not aligned")
        sizes = {len(d) for _, _, d in records[:-1]}
        if sizes - {size}:
            problems.append(f"record sizes {sorted(sizes)}")
        if kind is not None and {k for k, _, _ in records} != {kind}:
            problems.append(f"record kinds {sorted({k for k, _, _ in records})}")
        if count is not None and len(records) != count:
            problems.append(f"{len(records)} records, expected {count}")
        if len({bytes(d) for _, _, d in records}) < len(records) // 2:
            problems.append("the data do not look random")
        checked = subprocess.run(["srec_info", os.path.join(work, name)], capture_output=True)
        if checked.returncode != 0:
            problems.append(f"srec_info refuses it: {checked.stderr.decode(errors='replace')}")
        return problems

    return check


def tail_check(work):
    with open(os.path.join(work, "Out.S19"), "rb") as f:
        records = parse_records(f.read())
    return [] if [(a, len(d)) for _, a, d in records] == [(0, 16)] else [f"records {records}"]


CASES = [
    Case("the default map", ["-rf"], GENERATING.format("Out.S19"), check=layout("Out.S19", 0, 0x1FFE0, 32)),
    Case("a map of 16-byte blocks", ["-rf", "-m", "8000", "FFFF", "16"], GENERATING.format("Out.S19"),
         check=layout("Out.S19", 0x8000, 0xFFF0, 16, kind=1, count=0x800)),
    Case("-s2 makes every record S2", ["-rf", "-s2", "-m", "0", "FFF", "8"], GENERATING.format("Out.S19"),
         check=layout("Out.S19", 0, 0xFF8, 8, kind=2, count=0x200)),
    Case("-ob writes banked records", ["-rf", "-ob", "-b", "2", "3"], GENERATING.format("Out.S19"),
         check=layout("Out.S19", 0xC000, 0x13FE0, 32, kind=2, banked=True)),
    Case("-rf may repeat", ["-rf", "-rf", "-m", "0", "FFF", "8"], GENERATING.format("Out.S19"),
         check=layout("Out.S19", 0, 0xFF8, 8, kind=1, count=0x200)),
    Case("-o names the file and an input name is not needed", ["-rf", "-o", "r.s19", "missing.s19"],
         GENERATING.format("r.s19"), check=layout("r.s19", 0, 0x1FFE0, 32)),
    Case("the tail of the map is one short record", ["-rf", "-m", "0", "F", "32"], GENERATING.format("Out.S19"),
         check=tail_check),
    Case("an output that cannot be created gives 7", ["-rf", "-o", "no/r.s19"],
         GENERATING.format("no/r.s19") + error(7), 7, expect={"no/r.s19": ABSENT}),
    Case("a map of no bytes writes no file and gives 24", ["-rf", "-b", "0", "0"],
         GENERATING.format("Out.S19") + error(24), 24, expect={"Out.S19": ABSENT}),
    Case("-ob above $3FFFFF gives 32 before the file is opened", ["-rf", "-ob", "-m", "0", "400000", "32"],
         GENERATING.format("Out.S19") + error(32), 32, {"Out.S19": "kept"}, expect={"Out.S19": UNCHANGED}),
    Case("a full disk gives 31", ["-rf", "-o", "/dev/full"], GENERATING.format("/dev/full") + error(31), 31,
         posix_only=True),
]

"""Edges found by trying to break the program: -lp writing two records over
one address, pages beyond 32 bits, empty words taken as numbers, standard
output named another way, the temporary folder's failures, -info into a
full standard output, and C1 control characters in names."""

import os
import subprocess

import cli_support as cs
from cli_support import ABSENT, OLD, UNCHANGED, Case, block, converting, error, parse_records, rec, srec

from cases_edges import as_nobody, nobody, read_only_folder, run
from cases_streams import records_on_stdout, through_pipe

LINEAR = ["-m", "0", "FFFF", "16"]
AABB_IN = "S1051000AABB85\r\n"
AABB_OUT = srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85")


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def one_record_an_address(work):
    """A check that Out.S19 holds no two records of the same address."""
    with open(os.path.join(work, "Out.S19"), "rb") as f:
        addresses = [address for _, address, _ in parse_records(f.read())]
    twice = sorted({a for a in addresses if addresses.count(a) > 1})
    return [f"records written twice at {[hex(a) for a in twice]}"] if twice else []


def image_holds(wanted):
    """A check that no byte of Out.S19 is written by two records and that
    the bytes wanted (address: value) are what it writes there."""

    def check(work):
        with open(os.path.join(work, "Out.S19"), "rb") as f:
            got, twice = {}, set()
            for _, address, data in parse_records(f.read()):
                for i, byte in enumerate(data):
                    if address + i in got:
                        twice.add(address + i)
                    got[address + i] = byte
        problems = [f"bytes written twice from {min(twice):#x}"] if twice else []
        problems += [f"${a:X} holds {got.get(a)!r}, expected ${v:02X}" for a, v in wanted.items() if got.get(a) != v]
        return problems

    return check


def missing_temporary_folder(command, work, env):
    """A folder that takes no new file, and a TMPDIR that does not exist: 7,
    the folder named, the target kept."""
    target = read_only_folder(work)
    result = run(command, work, ["-q", "-rf", "-m", "0", "FFF", "16", "-o", "ro/t.s19"], preexec=nobody(),
                 env={**env, "TMPDIR": os.path.join(work, "nonexistent")})
    problems = [] if result.returncode == 7 else [f"exit status {result.returncode}, expected 7"]
    with open(target, "rb") as f:
        if f.read() != OLD:
            problems.append("the target changed")
    want = f"Tovamar: TMPDIR {os.path.join(work, 'nonexistent')}: No such file or directory".encode()
    if want not in result.stderr:
        problems.append(f"standard error {result.stderr!r} does not name the folder")
    return problems


def info_into_full_output(command, work):
    """-info into a full standard output: 31 and the reason."""
    with open(os.path.join(work, "in.s19"), "w") as f:
        f.write(AABB_IN)
    with open("/dev/full", "wb") as full:
        result = subprocess.run(command + ["-q", "-info"] + LINEAR + ["-o", "out.s19", "in.s19"], cwd=work,
                                stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE, timeout=60)
    problems = [] if result.returncode == 31 else [f"exit status {result.returncode}, expected 31"]
    if b"Tovamar: standard output: No space left on device" not in result.stderr:
        problems.append(f"standard error {result.stderr!r} gives no reason")
    if os.path.exists(os.path.join(work, "out.s19")):
        problems.append("out.s19 was written")
    return problems


CASES = [
    # -lp never writes two records over one address.
    Case("-lp refuses window data over data of its first page", LINEAR + ["-lp", "in.s19"], converting("in.s19") +
         error(55), 55, {"in.s19": line(1, 0x0010, b"\x01") + line(1, 0x8010, b"\x02"), "Out.S19": OLD},
         expect={"Out.S19": UNCHANGED},
         told=["-lp: the block at $8010 would be written over the block at $10, and records wrote both"]),
    Case("-lp refuses identical values too", LINEAR + ["-lp", "in.s19"], converting("in.s19") + error(55), 55,
         {"in.s19": line(1, 0x0010, b"\x01") + line(1, 0x8010, b"\x01")}, told=["-lp: the block at $8010"]),
    Case("-lp lets moved data take the place of a fill block", LINEAR + ["-lp", "-f", "0", "in.s19"],
         converting("in.s19") + cs.COMPLETE, 0, {"in.s19": line(1, 0x8010, b"\x02")}, check=one_record_an_address),
    Case("-lp refuses a moved block over a recorded one that starts elsewhere",
         ["-m", "0", "1FFFF", "48", "-lp", "in.s19"], converting("in.s19") + error(55), 55,
         {"in.s19": line(1, 0x0000, bytes(range(16))) + line(1, 0x8020, bytes(range(16)))},
         told=["-lp: the block at $8010 would be written over the block at $0, and records wrote both"]),
    Case("-lp keeps the record where moved fill would land", ["-m", "0", "1FFFF", "32", "-f", "0", "-lp", "in.s19"],
         converting("in.s19") + cs.COMPLETE, 0, {"in.s19": line(1, 0x0000, b"\xAA")},
         check=image_holds({0x0000: 0xAA, 0x0001: 0x00})),
    Case("-lp leaves out a moved fill block over data", LINEAR + ["-lp", "-f", "0", "in.s19"],
         converting("in.s19") + cs.COMPLETE, 0, {"in.s19": line(1, 0x0010, b"\x01")}, check=one_record_an_address),

    # Pages within 32 bits.
    Case("-win page $40000 is beyond 32 bits", ["-win", "8000", "BFFF", "40000", "in.s19"], error(43), 43,
         told=["-win 8000 BFFF 40000: pages end at $3FFFF"]),
    Case("-win page $4000C no longer wraps onto page $0C", ["-b", "4", "C", "-win", "8000", "BFFF", "4000C", "in.s19"],
         error(43), 43),
    Case("-lfp page $40000 is beyond 32 bits", ["-lfp", "40000", "in.s19"], error(35), 35,
         told=["-lfp 40000: pages end at $3FFFF"]),
    Case("-lfp page $3FFFF is the last one", ["-b", "1", "3FFFF", "-lfp", "3FFFF", "-crc", "in.s19"],
         cs.crc_line(cs.crc32_bzip2(cs.image(0x4000, 0xFF, [(0, b"\x40")]))), 0,
         {"in.s19": line(1, 0x4000, b"\x40")}),
]

# An empty word is no number: each option's own code.
EMPTY_WORDS = [
    (["-m", "", "FFFF", "16"], 13),
    (["-m", "0", "", "16"], 14),
    (["-m", "0", "FFFF", ""], 15),
    (["-m", "0", "FFFF", "16", "-f", ""], 16),
    (["-m", "0", "FFFF", "16", "-es", ""], 17),
    (["-m", "0", "FFFF", "16", "-of", ""], 19),
    (["-b", "", "0"], 21),
    (["-b", "4", ""], 22),
    (["-lfp", ""], 35),
    (["-win", "", "BFFF", "2"], 42),
    (["-win", "8000", "", "2"], 42),
    (["-win", "8000", "BFFF", ""], 43),
    (["-oo", ""], 44),
]
for words, code in EMPTY_WORDS:
    CASES.append(Case(f"an empty word: {words!r}", words + ["in.s19"], error(code), code, {"in.s19": AABB_IN},
                      expect={"Out.S19": ABSENT}))
CASES += [
    Case("an empty word after -b's page base is the input file's name", ["-b", "4", "C", ""], converting("") +
         error(8), 8),

    # Standard output by identity, whatever the spelling.
    Case("-o /dev//stdout into a log appends the records", [],
         driver=records_on_stdout("build.log", LINEAR + ["-o", "/dev//stdout", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),
    Case("-o /dev/fd/./1 into a log appends the records", [],
         driver=records_on_stdout("build.log", LINEAR + ["-o", "/dev/fd/./1", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),
    Case("-o /proc/thread-self/fd/1 into a log appends the records", [],
         driver=records_on_stdout("build.log", LINEAR + ["-o", "/proc/thread-self/fd/1", "in.s19"],
                                  lambda: AABB_OUT), files={"in.s19": AABB_IN}, posix_only=True),
    Case("-o naming the log itself appends the records", [],
         driver=records_on_stdout("build.log", LINEAR + ["-o", "build.log", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),
    Case("-o /dev//stdout into a pipe carries the records alone", [],
         driver=through_pipe(LINEAR + ["-o", "/dev//stdout", "in.s19"], lambda: AABB_OUT), files={"in.s19": AABB_IN},
         posix_only=True),
    Case("-o /proc/thread-self/fd/1 into a pipe carries the records alone", [],
         driver=through_pipe(LINEAR + ["-o", "/proc/thread-self/fd/1", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),

    # Reasons and ends.
    Case("a temporary folder that does not exist is named", [], driver=as_nobody(missing_temporary_folder),
         posix_only=True),
    Case("-info into a full standard output gives 31", [], driver=info_into_full_output, posix_only=True),

    # C1 controls in names.
    Case("a C1 byte in a name is shown as \\xHH", ["-crc", "a\udc85b.s19"], error(8), 8,
         told=["Tovamar: a\\x85b.s19: "], posix_only=True),
    Case("a C1 character in a name is shown byte by byte", ["-crc", "a\u0085b.s19"], error(8), 8,
         told=["Tovamar: a\\xC2\\x85b.s19: "]),
    Case("other characters stay as they are", ["-crc", "caf\u00e9.s19"], error(8), 8,
         told=["Tovamar: caf\u00e9.s19: "]),
]

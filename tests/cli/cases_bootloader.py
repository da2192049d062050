"""What loaders expect of the output: a header record (-header) and a start
address in the termination record (-start), in S-records and Intel HEX,
read back by srec_info."""

import os
import subprocess

from cli_support import ABSENT, COMPLETE, OLD, UNCHANGED, Case, SRecFile, block, converting, error, rec

from cases_formats import intel, intel_file, upper


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def records(*lines_, end):
    """An S-record file of lines and the termination record end (no line break after it)."""
    return SRecFile(("".join(lines_) + end).encode())


def terminator(kind, address):
    """A termination record S7, S8 or S9 that carries address."""
    width = {"7": 4, "8": 3, "9": 2}[kind]
    body = bytes([width + 1]) + address.to_bytes(width, "big")
    return f"S{kind}{body.hex().upper()}{(~sum(body)) & 0xFF:02X}"


def header(text):
    body = bytes([len(text) + 3, 0, 0]) + text.encode()
    return f"S0{body.hex().upper()}{(~sum(body)) & 0xFF:02X}\r\n"


def srec_info_says(name, facts, intel=False):
    """A check that srec_info reads the facts (text of its report) from the file."""

    def check(work):
        args = ["srec_info", os.path.join(work, name)] + (["-intel"] if intel else [])
        report = subprocess.run(args, capture_output=True, text=True).stdout
        return [f"srec_info does not say {fact!r}: {report!r}" for fact in facts if fact not in report]

    return check


MANY_S2 = "".join(line(2, 0x10000 + a, bytes([a & 0xFF]) * 32) for a in range(0, 0x200000, 32))


def ordered_terminator(command, work):
    """Many parts written in order by 8 threads to standard output, each part
    by a writer of its own: the terminator still fits the S2 records."""
    with open(os.path.join(work, "in.s19"), "w") as f:
        f.write(MANY_S2)
    result = subprocess.run(command + ["-q", "-m", "0", "3FFFFF", "8", "-start", "400", "-o", "-", "in.s19"],
                            cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                            env={**os.environ, "TOVAMAR_THREADS": "8"})
    problems = [] if result.returncode == 0 else [f"exit status {result.returncode}"]
    if not result.stdout.endswith(b"\r\n" + terminator("8", 0x400).encode()):
        problems.append(f"standard output ends {result.stdout[-20:]!r}, not with S8 of $400")
    return problems


def ok(name, words, text, out, out_name="Out.S19", **more):
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, {"in.s19": text},
                expect={out_name: out}, **more)


def refused(name, words, code, told):
    return Case(name, ["in.s19"] + words, error(code), code, {"in.s19": line(1, 0x1000, b"\x11"), "Out.S19": OLD},
                expect={"Out.S19": UNCHANGED}, told=told)


LINEAR = ["-m", "0", "FFFF", "16"]
S1_IN = line(1, 0x1000, b"\xAA\xBB")
S1_OUT = line(1, 0x1000, b"\xAA\xBB" + b"\xff" * 14)

CASES = [
    # -header: an S0 record of the text before the data records.
    ok("-header begins the file with an S0 record of the text", LINEAR + ["-header", "app v1.2"], S1_IN,
       records(header("app v1.2"), S1_OUT, end="S9030000FC"), check=srec_info_says("Out.S19", ['Header: "app v1.2"'])),
    ok("-header takes 60 characters, every printable one", LINEAR + ["-header", " ~" * 30], S1_IN,
       records(header(" ~" * 30), S1_OUT, end="S9030000FC")),
    ok("a later -header replaces an earlier", LINEAR + ["-header", "old", "-HEADER", "new"], S1_IN,
       records(header("new"), S1_OUT, end="S9030000FC")),
    ok("-header with -ob", ["-b", "4", "C", "-lfp", "D", "-ob", "-header", "banked"], line(1, 0xC000, b"\xC0"),
       records(header("banked"), line(2, 0x0F8000, b"\xC0" + b"\xff" * 31), end="S9030000FC")),
    ok("-header has no effect on -ihex", LINEAR + ["-ihex", "-header", "x"], S1_IN,
       intel_file(upper(0), intel(0, 0x1000, b"\xAA\xBB" + b"\xff" * 14))),
    ok("-header has no effect on -bin", ["-m", "1000", "1003", "8", "-bin", "-header", "x"], S1_IN,
       b"\xAA\xBB\xff\xff"),
    Case("-rf begins with the header too", ["-q", "-rf", "-m", "0", "FF", "16", "-header", "random"], "", 0,
         banner=False, check=lambda work: [] if open(os.path.join(work, "Out.S19"), "rb").read().startswith(
             header("random").encode()) else ["Out.S19 does not begin with the header"]),
    refused("an empty -header gives 58", ["-header", ""], 58, ["-header : the text must be 1 to 60 characters"]),
    refused("61 characters give 58", ["-header", "x" * 61], 58, ["the text must be 1 to 60 characters"]),
    refused("a control character gives 58", ["-header", "a\tb"], 58, ["from $20 to $7E"]),
    refused("a character beyond ASCII gives 58", ["-header", "caf\u00e9"], 58, ["from $20 to $7E"]),
    refused("-header without its text", ["-header"], 58, ["-header: a word is missing after it"]),

    # -start: the termination record that fits the data records and the address.
    ok("S1 records and a 16-bit address: S9", LINEAR + ["-start", "8000"], S1_IN,
       records(S1_OUT, end=terminator("9", 0x8000)), check=srec_info_says("Out.S19", ["Execution Start Address: 00008000"])),
    ok("S1 records and a 24-bit address: S8", LINEAR + ["-start", "0x12345"], S1_IN,
       records(S1_OUT, end=terminator("8", 0x12345))),
    ok("S1 records and a 32-bit address: S7", LINEAR + ["-start", "FFFFFFFF"], S1_IN,
       records(S1_OUT, end=terminator("7", 0xFFFFFFFF))),
    ok("an S2 record and a 16-bit address: S8", ["-m", "0", "1FFFF", "16", "-start", "100"],
       S1_IN + line(2, 0x10000, b"\x01"),
       records(S1_OUT, line(2, 0x10000, b"\x01" + b"\xff" * 15), end=terminator("8", 0x100))),
    ok("-s2 makes every record S2: S8", LINEAR + ["-s2", "-start", "100"], S1_IN,
       records(line(2, 0x1000, b"\xAA\xBB" + b"\xff" * 14), end=terminator("8", 0x100))),
    ok("an S3 record: S7", ["-m", "FFFFF0", "100000F", "16", "-start", "100"], line(3, 0x1000000, b"\x01"),
       records(line(3, 0x1000000, b"\x01" + b"\xff" * 15), end=terminator("7", 0x100))),
    ok("no data records count as S1: S9", LINEAR + ["-start", "1234"], "S00600004844521B\r\nS9030000FC\r\n",
       records(end=terminator("9", 0x1234))),
    ok("-ob writes S2 records: S8", ["-b", "4", "C", "-lfp", "D", "-ob", "-start", "C000"], line(1, 0xC000, b"\xC0"),
       records(line(2, 0x0F8000, b"\xC0" + b"\xff" * 31), end=terminator("8", 0xC000))),
    ok("-oo does not move it", LINEAR + ["-oo", "10000", "-start", "8000"], S1_IN,
       records(line(2, 0x11000, b"\xAA\xBB" + b"\xff" * 14), end=terminator("8", 0x8000))),
    ok("-start with -header", LINEAR + ["-header", "app", "-start", "8000"], S1_IN,
       records(header("app"), S1_OUT, end=terminator("9", 0x8000)),
       check=srec_info_says("Out.S19", ['Header: "app"', "Execution Start Address: 00008000"])),
    ok("-ihex -start: a start address record before the end record", LINEAR + ["-ihex", "-start", "8000"], S1_IN,
       intel_file(upper(0), intel(0, 0x1000, b"\xAA\xBB" + b"\xff" * 14), intel(5, 0, b"\x00\x00\x80\x00")),
       check=srec_info_says("Out.S19", ["Execution Start Address: 00008000"], intel=True)),
    ok("-bin has no start address", ["-m", "1000", "1003", "8", "-bin", "-start", "8000"], S1_IN, b"\xAA\xBB\xff\xff"),
    Case("-rf ends with the start address", ["-q", "-rf", "-m", "0", "FF", "16", "-start", "80"], "", 0, banner=False,
         check=lambda work: [] if open(os.path.join(work, "Out.S19"), "rb").read().endswith(
             terminator("9", 0x80).encode()) else ["Out.S19 does not end with S9 of $80"]),
    Case("the same terminator written in place by 8 threads", ["-q", "-m", "0", "3FFFFF", "8", "-start", "400", "in.s19"],
         "", 0, {"in.s19": MANY_S2}, banner=False, env={"TOVAMAR_THREADS": "8"},
         check=lambda work: [] if open(os.path.join(work, "Out.S19"), "rb").read().endswith(
             b"\r\n" + terminator("8", 0x400).encode()) else ["Out.S19 does not end with S8 of $400"]),
    Case("the same terminator written in order by 8 threads", [], driver=ordered_terminator),
    refused("a negative -start gives 59", ["-start", "-1"], 59, ["-start -1: the address must be hexadecimal"]),
    refused("-start beyond 32 bits gives 59", ["-start", "100000000"], 59, ["up to $FFFFFFFF"]),
    refused("-start that is no hex gives 59", ["-start", "80G0"], 59, ["hexadecimal"]),
    refused("-start with a blank gives 59", ["-start", " 80"], 59, ["hexadecimal"]),
    refused("-start of 0x alone gives 59", ["-start", "0x"], 59, ["hexadecimal"]),
]

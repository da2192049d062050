"""Intel HEX (-ihex) and binary (-bin) output: the records of the format,
and the image each file holds, read back by srec_cat, equal to the image of
the S-record output of the same run."""

import os
import subprocess

from cli_support import ABSENT, COMPLETE, OLD, UNCHANGED, Case, converting, error, rec

LINEAR = ["-m", "0", "1FFFF", "32"]
BANKED = ["-b", "4", "C", "-lfp", "D"]
END = ":00000001FF\r\n"


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def intel(record_type, address, data):
    """One Intel HEX line."""
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + bytes(data)
    return ":" + body.hex().upper() + f"{-sum(body) & 0xFF:02X}\r\n"


def upper(value):
    return intel(4, 0, value.to_bytes(2, "big"))


def block(data, offset=0, size=32):
    """A block's bytes: data at offset, the rest erased."""
    return b"\xff" * offset + bytes(data) + b"\xff" * (size - offset - len(data))


def intel_file(*lines):
    return ("".join(lines) + END).encode()


def same_image_as_srecords(words, files, formats, base):
    """Runs words with each of the format options and without: srec_cat reads
    back the same image from every file (a binary at the map's start)."""

    def drive(command, work):
        for name, text in files.items():
            with open(os.path.join(work, name), "w", newline="") as f:
                f.write(text)
        problems = []
        outputs = {"": "out.s19", "-ihex": "out.hex", "-bin": "out.bin"}
        for option in [""] + formats:
            result = subprocess.run(command + ["-q"] + words + ([option] if option else []) +
                                    ["-o", outputs[option], "in.s19"], cwd=work, capture_output=True, timeout=120)
            if result.returncode != 0:
                problems.append(f"{option or 'S-records'}: exit status {result.returncode}: {result.stderr!r}")
        for option in formats:
            kind = ["-intel"] if option == "-ihex" else ["-binary", "-offset", hex(base)]
            check = subprocess.run(["srec_cmp", "out.s19", outputs[option]] + kind, cwd=work, capture_output=True)
            if option == "-bin":
                # A binary holds the fill too: compare it with the S-records' image filled the same way.
                check = subprocess.run(["srec_cmp", "out.s19", "-fill", "0xFF", hex(base), hex(base + os.path.getsize(
                    os.path.join(work, "out.bin"))), outputs[option]] + kind, cwd=work, capture_output=True)
            if check.returncode != 0:
                problems.append(f"{option}: srec_cmp finds another image: {check.stdout!r} {check.stderr!r}")
        return problems

    return drive


def threads_agree(command, work):
    """A 6 MiB image written as Intel HEX on 1 and 8 threads: the same bytes."""
    with open(os.path.join(work, "in.s19"), "w", newline="") as f:
        for address in range(0, 0x600000, 32):
            f.write(rec(3, address, bytes((address >> 5) + i & 0xFF for i in range(32))) + "\r\n")
    texts = []
    for threads in ("1", "8"):
        result = subprocess.run(command + ["-q", "-m", "0", "5FFFFF", "24", "-oo", "8", "-ihex", "-o",
                                           f"t{threads}.hex", "in.s19"], cwd=work, capture_output=True, timeout=300,
                                env={**os.environ, "TOVAMAR_THREADS": threads})
        if result.returncode != 0:
            return [f"{threads} threads: exit status {result.returncode}"]
        with open(os.path.join(work, f"t{threads}.hex"), "rb") as f:
            texts.append(f.read())
    return [] if texts[0] == texts[1] else ["1 and 8 threads wrote different files"]


def ok(name, words, text, out, **more):
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, {"in.s19": text},
                expect={"Out.S19": out}, **more)


CASES = [
    ok("-ihex on linear input: an extended address before the first record", LINEAR + ["-ihex"],
       line(1, 0x1000, b"\x11\x22") + line(2, 0x10000, b"\x33"),
       intel_file(upper(0), intel(0, 0x1000, block(b"\x11\x22")), upper(1), intel(0, 0, block(b"\x33"))),
       told=[]),
    ok("-ihex on banked input: global addresses of the pages", BANKED + ["-ihex"],
       line(2, 0x0E8000, b"\xE8") + line(1, 0xC000, b"\xC0"),
       intel_file(upper(3), intel(0, 0x8000, block(b"\xE8")), intel(0, 0xC000, block(b"\xC0")))),
    ok("-ihex with -oo 400000", BANKED + ["-ihex", "-oo", "400000"], line(1, 0xC000, b"\xC0"),
       intel_file(upper(0x43), intel(0, 0xC000, block(b"\xC0")))),
    ok("-ihex above $FFFFFF", ["-m", "FF000000", "FF00FFFF", "16", "-ihex"], line(3, 0xFF000010, b"\x10"),
       intel_file(upper(0xFF00), intel(0, 0x0010, block(b"\x10", size=16)))),
    ok("a block across a 64 KiB boundary is cut there, both pieces written", ["-m", "0", "1FFFF", "24", "-ihex"],
       line(1, 0xFFF8, b"\x01"),
       intel_file(upper(0), intel(0, 0xFFF0, block(b"\x01", 8, 16)), upper(1), intel(0, 0, b"\xff" * 8))),
    ok("-ihex -lp: the upper address goes down and up again in the moved order", ["-m", "0", "1FFFF", "32", "-lp",
                                                                                   "-ihex"],
       line(1, 0x1000, b"\x1A") + line(1, 0x4000, b"\x44") + line(1, 0x8000, b"\x80") + line(1, 0xC000, b"\xCC"),
       intel_file(upper(0), intel(0, 0x1000, block(b"\x1A")), upper(1), intel(0, 0x8000, block(b"\x44")), upper(0),
                  intel(0, 0, block(b"\x80")), upper(1), intel(0, 0xC000, block(b"\xCC")))),
    ok("-s2 has no effect on -ihex", LINEAR + ["-ihex", "-s2"], line(1, 0x1000, b"\x11"),
       intel_file(upper(0), intel(0, 0x1000, block(b"\x11")))),
    ok("the later of -bin and -ihex wins", LINEAR[:3] + ["16", "-bin", "-ihex"], line(1, 0x1000, b"\x11"),
       intel_file(upper(0), intel(0, 0x1000, block(b"\x11", size=16)))),
    ok("-bin writes the map's bytes, fill included", ["-m", "1000", "100F", "8", "-ihex", "-bin"],
       line(1, 0x1002, b"\x22\x33"), b"\xff\xff\x22\x33" + b"\xff" * 12),
    ok("-bin on a banked map: every page in order", ["-b", "2", "3E", "-bin", "-f", "0"],
       line(1, 0x4001, b"\x41") + line(1, 0xC002, b"\xC2"), b"\x00\x41" + b"\x00" * 0x3FFE + b"\x00\x00\xC2" +
       b"\x00" * 0x3FFD),
    ok("-bin ignores -oo", ["-m", "0", "7", "8", "-bin", "-oo", "FFFFFFFF"], line(1, 0, b"\x01"),
       b"\x01" + b"\xff" * 7),
    ok("-bin under -lp keeps the image unmoved", ["-m", "0", "FFFF", "32", "-lp", "-bin"], line(1, 0x8000, b"\x80"),
       b"\xff" * 0x8000 + b"\x80" + b"\xff" * 0x7FFF),
    Case("-rf -ihex", ["-q", "-rf", "-m", "0", "1FFFF", "32", "-ihex"], "", 0, banner=False,
         check=lambda work: random_intel(work)),
    Case("-ihex with -ob gives 53", ["-ob", "-ihex"] + BANKED + ["in.s19"], converting("in.s19") + error(53), 53,
         {"in.s19": line(1, 0xC000, b"\xC0"), "Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
         told=["-ihex: Intel HEX and binary files carry linear addresses"]),
    Case("-bin with -ob gives 53 in -rf too", ["-rf", "-bin", "-ob"] + BANKED,
         "Generating S-Record File: Out.S19\n\n" + error(53), 53,
         expect={"Out.S19": ABSENT}),
    Case("-ob with -oo gives 45 before 53", ["-ob", "-ihex", "-oo", "10"] + BANKED + ["in.s19"],
         converting("in.s19") + error(45), 45,
         {"in.s19": line(1, 0xC000, b"\xC0")}),
    Case("-bin lets -oo move the map past $FFFFFFFF", ["-m", "0", "7", "8", "-bin", "-oo", "FFFFFFFC", "in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": line(1, 0, b"\x01")}, expect={"Out.S19": b"\x01" + b"\xff" * 7}),

    # Read back by srec_cat: the same image as the S-records.
    Case("banked input: Intel HEX and binary read back as the S-records", [],
         driver=same_image_as_srecords(BANKED, {"in.s19": line(2, 0x0C8000, bytes(range(200))) +
                                                line(1, 0x4000, b"\x40" * 70) + line(1, 0xFFF0, b"\xF0" * 16)},
                                       ["-ihex", "-bin"], 0x30000)),
    Case("linear input with -oo: Intel HEX reads back as the S-records", [],
         driver=same_image_as_srecords(["-m", "0", "3FFFF", "24", "-oo", "400008"],
                                       {"in.s19": "".join(line(2, a, bytes([a & 0xFF]) * 24)
                                                          for a in range(0xFF00, 0x20000, 0x1F3))}, ["-ihex"], 0)),
    Case("-ihex on 1 and 8 threads writes the same bytes", [], driver=threads_agree),
]


def random_intel(work):
    """A random image as Intel HEX: records of 32 bytes over the map, in order."""
    with open(os.path.join(work, "Out.S19"), "rb") as f:
        lines = f.read().decode().split("\r\n")
    if lines[-1] != "" or lines[-2] != ":00000001FF":
        return ["the file does not end with the end record and a line break"]
    data = [l for l in lines if l.startswith(":20") and l[7:9] == "00"]
    uppers = [l for l in lines if l[7:9] == "04"]
    return [] if len(data) == 0x20000 // 32 and len(uppers) == 2 else [f"{len(data)} data records, {len(uppers)} 04"]

"""-exclude: ranges of the image left out of the output (the bootloader's
area, a vector, the emulated EEPROM), cut at their edges, with a line for
each file that wrote data there; the CRC and the comparison see fill."""

import os
import re

import cli_support as cs
from cli_support import COMPLETE, OLD, UNCHANGED, Case, converting, crc32_bzip2, crc_line, error, image, rec, srec

from cases_formats import intel, intel_file, upper


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def told(name, count, records, first=1):
    noun = "byte" if count == 1 else "bytes"
    recs = "record" if records == 1 else "records"
    return f"{name}: {count} {noun} of {records} {recs} in -exclude ranges left out (first at line {first})"


def ok(name, words, text, out, **more):
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, {"in.s19": text},
                expect={"Out.S19": out}, **more)


def refused(name, words, code, reason, printed=""):
    return Case(name, ["in.s19"] + words, printed + error(code), code,
                {"in.s19": line(1, 0x1000, b"\x11"), "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, told=[reason])


def no_record_meets(ranges, name="Out.S19"):
    """A check that no record of the output writes a byte of the ranges."""

    def check(work):
        with open(os.path.join(work, name), "rb") as f:
            hits = [address for _, address, data in cs.parse_records(f.read()) for start, end in ranges
                    if address <= end and address + len(data) - 1 >= start]
        return [f"a record at ${a:X} meets an excluded range" for a in hits]

    return check


LINEAR = ["-m", "0", "FFFF", "32"]
DATA = bytes(range(32))
IN = line(1, 0x1000, DATA)

CASES = [
    # Whole blocks and parts of blocks.
    ok("a range over a whole block leaves it out", LINEAR + ["-exclude", "1000", "101F"], IN + line(1, 0x2000, b"\x20"),
       srec(line(1, 0x2000, b"\x20" + b"\xff" * 31).strip()), told=[told("in.s19", 32, 1)]),
    ok("a range inside a block cuts it, both sides written", LINEAR + ["-exclude", "1008", "100F"], IN,
       srec(rec(1, 0x1000, DATA[:8]), rec(1, 0x1010, DATA[16:])), told=[told("in.s19", 8, 1)],
       check=no_record_meets([(0x1008, 0x100F)])),
    ok("a piece outside that is all erased is left out", LINEAR + ["-exclude", "1008", "100F"],
       line(1, 0x1000, DATA[:16]), srec(rec(1, 0x1000, DATA[:8])), told=[told("in.s19", 8, 1)]),
    ok("-f 00: the excluded fill is never written", ["-m", "0", "FF", "32", "-f", "0", "-exclude", "20", "3F"],
       line(1, 0x0, b"\x01"),
       srec(rec(1, 0x0, b"\x01" + b"\x00" * 31), rec(1, 0x40, b"\x00" * 32), rec(1, 0x60, b"\x00" * 32),
            rec(1, 0x80, b"\x00" * 32), rec(1, 0xA0, b"\x00" * 32), rec(1, 0xC0, b"\x00" * 32),
            rec(1, 0xE0, b"\x00" * 32))),
    ok("two ranges", LINEAR + ["-exclude", "1000", "1003", "-EXCLUDE", "101C", "101F"], IN,
       srec(rec(1, 0x1004, DATA[4:28])), told=[told("in.s19", 8, 1)]),
    ok("PP:AAAA names a page and a window address", ["-b", "4", "C", "-lfp", "D", "-exclude", "0E:8008", "0e:800f"],
       line(2, 0x0E8000, DATA), srec(rec(2, 0x38000, DATA[:8]), rec(2, 0x38010, DATA[16:])),
       told=[told("in.s19", 8, 1)]),
    ok("-ob cuts the page and window records", ["-b", "4", "C", "-lfp", "D", "-ob", "-exclude", "0E:8008", "0E:800F"],
       line(2, 0x0E8000, DATA), srec(rec(2, 0x0E8000, DATA[:8]), rec(2, 0x0E8010, DATA[16:])),
       told=[told("in.s19", 8, 1)]),
    ok("-lp: the ranges are image addresses before the move", ["-m", "0", "1FFFF", "32", "-lp", "-exclude", "8008",
                                                               "800F"],
       line(1, 0x8000, DATA), srec(rec(1, 0x0, DATA[:8]), rec(1, 0x10, DATA[16:])), told=[told("in.s19", 8, 1)]),
    ok("-lp: excluded data counts as not written, and gives way to moved data",
       ["-m", "0", "1FFFF", "32", "-lp", "-exclude", "10", "1F"], line(1, 0x0010, b"\x01") + line(1, 0x8010, b"\x02"),
       srec(rec(1, 0x0, b"\xff" * 16 + b"\x02" + b"\xff" * 15)), told=[told("in.s19", 1, 1)]),
    ok("-ihex across a 64 KiB boundary", ["-m", "0", "1FFFF", "32", "-ihex", "-exclude", "FFF8", "10007"],
       line(1, 0xFFF0, DATA[:16]) + line(2, 0x10000, DATA[16:]),
       intel_file(upper(0), intel(0, 0xFFE0, b"\xff" * 16 + DATA[:8]), upper(1),
                  intel(0, 0x0008, DATA[24:] + b"\xff" * 16)),
       told=[told("in.s19", 16, 2)]),
    ok("-bin writes the fill byte there", ["-m", "1000", "100F", "8", "-bin", "-exclude", "1004", "1007"],
       line(1, 0x1000, DATA[:16]), DATA[:4] + b"\xff" * 4 + DATA[8:16], told=[told("in.s19", 4, 1)]),
    Case("the line comes under -q, for each file that wrote there",
         ["-q"] + LINEAR + ["-add", "b.s19", "-exclude", "1000", "1FFF", "in.s19"], "", 0,
         {"in.s19": IN + line(1, 0x1800, b"\x18"), "b.s19": line(1, 0x3000, b"\x30") + line(1, 0x1F00, b"\x1F\x1F")},
         banner=False, expect={"Out.S19": srec(rec(1, 0x3000, b"\x30" + b"\xff" * 31))},
         told=[re.compile(re.escape(told("in.s19", 33, 2)) + r".*\n.*" + re.escape(told("b.s19", 2, 1, 2)))]),
    ok("no line for a file that wrote nothing there", LINEAR + ["-exclude", "2000", "2FFF"], IN,
       srec(rec(1, 0x1000, DATA))),
    Case("-rf leaves the ranges out and says nothing of files", ["-q", "-rf", "-m", "0", "FF", "16", "-exclude", "20",
                                                                  "3F"], "", 0, banner=False,
         check=no_record_meets([(0x20, 0x3F)])),

    # The CRC and the comparison see the ranges as fill.
    Case("the CRC line covers the ranges as fill", ["-crc"] + LINEAR + ["-exclude", "1000", "100F", "in.s19"],
         crc_line(crc32_bzip2(image(0x10000, 0xFF, [(0x1010, DATA[16:])]))), 0, {"in.s19": IN},
         told=[told("in.s19", 16, 1)]),
    Case("two files that differ only in a range compare equal", LINEAR + ["-exclude", "1000", "1003", "-cl", "b.s19",
                                                                          "in.s19"],
         error(29), 29, {"in.s19": IN, "b.s19": line(1, 0x1000, b"\x00\x00\x00\x00" + DATA[4:])},
         told=[told("in.s19", 4, 1), told("b.s19", 4, 1)]),

    # Refusals.
    refused("a word missing gives 57", ["-exclude", "1000"], 57, "-exclude: a word is missing after it"),
    refused("a bad word gives 57", ["-exclude", "1000", "10G0"], 57, "-exclude 1000 10G0: Bad Range for -exclude option"),
    refused("the start above the end gives 57", ["-exclude", "2000", "1000"], 57,
            "-exclude 2000 1000: the end address must not be below the start address"),
    Case("a range not wholly inside the map gives 57 at the start", LINEAR + ["-exclude", "F000", "10000", "in.s19"],
         converting("in.s19") + error(57), 57, {"in.s19": IN, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
         told=["-exclude $F000-$10000: the range must lie in the map $0-$FFFF"]),
    Case("57 comes after 53", ["-b", "4", "C", "-ob", "-ihex", "-exclude", "0", "10", "in.s19"],
         converting("in.s19") + error(53), 53, {"in.s19": IN}),
    Case("a -sum whose range meets a range gives 51", LINEAR + ["-sum", "CRC-32", "0", "FFFB", "FFFC", "-exclude",
                                                                "1000", "100F", "in.s19"],
         converting("in.s19") + error(51), 51, {"in.s19": IN},
         told=["-sum CRC-32 $0-$FFFB at $FFFC: its range or value meets -exclude $1000-$100F"]),
    Case("a -sum whose value meets a range gives 51", LINEAR + ["-sum", "SUM16", "0", "FF", "FFFE", "-exclude",
                                                                "FFFF", "FFFF", "in.s19"],
         converting("in.s19") + error(51), 51, {"in.s19": IN},
         told=["-sum SUM16 $0-$FF at $FFFE: its range or value meets -exclude $FFFF-$FFFF"]),
]

"""A wrong page setting never passes in silence: two file addresses of one
byte given different values, the map's own page for $4000-$7FFF said out
loud, -info when the load fails, the hint for window code without a page,
page $00 that -ob would write where it reads back elsewhere, -cl with -oo,
and reasons that say the truth."""

import re

import cli_support as cs
from cli_support import (ABSENT, COMPLETE, OLD, UNCHANGED, Case, block, converting, crc32_bzip2, error, image,
                         low_page, ok, rec, refused, srec, warned)


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def both_names(now, earlier_line, before, at):
    return (f"in.s19:{earlier_line + 1}: writes {at} as {now} with another value than line {earlier_line} as "
            f"{before}: the page settings put both on one byte")


END = "S9030000FC\r\n"
# A 1 MB part whose pages end at $FF: without -lfp FD, $4000 lands on $FE.
PAGES_FF = ["-b", "64", "C0"]
# A 64 KB part whose pages end at $0F: $4000 is page $0D, not the map's $0E.
PAGES_0F = ["-b", "4", "C"]
# The usual part: pages end at $3F, whose second-last page is $3E.
PAGES_3F = ["-b", "8", "38"]

LAYOUT_0F = ("Map $30000-$3FFFF: 65536 bytes, pages $0C-$0F\n"
             "Processor $0000-$3FFF: refused\n"
             "Processor $4000-$7FFF: page $0E\n"
             "Processor $8000-$BFFF: S2 records give their page; S1 records page $00, outside the map\n"
             "Processor $C000-$FFFF: page $0F\n")

# An 8-bit paged part with flash at $0000-$3FFF on page 0 and the window on page 2.
EIGHT_BIT = ["-b", "8", "0", "-win", "0000", "3FFF", "0", "-win", "8000", "BFFF", "2", "-ob"]

CASES = [
    # Two names of one byte.
    refused("a forgotten -lfp: S2 data of page $FE, then the $4000 window's", PAGES_FF,
            line(2, 0xFE8000, b"\x22\x22") + line(1, 0x4000, b"\x11\x22"), 41, rec(1, 0x4000, b"\x11\x22") + "\n",
            told=[both_names("$4000", 1, "$FE:8000", "$3F8000")]),
    refused("-strict refuses two names for their own reason", PAGES_FF + ["-strict"],
            line(2, 0xFE8000, b"\x22\x22") + line(1, 0x4000, b"\x11\x22") + END, 41,
            rec(1, 0x4000, b"\x11\x22") + "\n", told=[both_names("$4000", 1, "$FE:8000", "$3F8000")],
            untold=["overwrites"]),
    ok("two names of one byte with the same value pass", PAGES_FF,
       line(1, 0x4000, b"\x11\x22") + line(2, 0xFE8000, b"\x11\x22"), srec(block(0x3F8000, 0, b"\x11\x22")),
       told=[low_page("in.s19", 1, 2, 0xFE)]),
    ok("a patch at the same address stays a warning", PAGES_FF + ["-lfp", "FD"],
       line(2, 0xFE8000, b"\x11\x22") + line(2, 0xFE8000, b"\x11\x33"), srec(block(0x3F8000, 0, b"\x11\x33")),
       told=[warned("overwrites", "in.s19", 2, 1)]),
    refused("a patch at the same address under -strict", PAGES_FF + ["-lfp", "FD", "-strict"],
            line(2, 0xFE8000, b"\x11\x22") + line(2, 0xFE8000, b"\x11\x33") + END, 41,
            rec(2, 0xFE8000, b"\x11\x33") + "\n",
            told=["in.s19:2: overwrites $3F8001 written by line 1 with a different value"]),
    refused("two -win ranges put $4000 and $C000 on one byte", PAGES_0F + ["-win", "4000", "7FFF", "D", "-win", "C000",
                                                                          "FFFF", "D"],
            line(1, 0xC010, b"\x11") + line(1, 0x4010, b"\x22"), 41, rec(1, 0x4010, b"\x22") + "\n",
            told=[both_names("$4010", 1, "$C010", "$34010")]),
    refused("an S2 record of page $00 names its bytes by processor address", PAGES_0F + ["-lfp", "D"],
            line(2, 0x0DA000, b"\x11") + line(2, 0x006000, b"\x22"), 41, rec(2, 0x006000, b"\x22") + "\n",
            told=[both_names("$6000", 1, "$0D:A000", "$36000")]),

    # The map's own page for $4000-$7FFF.
    ok("pages ending at $0F: the warning names -lfp 0D", PAGES_0F,
       line(1, 0x4000, b"\x40\x41") + line(1, 0x5000, b"\x50"),
       srec(block(0x38000, 0, b"\x40\x41"), block(0x39000, 0, b"\x50")), told=[low_page("in.s19", 1, 3, 0x0E)]),
    ok("pages ending at $3F: no warning", PAGES_3F, line(1, 0x4000, b"\x40"), srec(block(0xF8000, 0, b"\x40"))),
    ok("-lfp names the page: no warning", PAGES_0F + ["-lfp", "D"], line(1, 0x4000, b"\x40"),
       srec(block(0x34000, 0, b"\x40"))),
    ok("-win over $4000-$7FFF names the page: no warning", PAGES_0F + ["-win", "4000", "7FFF", "D"],
       line(1, 0x4000, b"\x40"), srec(block(0x34000, 0, b"\x40"))),
    ok("a -win over part of the window leaves the rest warned of", PAGES_0F + ["-win", "4000", "5FFF", "D"],
       line(1, 0x4000, b"\x40") + line(1, 0x6000, b"\x60"),
       srec(block(0x34000, 0, b"\x40"), block(0x3A000, 0, b"\x60")), told=[low_page("in.s19", 2, 1, 0x0E)]),
    Case("the warning comes under -q and in the CRC", ["-q", "-crc"] + PAGES_0F + ["in.s19"],
         "Address Map CRC32: 0x%8.8X\n\n" % crc32_bzip2(image(0x10000, 0xFF, [(0x8000, b"\x40")])), 0,
         {"in.s19": line(1, 0x4000, b"\x40")}, banner=False, told=[low_page("in.s19", 1, 1, 0x0E)]),
    ok("pages ending at $FF: the warning names -lfp FD", PAGES_FF, line(1, 0x4000, b"\x40"),
       srec(block(0x3F8000, 0, b"\x40")), told=[low_page("in.s19", 1, 1, 0xFE)]),
    ok("pages from $00: the warning names -lfp 1", ["-b", "8", "0"], line(1, 0x4000, b"\x40"),
       srec(block(0x18000, 0, b"\x40")), told=[low_page("in.s19", 1, 1, 0x06, first=0)]),
    ok("pages from $10 to $17: the warning ends without a hint", ["-b", "8", "10"], line(1, 0x4000, b"\x40"),
       srec(block(0x58000, 0, b"\x40")), told=[low_page("in.s19", 1, 1, 0x16, first=0x10)]),

    # The map's own page for $C000-$FFFF, on pages from $00.
    ok("8 pages from $00: $C000 data on the last page is warned of", ["-b", "8", "0", "-lfp", "1"],
       line(1, 0xC000, b"\xC0") + line(1, 0xFFFE, b"\xFE\xFF"),
       srec(block(0x1C000, 0, b"\xC0"), block(0x1FFE0, 30, b"\xFE\xFF")), told=[cs.high_page("in.s19", 1, 3, 7)]),
    ok("-win C000 FFFF 3 names the page: no warning", ["-b", "8", "0", "-lfp", "1", "-win", "C000", "FFFF", "3"],
       line(1, 0xC000, b"\xC0"), srec(block(0xC000, 0, b"\xC0"))),
    ok("4 pages from $00: no warning", ["-b", "4", "0", "-lfp", "1"], line(1, 0xC000, b"\xC0"),
       srec(block(0xC000, 0, b"\xC0"))),
    ok("2 pages from $00: no warning", ["-b", "2", "0", "-win", "4000", "7FFF", "0"], line(1, 0xC000, b"\xC0"),
       srec(block(0x4000, 0, b"\xC0"))),
    ok("pages from $38: no $C000 warning", PAGES_3F, line(1, 0xC000, b"\xC0"), srec(block(0xFC000, 0, b"\xC0"))),
    ok("an S2 record of page $00 at $C000 is warned of as well", ["-b", "8", "0", "-lfp", "1"],
       line(2, 0x00C010, b"\xC0"), srec(block(0x1C000, 16, b"\xC0")), told=[cs.high_page("in.s19", 1, 1, 7)]),
    Case("the $C000 warning comes under -q, after the $4000 one", ["-q", "-b", "8", "0", "in.s19"], "", 0,
         {"in.s19": line(1, 0xC000, b"\xC0") + line(1, 0x4000, b"\x40")}, banner=False,
         told=[re.compile(re.escape(low_page("in.s19", 2, 1, 6)) + ".*\n.*" + re.escape(cs.high_page("in.s19", 1, 1, 7)))]),
    Case("the $C000 warning names an -add file", ["-q", "-b", "8", "0", "-lfp", "1", "-add", "b.s19", "in.s19"], "", 0,
         {"in.s19": line(1, 0x4000, b"\x40"), "b.s19": line(1, 0xC000, b"\xC0")}, banner=False,
         told=[cs.high_page("b.s19", 1, 1, 7)]),

    # -info when the load fails, and the $8000 line.
    Case("-info shows the layout of a load refused for its pages", ["-info"] + PAGES_0F + ["in.s19"],
         converting("in.s19") + LAYOUT_0F + error(9), 9,
         {"in.s19": line(1, 0x8000, b"\x80"), "Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
         told=["outside the map $30000-$3FFFF"]),
    Case("-info with a -win over the window shows its page", ["-info"] + PAGES_0F + ["-lfp", "D", "-win", "8000",
                                                                                    "BFFF", "E", "in.s19"],
         converting("in.s19") + LAYOUT_0F.replace("page $0E\n", "page $0D\n", 1).replace(
             "S2 records give their page; S1 records page $00, outside the map", "page $0E") +
         "Page $0E  $38000-$3BFFF  |+...............|  1 bytes\nWritten: 1 bytes in 1 records\n" + COMPLETE, 0,
         {"in.s19": line(1, 0x8000, b"\x80")}, expect={"Out.S19": srec(block(0x38000, 0, b"\x80"))}),
    Case("-info shows nothing when an input cannot be opened", ["-info"] + PAGES_0F + ["none.s19"],
         converting("none.s19") + error(8), 8, told=["none.s19"]),

    # The hint for window code.
    refused("window code without a page gets the -win hint", PAGES_3F, line(1, 0x8000, b"\x80"), 9,
            told=["in.s19:1: record of 1 byte at $8000 (image address $0) is outside the map $E0000-$FFFFF; "
                  "-win 8000 BFFF <page> gives such records a page"]),
    refused("so does an S2 record of page $00 in the window", PAGES_3F, line(2, 0x009000, b"\x90"), 9,
            told=["; -win 8000 BFFF <page> gives such records a page"]),
    refused("a record outside the window gets no such hint", PAGES_3F + ["-win", "C000", "FFFF", "20"],
            line(1, 0xC000, b"\xC0"), 9, told=["outside the map $E0000-$FFFFF"], untold=["-win 8000"]),

    # Page $00 that -ob would write where it reads back elsewhere.
    refused("-ob refuses page $00 data that reads back on the window's page", EIGHT_BIT,
            line(1, 0x1000, b"\x10"), 54,
            told=["-ob: the block at $1000 is written as $00:9000, which -win 8000 BFFF 2 reads back on page $02"]),
    Case("-rf refuses it too, and writes nothing", ["-rf"] + EIGHT_BIT,
         "Generating S-Record File: Out.S19\n\n" + error(54), 54, {"Out.S19": OLD},
         expect={"Out.S19": UNCHANGED}, told=["-ob: the block at $0 is written as $00:8000"]),
    ok("-ob writes page $00 where the window shows page $00", EIGHT_BIT[:-2] + ["0", "-ob"],
       line(1, 0x1000, b"\x10"), srec(block(0x009000, 0, b"\x10", kind=2))),
    ok("-ob without page $00 data passes", EIGHT_BIT, line(1, 0xC000, b"\xC0"),
       srec(block(0x078000, 0, b"\xC0", kind=2)), told=[cs.high_page("in.s19", 1, 1, 7)]),

    # -cl with -oo.
    Case("-cl with -oo compares a global output with its banked input",
         PAGES_FF + ["-lfp", "FD", "-oo", "400000", "-cl", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": line(1, 0x4000, b"\x40") + line(2, 0xC08000, b"\xC0"),
          "b.s19": line(2, 0x7F4000, b"\x40") + line(2, 0x700000, b"\xC0")}, expect={"Out.S19": ABSENT}),
    Case("-cl with -oo finds what differs", PAGES_FF + ["-lfp", "FD", "-oo", "400000", "-cl", "b.s19", "a.s19"],
         error(28), 28, {"a.s19": line(1, 0x4000, b"\x40"), "b.s19": line(2, 0x7F4000, b"\x41")},
         told=["1 byte differs in 1 range: $3F4000-$3F4000"]),

    # Reasons that say the truth.
    Case("a block size out of range names the range", ["-m", "0", "FFFF", "300", "in.s19"], error(5), 5,
         told=["-m 0 FFFF 300: the block size must be 8 to 251 bytes"]),
    Case("-b after a map option says so", ["-vexa", "-b", "8", "0", "in.s19"], error(20), 20,
         told=["-b: a map option came before -b"]),
    refused("pages in reasons have two digits", PAGES_0F, line(2, 0x208000, b"\x01"), 23,
            rec(2, 0x208000, b"\x01") + "\n", told=["page $20 is outside the map's pages $0C-$0F"]),
]

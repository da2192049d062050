"""The page of every processor address (-win, with -lfp and the defaults), S1
records cut at the ends of the processor's quarters, and addresses moved on
output (-oo)."""

import os

from cli_support import (low_page, warns, ABSENT, OLD, UNCHANGED, Case, block, converting, crc32_bzip2, crc_line, error, image, ok,
                         parse_records, rec, refused, srec)


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


# A 64 KB part whose flash also shows at $1400-$3FFF (page $0C); $4000 shows $0D.
LOW_FLASH = ["-b", "4", "C", "-lfp", "D", "-win", "1400", "3FFF", "C"]
# An 8-bit paged part: pages 0-3 of a map of 8, $4000 page 1, the window page 2 after reset, $C000 page 3.
EIGHT_BIT = ["-b", "8", "0", "-lfp", "1", "-win", "8000", "BFFF", "2", "-win", "C000", "FFFF", "3"]
PAGES_38 = ["-b", "8", "38"]  # map $E0000-$FFFFF: $4000 on $3E, $C000 on $3F


def random_addresses(wanted):
    """A check that -rf's records start at the given addresses, in order."""

    def check(work):
        if not os.path.isfile(os.path.join(work, "Out.S19")):
            return ["Out.S19 missing"]
        with open(os.path.join(work, "Out.S19"), "rb") as f:
            got = [address for _, address, _ in parse_records(f.read())]
        return [] if got == wanted else [f"records at {[hex(a) for a in got]}, expected {[hex(a) for a in wanted]}"]

    return check


CASES = [
    # Where processor addresses go.
    ok("flash below $4000 on page $0C", LOW_FLASH,
       line(1, 0x1400, b"\x14") + line(1, 0x4000, b"\x40") + line(1, 0xC000, b"\xC0"),
       srec(block(0x31400, 0, b"\x14"), block(0x34000, 0, b"\x40"), block(0x3C000, 0, b"\xC0"))),
    refused("an address below the -win range is still refused", LOW_FLASH, line(1, 0x13FF, b"\x13"), 23,
            rec(1, 0x13FF, b"\x13") + "\n", told=["in.s19:1: processor address $13FF is below $4000", "-win"]),
    ok("an 8-bit paged part: $C000 on page 3 of 8", EIGHT_BIT,
       line(1, 0x4000, b"\x40") + line(1, 0x8000, b"\x80") + line(1, 0xC000, b"\xC0") + line(2, 0x058000, b"\x05"),
       srec(block(0x4000, 0, b"\x40"), block(0x8000, 0, b"\x80"), block(0xC000, 0, b"\xC0"),
            block(0x14000, 0, b"\x05"))),
    refused("window code without -win lands on page $00, outside the map", ["-b", "2", "3E"],
            line(1, 0x8000, b"\x80"), 9, told=["in.s19:1: ", "(image address $0) is outside the map $F8000-$FFFFF"]),
    ok("window code with -win on the page the window showed", ["-b", "2", "3E", "-win", "8000", "BFFF", "3E"],
       line(1, 0x8000, b"\x80") + line(2, 0x00A000, b"\xA0"),
       srec(block(0xF8000, 0, b"\x80"), block(0xFA000, 0, b"\xA0"))),
    ok("the later range wins over -lfp", ["-b", "8", "8", "-win", "4000", "7FFF", "D", "-lfp", "E"],
       line(1, 0x4000, b"\x40"), srec(block(0x38000, 0, b"\x40"))),
    ok("a partial range over -lfp", ["-b", "8", "8", "-lfp", "E", "-win", "4000", "5FFF", "D"],
       line(1, 0x4000, b"\x40") + line(1, 0x5FFF, b"\x5F") + line(1, 0x6000, b"\x60"),
       srec(block(0x34000, 0, b"\x40"), block(0x35FE0, 31, b"\x5F"), block(0x3A000, 0, b"\x60"))),
    refused("a -win page outside the map gives 9", ["-b", "4", "C", "-win", "8000", "BFFF", "20"],
            line(1, 0x8000, b"\x80"), 9, told=["(image address $80000) is outside the map $30000-$3FFFF"]),
    Case("-crop leaves out what a -win page puts outside the map",
         ["-b", "4", "C", "-crop", "-win", "8000", "BFFF", "20", "in.s19"], converting("in.s19") +
         "S-Record File Conversion Complete\n", 0, {"in.s19": line(1, 0x8000, b"\x80") + line(1, 0xC000, b"\xC0")},
         expect={"Out.S19": srec(block(0x3C000, 0, b"\xC0"))},
         told=["in.s19: 1 byte of 1 record outside the map left out (first at line 1)"]),
    ok("-win needs no map option: the default map", ["-win", "8000", "BFFF", "3"], line(1, 0x8000, b"\x80"),
       srec(block(0xC000, 0, b"\x80"))),
    ok("an S2 record of page $00 is placed like S1", LOW_FLASH, line(2, 0x001400, b"\x14"),
       srec(block(0x31400, 0, b"\x14"))),
    ok("S2 records of a page are not moved by -win", LOW_FLASH + ["-win", "8000", "BFFF", "F"],
       line(2, 0x0E8000, b"\xE8"), srec(block(0x38000, 0, b"\xE8"))),
    Case("-win in the CRC", ["-crc"] + LOW_FLASH + ["in.s19"],
         crc_line(crc32_bzip2(image(0x10000, 0xFF, [(0x1400, b"\x14")]))), 0, {"in.s19": line(1, 0x1400, b"\x14")}),
    Case("a banked comparison: $1400 equals $0C:9400", LOW_FLASH + ["-cb", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": line(1, 0x1400, b"\x14"), "b.s19": line(2, 0x0C9400, b"\x14")}, expect={"Out.S19": ABSENT}),
    Case("an -add file is read with -win, written banked", LOW_FLASH + ["-ob", "-add", "b.s19", "a.s19"],
         converting("a.s19") + "S-Record File Conversion Complete\n", 0,
         {"a.s19": line(1, 0xC000, b"\xC0"), "b.s19": line(1, 0x1400, b"\x14")},
         expect={"Out.S19": srec(block(0x0C9400, 0, b"\x14", kind=2), block(0x0F8000, 0, b"\xC0", kind=2))}),
    refused("the presets keep page $07 at $C000, outside -mirto's map", ["-mirto"], line(1, 0xC000, b"\xC0"), 9,
            told=["(image address $1C000) is outside the map $1000-$FFFF"]),

    # S1 records cut where the quarters end.
    ok("an S1 record cut at $4000", ["-b", "4", "C", "-win", "1400", "3FFF", "C"], line(1, 0x3FFF, b"\x3F\x40"),
       srec(block(0x33FE0, 31, b"\x3F"), block(0x38000, 0, b"\x40"))),
    refused("a piece on page $00 gives 9 for the whole record", PAGES_38 + ["-strict"],
            line(1, 0x7FFF, b"\x0B\x0C") + "S9030000FC\r\n", 9,
            told=["in.s19:1: record of 2 bytes at $7FFF, cut at $8000: its 1 byte from $8000 (image address $0) "
                  "is outside the map $E0000-$FFFFF; -win 8000 BFFF <page> gives such records a page"]),
    ok("an S1 record cut at $8000 onto the -win page", PAGES_38 + ["-win", "8000", "BFFF", "3A"],
       line(1, 0x7FFF, b"\x0B\x0C"), srec(block(0xE8000, 0, b"\x0C"), block(0xFBFE0, 31, b"\x0B"))),
    ok("an S1 record cut at $C000", PAGES_38 + ["-win", "8000", "BFFF", "38"], line(1, 0xBFFF, b"\xBF\xC0"),
       srec(block(0xE3FE0, 31, b"\xBF"), block(0xFC000, 0, b"\xC0"))),
    Case("-crop keeps the piece inside the map", PAGES_38 + ["-crop", "in.s19"],
         converting("in.s19") + "S-Record File Conversion Complete\n", 0, {"in.s19": line(1, 0x7FFF, b"\x0B\x0C")},
         expect={"Out.S19": srec(block(0xFBFE0, 31, b"\x0B"))},
         told=["in.s19: 1 byte of 1 record outside the map left out (first at line 1)"]),
    refused("a first piece on no page refuses the whole record", ["-b", "4", "C"],
            line(1, 0x3FF0, bytes(range(32))), 23, rec(1, 0x3FF0, bytes(range(32))) + "\n",
            told=["in.s19:1: processor address $3FF0 is below $4000"]),
    Case("-crop leaves out a piece on no page and keeps the rest", ["-b", "4", "C", "-crop", "in.s19"],
         converting("in.s19") + "S-Record File Conversion Complete\n", 0,
         {"in.s19": line(1, 0x3FF0, bytes(range(32))) + line(1, 0x13F0, b"\x13")},
         expect={"Out.S19": srec(block(0x38000, 0, bytes(range(16, 32))))},
         told=["in.s19: 17 bytes of 2 records outside the map left out (first at line 1)"]),
    refused("an S1 record past $FFFF is refused, nothing of it written", ["-b", "8", "0", "-win", "C000", "FFFF", "3"],
            line(1, 0xFFF8, bytes(range(16))), 23, rec(1, 0xFFF8, bytes(range(16))) + "\n",
            told=["in.s19:1: processor address $10000 is past $FFFF, the processor's last address"]),
    refused("an S2 record of page $00 past $FFFF is refused too", [], line(2, 0x00FFFF, b"\xFF\x00"), 23,
            rec(2, 0x00FFFF, b"\xFF\x00") + "\n", told=["in.s19:1: processor address $10000 is past $FFFF"]),
    Case("-crop keeps the bytes up to $FFFF and leaves out the rest", ["-b", "8", "0", "-win", "C000", "FFFF", "3",
                                                                      "-crop", "in.s19"],
         converting("in.s19") + "S-Record File Conversion Complete\n", 0,
         {"in.s19": line(1, 0xFFF8, bytes(range(16)))},
         expect={"Out.S19": srec(block(0xFFE0, 24, bytes(range(8))))},
         told=["in.s19: 8 bytes of 1 record outside the map left out (first at line 1)"]),
    ok("an S2 record of page $00 past $BFFF runs on", PAGES_38 + ["-win", "8000", "BFFF", "38"],
       line(2, 0x00BFFF, b"\xBF\xC0"), srec(block(0xE3FE0, 31, b"\xBF"), block(0xE4000, 0, b"\xC0"))),
    ok("banked blocks of 24 bytes past $BFFF read back as written", PAGES_38 + ["24"],
       line(2, 0x38BFF0, bytes(range(24))), srec(rec(2, 0xE3FF0, bytes(range(24))))),

    # Refused words.
    Case("-win across two quarters gives 42", ["-win", "3000", "4FFF", "C", "in.s19"], error(42), 42,
         told=["-win 3000 4FFF C: ", "quarter"]),
    Case("-win ending below its start gives 42", ["-win", "5000", "4000", "C"], error(42), 42,
         told=["-win 5000 4000 C: the end address must not be below the start address"]),
    Case("-win past $FFFF gives 42", ["-win", "C000", "10000", "C"], error(42), 42, told=["-win C000 10000 C: "]),
    Case("-win with an address that is no number gives 42", ["-win", "14G0", "3FFF", "C"], error(42), 42,
         told=["-win 14G0: Bad Address Range for -win option"]),
    Case("-win without its end gives 42", ["-win", "1400"], error(42), 42, told=["-win: "]),
    Case("-win without its page gives 43", ["-WIN", "1400", "3FFF"], error(43), 43, told=["-WIN: "]),
    Case("-win with a page that is no number gives 43", ["-win", "1400", "3FFF", "in.s19"], error(43), 43,
         told=["-win 1400 3FFF in.s19: Bad Hex Page Number for -win option"]),
    Case("-oo without a number gives 44", ["-m", "0", "FFFF", "32", "-oo"], error(44), 44, told=["-oo: "]),
    Case("-oo with a word that is no number gives 44", ["-oo", "4G", "in.s19"], error(44), 44,
         told=["-oo 4G: Bad Hex Output Offset for -oo option"]),
    Case("-oo with -ob gives 45 before the input is missed", ["-m", "0", "FFFF", "32", "-ob", "-oo", "0"],
         converting("") + error(45), 45, told=["-oo $0: "]),
    Case("-oo past $FFFFFFFF gives 46", ["-m", "0", "FFFF", "32", "-oo", "FFFF0001", "in.s19"],
         converting("in.s19") + error(46), 46, {"in.s19": line(1, 0x1000, b"\x10"), "Out.S19": OLD},
         expect={"Out.S19": UNCHANGED}, told=["-oo $FFFF0001: moves the map $0-$FFFF to $FFFF0001-$0"]),
    Case("-rf gives 46 too", ["-rf", "-m", "0", "FFFF", "32", "-oo", "-1"], "Generating S-Record File: Out.S19\n\n" +
         error(46), 46, expect={"Out.S19": ABSENT}, told=["-oo $FFFFFFFF: "]),
    Case("32 comes before 45", ["-b", "300", "0", "-ob", "-oo", "0"], converting("") + error(32), 32),

    # Addresses moved on output.
    ok("-oo moves S1 into S2", ["-m", "0", "FFFF", "32", "-oo", "10000"], line(1, 0x1000, b"\x10"),
       srec(block(0x11000, 0, b"\x10"))),
    ok("-oo into S3 cuts a 251-byte block in two", ["-m", "0", "FFFF", "251", "-oo", "1000000"],
       line(1, 0x1000, b"\x10"), srec(rec(3, 0x1000FB0, b"\xFF" * 80 + b"\x10" + b"\xFF" * 169),
                                      rec(3, 0x1000FB0 + 250, b"\xFF"))),
    ok("a negative -oo", ["-m", "10000", "1FFFF", "32", "-oo", "-10000"], line(2, 0x11000, b"\x11"),
       srec(block(0x1000, 0, b"\x11"))),
    ok("-oo with -s2", ["-m", "0", "FFFF", "32", "-s2", "-oo", "100"], line(1, 0x1000, b"\x10"),
       srec(block(0x1100, 0, b"\x10", kind=2))),
    ok("-oo after the -lp move", ["-m", "0", "1FFFF", "32", "-lp", "-oo", "400000"], line(1, 0x8000, b"\x80"),
       srec(block(0x400000, 0, b"\x80"))),
    ok("global addresses: -oo 400000 on pages $E0-$FF", ["-b", "32", "E0", "-lfp", "FD", "-oo", "400000"],
       line(1, 0xC000, b"\xC0") + line(2, 0xE08000, b"\xE0"),
       srec(block(0x780000, 0, b"\xE0"), block(0x7FC000, 0, b"\xC0"))),
    ok("the later -oo wins", ["-oo", "5", "-m", "0", "FFFF", "32", "-OO", "0x10"], line(1, 0x1000, b"\x10"),
       srec(block(0x1010, 0, b"\x10"))),
    ok("global addresses read back with -of -400000", ["-m", "380000", "3FFFFF", "32", "-of", "-400000", "-ob"],
       line(2, 0x7FC000, b"\xC0"), srec(block(0xFF8000, 0, b"\xC0", kind=2))),
    Case("-rf writes at the moved addresses", ["-rf", "-m", "0", "F", "8", "-oo", "400000"],
         "Generating S-Record File: Out.S19\n\n", 0, check=random_addresses([0x400000, 0x400008])),
    Case("the CRC ignores -oo", ["-crc", "-m", "0", "FFFF", "32", "-oo", "100000", "in.s19"],
         crc_line(crc32_bzip2(image(0x10000, 0xFF, [(0x1000, b"\x10")]))), 0, {"in.s19": line(1, 0x1000, b"\x10")}),
    Case("-cl reads its file back from where -oo moved it", ["-m", "0", "FFFF", "32", "-oo", "100", "-ob", "-cl",
                                                              "b.s19", "a.s19"],
         error(29), 29, {"a.s19": line(1, 0x1000, b"\x10"), "b.s19": line(1, 0x1100, b"\x10")},
         expect={"Out.S19": ABSENT}),
    Case("-cb ignores -oo", ["-b", "4", "C", "-oo", "100", "-cb", "b.s19", "a.s19"],
         error(29), 29, {"a.s19": line(1, 0xC000, b"\x10"), "b.s19": line(1, 0xC000, b"\x10")},
         expect={"Out.S19": ABSENT}),
]

# The rows of the device table.
CASES += [
    ok("the row $3E-$3F: -b 2 3E", ["-b", "2", "3E"], line(1, 0x4000, b"\x40") + line(1, 0xC000, b"\xC0"),
       srec(block(0xF8000, 0, b"\x40"), block(0xFC000, 0, b"\xC0"))),
    ok("the row $3C-$3F: -b 4 3C", ["-b", "4", "3C"], line(1, 0x4000, b"\x40") + line(1, 0xC000, b"\xC0"),
       srec(block(0xF8000, 0, b"\x40"), block(0xFC000, 0, b"\xC0"))),
    ok("the row $01-$0F: -b 15 1 -lfp D", ["-b", "15", "1", "-lfp", "D"],
       line(1, 0x4000, b"\x40") + line(1, 0xC000, b"\xC0") + line(2, 0x018000, b"\x01"),
       srec(block(0x4000, 0, b"\x01"), block(0x34000, 0, b"\x40"), block(0x3C000, 0, b"\xC0"))),
]

# The map's own rule puts their $4000-$7FFF data on its second-last page.
warns(CASES, {
    'an S1 record cut at $4000': [low_page("in.s19", 1, 1, 0x0E)],
})

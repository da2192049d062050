"""Real devices: the page at $4000 (-lfp), input checked before it is trusted
(-strict), and -lp blocks cut where the processor's windows meet."""

from cli_support import (low_page, warns, ABSENT, COMPLETE, Case, block, converting, crc32_bzip2, crc_line, error, image, ok, rec,
                         refused, srec)

S1_4000 = rec(1, 0x4000, b"\x44") + "\r\n"
S2_PAGE0_4000 = rec(2, 0x004000, b"\x44") + "\r\n"
S1_C000 = rec(1, 0xC000, b"\xCC") + "\r\n"

CASES = [
    # Which page the processor sees at $4000: the third-last on newer parts.
    ok("-lfp D on a part of pages $08-$0F", ["-b", "8", "8", "-lfp", "D"], S1_4000,
       srec(block(0x34000, 0, b"\x44"))),
    ok("without -lfp $4000 is the second-last page", ["-b", "8", "8"], S1_4000, srec(block(0x38000, 0, b"\x44"))),
    ok("-lfp FD on a part of pages $C0-$FF", ["-b", "64", "C0", "-lfp", "FD"], S1_4000 + S1_C000,
       srec(block(0x3F4000, 0, b"\x44"), block(0x3FC000, 0, b"\xCC"))),
    ok("-lfp FD on a part of pages $E0-$FF", ["-b", "32", "E0", "-lfp", "FD"], S1_4000,
       srec(block(0x3F4000, 0, b"\x44"))),
    # The rows of the README's device table: $4000 on the -lfp page (or the
    # second-last), $C000 on the last page.
    ok("the row $F8-$FF: -b 8 F8 -lfp FD", ["-b", "8", "F8", "-lfp", "FD"], S1_4000 + S1_C000,
       srec(block(0x3F4000, 0, b"\x44"), block(0x3FC000, 0, b"\xCC"))),
    ok("the row $F0-$FF: -b 16 F0 -lfp FD", ["-b", "16", "F0", "-lfp", "FD"], S1_4000 + S1_C000,
       srec(block(0x3F4000, 0, b"\x44"), block(0x3FC000, 0, b"\xCC"))),
    ok("the row $0C-$0F: -b 4 C -lfp D", ["-b", "4", "C", "-lfp", "D"], S1_4000 + S1_C000,
       srec(block(0x34000, 0, b"\x44"), block(0x3C000, 0, b"\xCC"))),
    ok("the row $20-$3F: -b 32 20", ["-b", "32", "20"], S1_4000 + S1_C000,
       srec(block(0xF8000, 0, b"\x44"), block(0xFC000, 0, b"\xCC"))),
    ok("pages in two runs: the whole range from the lowest", ["-b", "32", "E0", "-lfp", "FD"],
       rec(2, 0xE08000, b"\xE0") + "\r\n" + rec(2, 0xF88000, b"\xF8") + "\r\n",
       srec(block(0x380000, 0, b"\xE0"), block(0x3E0000, 0, b"\xF8"))),
    refused("flash below $4000 is refused", ["-b", "4", "C", "-lfp", "D"], rec(1, 0x1400, b"\x14") + "\r\n", 23,
            rec(1, 0x1400, b"\x14") + "\n", told=["in.s19:1: ", "$1400"]),
    ok("-lfp 3E on the older 16-page parts is the default", ["-b", "16", "30", "-lfp", "3E"], S1_4000,
       srec(block(0xF8000, 0, b"\x44"))),
    ok("-lfp also places S2 records of page $00", ["-b", "8", "8", "-lfp", "D"], S2_PAGE0_4000,
       srec(block(0x34000, 0, b"\x44"))),
    Case("-lfp needs no map option and may stand last", ["in.s19", "-LFP", "0x5"], converting("in.s19") + COMPLETE,
         0, {"in.s19": S1_4000}, expect={"Out.S19": srec(block(0x14000, 0, b"\x44"))}),
    ok("the later -lfp wins", ["-lfp", "1", "-b", "8", "8", "-lfp", "d"], S1_4000,
       srec(block(0x34000, 0, b"\x44"))),
    ok("-lfp leaves the window and the high fixed page alone", ["-b", "8", "8", "-lfp", "D"],
       rec(2, 0x0A8000, b"\xAA") + "\r\n" + S1_C000,
       srec(block(0x28000, 0, b"\xAA"), block(0x3C000, 0, b"\xCC"))),
    refused("a -lfp page outside the map gives 9", ["-b", "8", "8", "-lfp", "7"], S1_4000, 9),
    Case("-lfp of the empty word is no page", ["-b", "8", "8", "-lfp", "", "in.s19"], error(35), 35,
         {"in.s19": S1_4000}),
    Case("-lfp -1 is a page beyond 32 bits", ["-b", "8", "8", "-lfp", "-1", "in.s19"], error(35), 35,
         {"in.s19": S1_4000}, told=["-lfp -1: pages end at $3FFFF"]),
    ok("linear input ignores -lfp", ["-m", "0", "FFFF", "32", "-lfp", "3"], S1_4000,
       srec(block(0x4000, 0, b"\x44"))),
    ok("-lp ignores -lfp", ["-m", "0", "1FFFF", "32", "-lp", "-lfp", "3"], S1_4000,
       srec(block(0x18000, 0, b"\x44"))),
    Case("-lfp G gives 35", ["-lfp", "G", "in.s19"], error(35), 35, {"in.s19": S1_4000},
         expect={"Out.S19": ABSENT}),
    Case("-lfp at the end gives 35", ["in.s19", "-lfp"], error(35), 35, {"in.s19": S1_4000},
         expect={"Out.S19": ABSENT}),
    Case("-lfp moves the CRC's bytes", ["-crc", "-b", "8", "8", "-lfp", "D", "in.s19"],
         crc_line(crc32_bzip2(image(0x20000, 0xFF, [(0x14000, b"\x44")]))), 0, {"in.s19": S1_4000}),
    Case("-lfp applies to both banked files of a comparison", ["-b", "8", "8", "-lfp", "D", "-cb", "b.s19", "a.s19"],
         error(29), 29, {"a.s19": S1_4000, "b.s19": rec(2, 0x0D8000, b"\x44")}, expect={"Out.S19": ABSENT}),
    Case("without -lfp the same files differ", ["-b", "8", "8", "-cb", "b.s19", "a.s19"], error(28), 28,
         {"a.s19": S1_4000, "b.s19": rec(2, 0x0D8000, b"\x44")}),
    Case("a linear second file ignores -lfp", ["-b", "8", "8", "-lfp", "D", "-cl", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": S1_4000, "b.s19": rec(2, 0x34000, b"\x44")}, expect={"Out.S19": ABSENT}),
    # -lp blocks that straddle a window boundary are cut there.
    ok("-lp cuts a 48-byte block at $8000", ["-m", "0", "1FFFF", "48", "-lp"],
       rec(1, 0x7FFF, b"\x77\x88") + "\r\n",
       srec(block(0x1BFE0, 31, b"\x77"), block(0x0000, 0, b"\x88", 16))),
    ok("-lp cuts a 48-byte block at $10000", ["-m", "0", "1FFFF", "48", "-lp"],
       rec(1, 0xFFFF, b"\xEE") + "\r\n" + rec(2, 0x10000, b"\x11") + "\r\n",
       srec(block(0x1FFF0, 15, b"\xEE", 16), block(0x10000, 0, b"\x11"))),
    ok("-lp cuts a 100-byte block at $C000", ["-m", "0", "1FFFF", "100", "-lp"],
       rec(1, 0xBFFF, b"\xBB\xCC") + "\r\n",
       srec(block(0x3FCC, 51, b"\xBB", 52), block(0x1C000, 0, b"\xCC", 48))),
    ok("-lp cuts a block at $4000 of a map that starts elsewhere", ["-m", "E0000", "FFFFF", "48", "-lp"],
       rec(1, 0x3FFF, b"\x33\x44") + "\r\n",
       srec(block(0xE3FF0, 15, b"\x33", 16), block(0xF8000, 0, b"\x44"))),
    ok("-lp -ob cuts nothing", ["-m", "0", "1FFFF", "48", "-lp", "-ob"], rec(1, 0x7FFF, b"\x77\x88") + "\r\n",
       srec(block(0x018000 | 0xBFE0, 31, b"\x77\x88", 48, kind=2))),
]

# -strict: every token is checked before a reader sees it.
CLEAN = ("S00600004844521B\r\n" + rec(1, 0x1000, b"\xAA\xBB") + "\r\nS5030001FB\r\n"
         + rec(1, 0x1010, b"\xCC") + "\r\nS9030000FC\r\n")
CLEAN_OUT = srec(block(0x1000, 0, b"\xAA\xBB" + b"\xFF" * 14 + b"\xCC", 32))
LINEAR = ["-m", "0", "FFFF", "32"]
END = "\r\nS9030000FC\r\n"

CASES += [
    ok("a clean file converts as without -strict", LINEAR, CLEAN, CLEAN_OUT),
    ok("the same file with -strict", LINEAR + ["-strict"], CLEAN, CLEAN_OUT),
    ok("-strict may repeat and takes lower-case digits and S7 and S8 ends", LINEAR + ["-STRICT", "-strict"],
       "S1051000aabb85 S70500000000FA\r\nS804000000FB\r\n", srec(block(0x1000, 0, b"\xAA\xBB"))),
    ok("a byte-order mark is no malformed record", LINEAR + ["-strict"], b"\xef\xbb\xbf" + CLEAN.encode(),
       CLEAN_OUT),
]
for what, token, code in [
    ("a wrong checksum", "S1051000AABB86", 37),
    ("a letter that is no hex digit", "S107100001G20304DE", 36),
    ("an odd number of digits", "S1051000AABB8", 36),
    ("no digits", "S1", 36),
    ("type S4", "S4051000AABB85", 36),
    ("a type that is no digit", "SX051000AABB85", 36),
    ("a word that is no record", "garbage", 36),
    ("a count above the bytes", "S1061000AABB84", 36),
    ("a count below the bytes", "S1041000AABB86", 36),
    ("a count below the address size + 1", "S10210ED", 36),
    ("an S3 count of 4", "S304000000FB", 36),
    ("a token longer than any record", "S1051000AABB85" + "0" * 2000, 36),
]:
    # A token longer than the longest record is echoed as its first 514 characters and "...".
    CASES.append(refused(f"-strict refuses {what}", LINEAR + ["-strict"], rec(1, 0x100, b"\x01") + "\r\n" + token
                         + END, code, (token if len(token) <= 514 else token[:514] + "...") + "\n"))
CASES += [
    refused("-strict passes a well-formed record on to the banked reader", ["-strict"],
            rec(1, 0x1000, b"\x01") + END, 23, rec(1, 0x1000, b"\x01") + "\n"),
    refused("-strict checks before the map test", LINEAR + ["-strict"], "S2060100001122C6" + END, 37,
            "S2060100001122C6\n"),
    refused("a file of only a header gives 38", LINEAR + ["-strict"], "S00600004844521B\r\n", 38),
    refused("an empty file gives 38", LINEAR + ["-strict"], "", 38),
    refused("no data but a terminator gives 38", LINEAR + ["-strict"], "S9030000FC", 38),
    refused("data without a terminator gives 39", LINEAR + ["-strict"], rec(1, 0x1000, b"\x01") + "\r\n", 39),
    refused("a record after the terminator gives 39", LINEAR + ["-strict"],
            rec(1, 0x1000, b"\x01") + END + "S5030001FB\r\n", 39),
    ok("without -strict the same file converts", LINEAR, rec(1, 0x1000, b"\x01") + "\r\n",
       srec(block(0x1000, 0, b"\x01"))),
    Case("-strict with -crc", ["-crc", "-strict", "in.s19"], "S1059000112238\n" + error(37), 37,
         {"in.s19": "S1059000112238" + END}),
    Case("-crc of a clean file with -strict", ["-crc", "-strict", "in.s19"],
         crc_line(crc32_bzip2(image(0x20000, 0xFF, [(0x1000, b"\x11\x22")]))), 0,
         {"in.s19": "S1059000112237" + END}),
    Case("-strict checks the second file of a comparison", ["-strict", "-cb", "b.s19", "a.s19"],
         "S1059000112238\n" + error(37), 37, {"a.s19": "S1059000112237" + END, "b.s19": "S1059000112238" + END},
         expect={"Out.S19": ABSENT}),
    Case("-strict ends a comparison whose second file has no end", ["-strict", "-cb", "b.s19", "a.s19"],
         error(39), 39, {"a.s19": "S1059000112237" + END, "b.s19": "S1059000112237"}, expect={"Out.S19": ABSENT}),
    Case("a comparison of clean files with -strict", ["-strict", "-cb", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": "S1059000112237" + END, "b.s19": "S1059000112237" + END}, expect={"Out.S19": ABSENT}),
]

# The map's own rule puts their $4000-$7FFF data on its second-last page.
warns(CASES, {
    'without -lfp $4000 is the second-last page': [low_page("in.s19", 1, 1, 0x0E)],
    'without -lfp the same files differ': [low_page("a.s19", 1, 1, 0x0E)],
})

"""-info: the page map of the loaded image, on the console, before the output
is written or the CRC printed."""

from cli_support import (COMPLETE, Case, block, converting, crc32_bzip2, crc_line, error, image, rec, srec)


def lines(*records):
    return "".join(r + "\r\n" for r in records)


# Pages $0C-$0F, $4000 on $0D, flash also at $1400-$3FFF: records at $1400,
# a KB of page $0E through the window, and $C000.
EXAMPLE_WORDS = ["-info", "-b", "4", "C", "-lfp", "D", "-win", "1400", "3FFF", "C"]
EXAMPLE_IN = lines(rec(1, 0x1400, b"\x14\x15\x16\x17"), *[rec(2, 0x0E8000 + 128 * i, bytes(128)) for i in range(8)],
                   rec(1, 0xC000, b"\xC0"))
EXAMPLE_INFO = (
    "Map $30000-$3FFFF: 65536 bytes, pages $0C-$0F\n"
    "Processor $0000-$3FFF: $0000-$13FF refused, $1400-$3FFF page $0C\n"
    "Processor $4000-$7FFF: page $0D\n"
    "Processor $8000-$BFFF: S2 records give their page; S1 records page $00, outside the map\n"
    "Processor $C000-$FFFF: page $0F\n"
    "Page $0C  $30000-$33FFF  |.....+..........|  4 bytes\n"
    "Page $0E  $38000-$3BFFF  |#...............|  1024 bytes\n"
    "Page $0F  $3C000-$3FFFF  |+...............|  1 bytes\n"
    "Written: 1029 bytes in 10 records\n"
)
EXAMPLE_OUT = srec(block(0x31400, 0, b"\x14\x15\x16\x17"), *[block(0x38000 + 32 * i, 0, bytes(32)) for i in range(32)],
                   block(0x3C000, 0, b"\xC0"))

# 70 records of one byte, each in a 16 KB block of its own.
MANY_IN = lines(*[rec(2, 0x4000 * i + 0x10, b"\x01") for i in range(70)])
MANY_INFO = ("Map $0-$FFFFFF: 16777216 bytes\n" +
             "".join(f"Block  ${0x4000 * i:X}-${0x4000 * i + 0x3FFF:X}  |+...............|  1 bytes\n"
                     for i in range(64)) +
             "... 6 more blocks with data\nWritten: 70 bytes in 70 records\n")

CASES = [
    Case("the page map of a part with flash below $4000", EXAMPLE_WORDS + ["in.s19"],
         converting("in.s19") + EXAMPLE_INFO + COMPLETE, 0, {"in.s19": EXAMPLE_IN}, expect={"Out.S19": EXAMPLE_OUT}),
    Case("a linear map off the page boundary with a short last block",
         ["-q", "-info", "-m", "1000", "A7FF", "16", "-crc", "in.s19"],
         "Map $1000-$A7FF: 38912 bytes\n"
         "Block  $1000-$4FFF  |#...............|  1024 bytes\n"
         "Block  $9000-$A7FF  |.....+          |  16 bytes\n"
         "Written: 1040 bytes in 6 records\n" +
         crc_line(crc32_bzip2(image(0x9800, 0xFF, [(0, b"\x01" * 1024), (0x97F0, b"\x02" * 16)]))), 0,
         {"in.s19": lines(*[rec(1, 0x1000 + 250 * i, b"\x01" * 250) for i in range(4)], rec(1, 0x13E8, b"\x01" * 24),
                          rec(1, 0xA7F0, b"\x02" * 16))}, banner=False),
    Case("more than 64 blocks", ["-q", "-info", "-m", "0", "FFFFFF", "16", "in.s19"], MANY_INFO, 0, {"in.s19": MANY_IN},
         banner=False, expect={"Out.S19": srec(*[block(0x4000 * i + 0x10, 0, b"\x01", 16) for i in range(70)])}),
    Case("-info under -q", ["-q"] + EXAMPLE_WORDS + ["in.s19"], EXAMPLE_INFO, 0, {"in.s19": EXAMPLE_IN},
         banner=False, expect={"Out.S19": EXAMPLE_OUT}),
    Case("-info with -o - goes to standard error", EXAMPLE_WORDS + ["-o", "-", "in.s19"], "", 0, {"in.s19": EXAMPLE_IN},
         banner=False, stdout_bytes=EXAMPLE_OUT, stderr_banner=True,
         stderr=converting("in.s19") + EXAMPLE_INFO + COMPLETE),
    Case("-info comes before the CRC line", ["-crc"] + EXAMPLE_WORDS + ["in.s19"],
         EXAMPLE_INFO + crc_line(crc32_bzip2(image(0x10000, 0xFF, [(0x1400, b"\x14\x15\x16\x17"),
                                                                    (0x8000, bytes(1024)), (0xC000, b"\xC0")]))),
         0, {"in.s19": EXAMPLE_IN}),
    Case("-info counts the bytes of -add files", ["-q", "-info", "-m", "0", "3FFF", "16", "-add", "b.s19", "a.s19"],
         "Map $0-$3FFF: 16384 bytes\nBlock  $0-$3FFF  |++..............|  3 bytes\nWritten: 3 bytes in 3 records\n",
         0, {"a.s19": lines(rec(1, 0x10, b"\x01\x02")), "b.s19": lines(rec(1, 0x11, b"\x02"), rec(1, 0x400, b"\x03"))},
         banner=False, expect={"Out.S19": srec(block(0x10, 0, b"\x01\x02", 16), block(0x400, 0, b"\x03", 16))}),
    Case("-info after -crop counts only what was placed", ["-q", "-info", "-crop", "-m", "0", "FFF", "16", "in.s19"],
         "Map $0-$FFF: 4096 bytes\nBlock  $0-$FFF  |...+            |  2 bytes\nWritten: 2 bytes in 1 records\n",
         0, {"in.s19": lines(rec(1, 0xFFE, b"\x01\x02\x03\x04"), rec(1, 0x2000, b"\x05"))}, banner=False,
         told=["in.s19: 3 bytes of 2 records outside the map left out (first at line 1)"]),
    Case("-rf ignores -info", ["-rf", "-info", "-m", "0", "F", "8"], "Generating S-Record File: Out.S19\n\n"),
    Case("a comparison ignores -info", ["-info", "-m", "0", "FFFF", "16", "-cl", "a.s19", "a.s19"], error(29), 29,
         {"a.s19": lines(rec(1, 0x1000, b"\x01"))}),
    Case("-INFO matches whatever its case", ["-q", "-INFO", "-m", "0", "FFFF", "16", "-crc", "in.s19"],
         "Map $0-$FFFF: 65536 bytes\nWritten: 0 bytes in 0 records\n" +
         crc_line(crc32_bzip2(image(0x10000, 0xFF, []))), 0, {"in.s19": "S9030000FC\r\n"}, banner=False),
]

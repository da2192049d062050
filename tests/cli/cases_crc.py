"""CRC of the whole map image (-crc)."""

import os

from cli_support import high_page, warned, warns, ABSENT, Case, crc32_bzip2, crc_line as line, error, image, rec


# Three bytes that give a CRC with a leading zero digit over a 9-byte map.
def leading_zero_bytes():
    for value in range(256 * 256):
        data = bytes([value >> 8, value & 0xFF]) + b"\xFF" * 7
        if crc32_bzip2(data) < 0x10000000:
            return data[:2]
    raise AssertionError("no such bytes")


LEADING = leading_zero_bytes()


def random_file_written(work):
    path = os.path.join(work, "Out.S19")
    return [] if os.path.isfile(path) and os.path.getsize(path) > len("S9030000FC") else ["no random file"]
DIGITS = bytes(range(0x31, 0x3A))
CUT_A = rec(1, 0x1000, b"\x01\x02\x03\x04") + "\r\n" + rec(1, 0x2000, b"\x05\x06") + "\r\n"
CUT_B = rec(1, 0x2001, b"\x06") + " " + rec(1, 0x1002, b"\x03\x04") + " " + rec(1, 0x2000, b"\x05") + " " + \
    rec(1, 0x1000, b"\x01\x02")

CASES = [
    Case("a file of no data in the default map", ["-crc", "in.s19"], line(0x33C012A8), 0, {"in.s19": "S9030000FC"}),
    Case("only header and end records", ["-crc", "in.s19"], line(0x33C012A8), 0,
         {"in.s19": "S00600004844521B\r\nS9030000FC\r\n"}),
    Case("-vexa -f 00", ["-vexa", "-f", "00", "-crc", "in.s19"], line(0xB3B3177E), 0, {"in.s19": "S9030000FC"}),
    Case("the check value over a nine-byte map", ["-m", "0", "8", "8", "-crc", "in.s19"], line(0xFC891918), 0,
         {"in.s19": rec(1, 0, DIGITS)}),
    Case("a CRC with leading zeros", ["-m", "0", "8", "8", "-crc", "in.s19"],
         line(crc32_bzip2(LEADING + b"\xFF" * 7)), 0, {"in.s19": rec(1, 0, LEADING)}),
    Case("S0 and S9 at 0 are skipped under -mirto", ["-mirto", "-crc", "in.s19"],
         line(crc32_bzip2(image(0xF000, 0xFF, [(0, b"\x11\x22")]))), 0,
         {"in.s19": "S00600004844521B S1059000112237 word S9030000FC"}),
    Case("records cut and ordered one way", ["-m", "0", "FFFF", "32", "-crc", "in.s19"],
         line(crc32_bzip2(image(0x10000, 0xFF, [(0x1000, b"\x01\x02\x03\x04"), (0x2000, b"\x05\x06")]))), 0,
         {"in.s19": CUT_A}),
    Case("the same bytes cut and ordered another way", ["-m", "0", "FFFF", "32", "-crc", "in.s19"],
         line(crc32_bzip2(image(0x10000, 0xFF, [(0x1000, b"\x01\x02\x03\x04"), (0x2000, b"\x05\x06")]))), 0,
         {"in.s19": CUT_B}),
    Case("a byte equal to the fill counts as no byte", ["-m", "0", "FFFF", "32", "-crc", "in.s19"],
         line(crc32_bzip2(b"\xFF" * 0x10000)), 0, {"in.s19": rec(1, 0x100, b"\xFF")}),
    Case("the byte placed last counts", ["-m", "0", "FFFF", "32", "-crc", "in.s19"],
         line(crc32_bzip2(image(0x10000, 0xFF, [(0x10, b"\x02")]))), 0,
         {"in.s19": rec(1, 0x10, b"\x01") + " " + rec(1, 0x10, b"\x02")}),
    Case("-of moves the records", ["-m", "0", "FFFF", "32", "-of", "10", "-crc", "in.s19"],
         line(crc32_bzip2(image(0x10000, 0xFF, [(0x20, b"\x01")]))), 0, {"in.s19": rec(1, 0x10, b"\x01")}),
    Case("a record ending at the map's end", ["-m", "0", "FFFF", "32", "-crc", "in.s19"],
         line(crc32_bzip2(image(0x10000, 0xFF, [(0xFFFE, b"\x01\x02")]))), 0, {"in.s19": rec(1, 0xFFFE, b"\x01\x02")}),
    Case("a record one byte beyond the map gives 9", ["-m", "0", "FFFF", "32", "-crc", "in.s19"], error(9), 9,
         {"in.s19": rec(1, 0xFFFE, b"\x01\x02\x03")}),
    Case("a record one byte below the map gives 9", ["-mirto", "-crc", "in.s19"], error(9), 9,
         {"in.s19": rec(1, 0x8FFF, b"\x01\x02")}),
    Case("-of pushing a record out gives 9", ["-m", "0", "FFFF", "32", "-of", "FFFF", "-crc", "in.s19"], error(9), 9,
         {"in.s19": rec(1, 0x10, b"\x01")}),
    Case("a bad bank address gives 23 with its echo", ["-crc", "in.s19"], "S1053FFF112289\n" + error(23), 23,
         {"in.s19": "S1053FFF112289"}),
    Case("banked input by default", ["-crc", "in.s19"],
         line(crc32_bzip2(image(0x20000, 0xFF, [(0x1C000, b"\x11\x22")]))), 0, {"in.s19": "S105C000112207"},
         told=[high_page("in.s19", 1, 2, 7)]),
    Case("linear input after -m", ["-crc", "-m", "0", "1FFFF", "32", "in.s19"],
         line(crc32_bzip2(image(0x20000, 0xFF, [(0xC000, b"\x11\x22")]))), 0, {"in.s19": "S105C000112207"}),
    Case("-crc on a map of no bytes gives 24", ["-b", "0", "0", "-crc", "in.s19"], error(24), 24, {"in.s19": ""}),
    Case("-m 0 FFFFFFFF 32 gives 24", ["-m", "0", "FFFFFFFF", "32", "-crc", "in.s19"], error(24), 24,
         {"in.s19": ""}),
    Case("no input file name gives 6", ["-crc"], error(6), 6),
    Case("a missing input gives 8", ["-crc", "none.s19"], error(8), 8),
    Case("-crc writes no file", ["-crc", "in.s19"], line(0x33C012A8), 0, {"in.s19": "S9030000FC"},
         expect={"Out.S19": ABSENT}),
    Case("a CRC line that cannot be written gives 31", ["-crc", "in.s19"], "", 31, {"in.s19": "S9030000FC"},
         told=["standard output: "],
         stdout_path="/dev/full", posix_only=True),
    Case("-rf comes before -crc", ["-rf", "-crc", "-m", "0", "F", "8"],
         "Generating S-Record File: Out.S19\n\n", 0,
         check=random_file_written),
]


# What these runs warn of on standard error.
warns(CASES, {
    'S0 and S9 at 0 are skipped under -mirto': [warned("malformed", "in.s19", 1, 1)],
    'the byte placed last counts': [warned("overwrites", "in.s19", 1, 1)],
})

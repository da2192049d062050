"""Linear conversion (-m): records of one size aligned to the map's start."""

from cli_support import (ABSENT, COMPLETE, UNCHANGED, Case, converting, error, rec, srec)

WORKED_IN = "S00600004844521B\r\nS107C000010203042E\r\nS1051000AABB85\r\nS105FFFEC0003D\r\nS9030000FC\r\n"
LP_IN = "S10420006675\r\nS107800011223344CE\r\n"
OLD = b"previous contents\r\n"


def ok(name, words, text, out, out_name="Out.S19", **more):
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, {"in.s19": text},
                expect={out_name: out}, **more)


def refused(name, words, text, code, printed="", **more):
    """A conversion that fails: nothing is written, an existing output file is kept."""
    files = {"in.s19": text, "Out.S19": OLD}
    return Case(name, words + ["in.s19"], converting("in.s19") + printed + error(code), code, files,
                expect={"Out.S19": UNCHANGED}, **more)


def block(address, offset, data, size=32, fill=0xFF, kind=1):
    """The record of one block holding data at the given offset."""
    body = bytes([fill]) * offset + bytes(data)
    return rec(kind, address, body + bytes([fill]) * (size - len(body)))


CASES = [
    ok("worked example", ["-m", "0", "FFFF", "16"], WORKED_IN,
       srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85", "S113C00001020304FFFFFFFFFFFFFFFFFFFFFFFF2E",
            "S113FFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFC0004B")),
    ok("worked example with -s2", ["-m", "0", "FFFF", "16", "-s2"], WORKED_IN,
       srec("S214001000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF84", "S21400C00001020304FFFFFFFFFFFFFFFFFFFFFFFF2D",
            "S21400FFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFC0004A")),
    ok("worked example with -ob", ["-m", "0", "FFFF", "16", "-ob"], WORKED_IN,
       srec("S214009000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF04", "S21403800001020304FFFFFFFFFFFFFFFFFFFFFFFF6A",
            "S21403BFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFC00087")),
    ok("-lp moves the window to the first page", ["-m", "0", "1FFFF", "32", "-lp"], LP_IN,
       srec("S123200066FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF75",
            "S123000011223344FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4E")),
    ok("-lp on the map of page $38", ["-m", "E0000", "FFFFF", "32", "-lp"], LP_IN,
       srec("S2240E200066FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF66",
            "S2240E000011223344FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF3F")),
    ok("-lp with -ob moves nothing", ["-m", "E0000", "FFFFF", "32", "-lp", "-ob"], LP_IN,
       srec(block(0x38A000, 0, b"\x66", kind=2), block(0x3A8000, 0, b"\x11\x22\x33\x44", kind=2))),
    ok("-lp and -of together", ["-m", "E0000", "FFFFF", "32", "-of", "100", "-lp"], "S107800011223344CE\r\n",
       srec("S2240E010011223344FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF3E")),
    refused("-lp refuses addresses beyond the map's size", ["-m", "1000", "FFFF", "32", "-lp"],
            "S105F00011223344\r\n", 9, "S105F00011223344\n"),
    ok("-lp with 48-byte blocks cuts a block at the low fixed page",
       ["-m", "0", "1FFFF", "48", "-lp"], "S104400055\r\n",
       srec(block(0x18000, 0, b"\x55", kind=2))),
    ok("-lp writes the window after the low offsets at the same addresses", ["-m", "0", "1FFFF", "32", "-lp"],
       rec(1, 0x0010, b"\x01") + "\r\n" + rec(1, 0x8010, b"\x02") + "\r\n",
       srec(block(0x0000, 0x10, b"\x01"), block(0x0000, 0x10, b"\x02"))),
    ok("-lp sends the fixed pages to the map's last two pages", ["-m", "0", "1FFFF", "32", "-lp"],
       rec(1, 0x4000, b"\x44") + " " + rec(1, 0xC020, b"\xCC") + " " + rec(1, 0x7FE0, b"\x77"),
       srec(block(0x18000, 0, b"\x44", kind=2), block(0x1BFE0, 0, b"\x77", kind=2),
            block(0x1C020, 0, b"\xCC", kind=2))),
    ok("-lp with -ob writes the window as page 2", ["-m", "0", "1FFFF", "32", "-lp", "-ob"],
       "S107800011223344CE\r\n", srec(block(0x028000, 0, b"\x11\x22\x33\x44", kind=2))),
    refused("a record beyond the map is echoed and ends with 9", ["-m", "0", "FFFF", "16"],
            "S1051000AABB85\r\nS2060100001122C5\r\n", 9, "S2060100001122C5\n"),
    Case("a failed load creates no output file", ["-m", "0", "FFFF", "16", "in.s19"],
         converting("in.s19") + "S2060100001122C5\n" + error(9), 9, {"in.s19": "S2060100001122C5"},
         expect={"Out.S19": ABSENT}),
    ok("S3 records load like the others", ["-m", "0", "FFFF", "16"], "S30900001000AABBCCDDC3\r\n",
       srec(block(0x1000, 0, b"\xAA\xBB\xCC\xDD", 16))),
    ok("-of moves every data record", ["-m", "0", "FFFF", "32", "-of", "1000"], rec(1, 0x2000, b"\x5A"),
       srec(block(0x3000, 0, b"\x5A"))),
    ok("an empty file gives the terminator alone", ["-m", "0", "FFFF", "32"], "", srec()),
    ok("header, end and stray words place nothing", ["-m", "1000", "FFFF", "32"],
       "S00600004844521B hello :1000 S9030000FC S804000000FB\r\n", srec()),
    ok("a block of erased bytes is not written", ["-m", "0", "FFFF", "32"], rec(1, 0x2000, b"\xFF" * 32), srec()),
    ok("a block covered in part is written whole", ["-m", "0", "FFFF", "32"], "S107100401020304DA",
       srec("S1231000FFFFFFFF01020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDE")),
    ok("overlapping records: the later wins", ["-m", "0", "FFFF", "32"], "S1051000AABB85\r\nS1041001CC1E\r\n",
       srec(block(0x1000, 0, b"\xAA\xCC"))),
    ok("a termination record in the middle does not end the load", ["-m", "0", "FFFF", "32"],
       "S9030000FC\r\nS1051000AABB85\r\n", srec(block(0x1000, 0, b"\xAA\xBB"))),
    ok("blocks are aligned to the map's start", ["-m", "1010", "FFFF", "32"], rec(1, 0x1031, b"\x01"),
       srec(block(0x1030, 1, b"\x01"))),
    ok("-f and -es change fill and erased value", ["-m", "0", "3F", "32", "-f", "00", "-es", "00"],
       rec(1, 0x0021, b"\x01"), srec(block(0x0020, 1, b"\x01", fill=0))),
    ok("-f 00 with the erased value $FF writes every block", ["-m", "0", "3F", "16", "-f", "0"], "",
       srec(*(block(a, 0, b"", 16, fill=0) for a in (0, 0x10, 0x20, 0x30)))),
    ok("a block at $FFF0 runs on past $10000 as one S1 record", ["-m", "0", "1FFFF", "24"],
       rec(2, 0x10000, b"\x99"), srec(block(0xFFF0, 16, b"\x99", 24))),
    # Hex digits, short and long tokens, other record types.
    ok("lower-case hex decodes like upper case", ["-m", "0", "FFFF", "32"], "S1051000abcd00",
       srec(block(0x1000, 0, b"\xAB\xCD"))),
    refused("a token shorter than its count is refused with 30", ["-m", "0", "FFFF", "32"],
            "S1051000AABB85 S1071004010203\r\n", 30, "S1071004010203\n"),
    refused("a wrapped count byte is a short token", ["-m", "0", "FFFF", "32"], "S1011000AA", 30, "S1011000AA\n"),
    refused("a data token too short for its count", ["-m", "0", "FFFF", "32"], "S2F", 30, "S2F\n"),
    ok("a record without its checksum is accepted", ["-m", "0", "FFFF", "32"], "S1051000AABB",
       srec(block(0x1000, 0, b"\xAA\xBB"))),
    ok("S4, S5, S6 and S7 records are skipped", ["-m", "1000", "FFFF", "32"],
       "S4030000FC S5030001FB S60400000AF1 S70500000000FA S S\r\n", srec()),
    ok("a long token decodes by its count", ["-m", "0", "FFFF", "32"], "S1051000AABB85" + "7" * 5000,
       srec(block(0x1000, 0, b"\xAA\xBB"))),
    # Addresses above 24 bits are written as S3 records.
    ok("S3 output at the top of the address space", ["-m", "FFFFFF00", "FFFFFFFF", "32"],
       rec(3, 0xFFFFFFE0, b"\x01\x02"), srec(block(0xFFFFFFE0, 0, b"\x01\x02", kind=3))),
    ok("S3 output with -s2", ["-m", "1000000", "100FFFF", "32", "-s2"], rec(3, 0x1000000, b"\x01"),
       srec(block(0x1000000, 0, b"\x01", kind=3))),
    ok("S2 output just below $1000000", ["-m", "FFFF00", "FFFFFF", "32"], rec(2, 0xFFFFE0, b"\x01"),
       srec(block(0xFFFFE0, 0, b"\x01", kind=2))),
    ok("a 251-byte block above 24 bits takes two S3 records", ["-m", "1000000", "10001F5", "251"],
       rec(3, 0x10000F9, b"\x01\x02\x03"),
       srec(block(0x1000000, 249, b"\x01", 250, kind=3), rec(3, 0x10000FA, b"\x02"),
            block(0x10000FB, 0, b"\x03", 250, kind=3), rec(3, 0x10001F5, b"\xFF")),
       ),
    # The last, shorter block of a map that is not a multiple of the block size.
    ok("the tail of a map is written", ["-m", "0", "FFFF", "48"], rec(1, 0xFFF0, b"\x42"),
       srec(block(0xFFF0, 0, b"\x42", 16))),
    ok("a map smaller than a block", ["-m", "0", "F", "32"], rec(1, 0x0, b"\x42"), srec(block(0, 0, b"\x42", 16))),
    ok("an erased tail is left out", ["-m", "0", "FFFF", "48"], rec(1, 0xFFBF, b"\x42"),
       srec(block(0xFF90, 47, b"\x42", 48))),
    # Banked output cannot hold pages above $FF.
    Case("-ob above $3FFFFF is refused before anything is opened", ["-m", "0", "400000", "32", "-ob", "nofile"],
         converting("nofile") + error(32), 32, {"Out.S19": OLD}, expect={"Out.S19": UNCHANGED}),
    Case("-ob above $3FFFFF is refused before the missing input name", ["-m", "0", "400000", "32", "-ob"],
         converting("") + error(32), 32),
    ok("-ob up to $3FFFFF is accepted", ["-m", "3FFF00", "3FFFFF", "32", "-ob"], rec(3, 0x3FFFE0, b"\x01"),
       srec(block(0xFFBFE0, 0, b"\x01", kind=2))),
    # Errors of the operation.
    Case("a missing input file gives 8", ["-m", "0", "FFFF", "32", "none.s19"], converting("none.s19") + error(8), 8,
         expect={"Out.S19": ABSENT}),
    Case("a directory as the input gives 8", ["-m", "0", "FFFF", "32", "sub"], converting("sub") + error(8), 8,
         dirs=["sub"], expect={"Out.S19": ABSENT}),
    Case("an output file that cannot be created gives 7", ["-m", "0", "FFFF", "32", "-o", "no/out.s19", "in.s19"],
         converting("in.s19") + error(7), 7, {"in.s19": "S1051000AABB85"}, expect={"no/out.s19": ABSENT}),
    Case("a directory as the output gives 7", ["-m", "0", "FFFF", "32", "-o", "sub", "in.s19"],
         converting("in.s19") + error(7), 7, {"in.s19": "S1051000AABB85"}, dirs=["sub"]),
    Case("the input is read before the output is opened", ["-m", "0", "FFFF", "32", "-o", "sub", "in.s19"],
         converting("in.s19") + "S2060100001122C5\n" + error(9), 9, {"in.s19": "S2060100001122C5"}, dirs=["sub"]),
    Case("a full disk gives 31", ["-m", "0", "FFFF", "32", "-o", "/dev/full", "in.s19"],
         converting("in.s19") + error(31), 31, {"in.s19": "S1051000AABB85"}, posix_only=True),
    Case("-m 0 FFFFFFFF 32 has no bytes", ["-m", "0", "FFFFFFFF", "32", "in.s19"],
         converting("in.s19") + error(24), 24, {"in.s19": ""}),
    ok("the input may be the output", ["-m", "0", "FFFF", "32", "-o", "in.s19"], "S1051000AABB85",
       srec(block(0x1000, 0, b"\xAA\xBB")), out_name="in.s19"),
    ok("CR-only line endings separate records", ["-m", "0", "FFFF", "32"], "S1051000AABB85\rS1042000CC0F\r",
       srec(block(0x1000, 0, b"\xAA\xBB"), block(0x2000, 0, b"\xCC"))),
]

"""What the program tells on standard error: the reason of a refusal with
the file, the line and the numbers; warnings after a file has loaded; files
that hold no S-record; -q and -version. Standard output stays as it was."""

import cli_support
from cli_support import (USAGE, Case, block, converting, error, ok, rec, refused, srec,
                         warned)

LINEAR = ["-m", "1000", "1FFF", "16"]
GOOD = [rec(1, 0x1000 + 16 * i, bytes([i] * 4)) for i in range(8)]


def lines_with(bad, at, ending="\r\n", count=8):
    """Good records on lines 1 to count, with bad on line at (1-based)."""
    text = list(GOOD[:count])
    text[at - 1] = bad
    return ending.join(text) + ending


def wrong_checksum(record):
    return record[:-2] + ("00" if record[-2:] != "00" else "01")


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def quiet(name, words, stdout, status=0, files=None, **more):
    return Case(name, ["-q"] + words, stdout, status, files or {}, banner=False, **more)


def version(name, words):
    """A run that prints the version line alone and ends with 0."""
    return Case(name, words, cli_support.BANNER.strip() + "\n", 0, {}, banner=False)


A_LONE_BYTE_EACH = " ".join(rec(1, 0x1000 + 4 * i, b"\x01") for i in range(10))

CASES = [
    # The reason of a refused record: file, line and numbers.
    refused("a record outside the map, on line 4 of a CR LF file", LINEAR,
            lines_with(rec(1, 0x2000, b"\x01"), 4), 9, rec(1, 0x2000, b"\x01") + "\n",
            told=["in.s19:4: ", "$2000", "$1000-$1FFF"]),
    refused("the same on line 4 of a CR-only file", LINEAR,
            lines_with(rec(1, 0x2000, b"\x01"), 4, "\r"), 9, rec(1, 0x2000, b"\x01") + "\n", told=["in.s19:4: "]),
    refused("LF, lone CR and CR LF each end one line", LINEAR,
            GOOD[0] + "\n" + GOOD[1] + "\r" + GOOD[2] + "\r\n\r" + rec(1, 0x2000, b"\x01") + "\n", 9,
            rec(1, 0x2000, b"\x01") + "\n", told=["in.s19:5: "]),
    refused("a page outside the map names the map's pages", ["-b", "8", "38"],
            rec(1, 0xC000, b"\x01") + "\r\n" + rec(2, 0x308000, b"\x01") + "\r\n", 23,
            rec(2, 0x308000, b"\x01") + "\n", told=["in.s19:2: ", "page $30", "$38-$3F"]),
    refused("an address of a page outside the window names the window", ["-b", "8", "38"],
            rec(2, 0x3AC000, b"\x01") + "\r\n", 23, rec(2, 0x3AC000, b"\x01") + "\n",
            told=["in.s19:1: address $C000 of page $3A is outside the window $8000-$BFFF"]),
    refused("a processor address below $4000 says that -win gives it a page", ["-b", "8", "38"],
            rec(1, 0x0400, b"\x01") + "\r\n", 23, rec(1, 0x0400, b"\x01") + "\n",
            told=["in.s19:1: processor address $400 is below $4000, where no page of the map shows "
                  "(-win gives such addresses a page)"]),
    refused("a short record gives its byte count and length", LINEAR, "S1131000AABB\r\n", 30, "S1131000AABB\n",
            told=["in.s19:1: ", "$13", "19", "holds 4"]),
    refused("-strict: a bad checksum gives the found and the right one", LINEAR + ["-strict"],
            lines_with(wrong_checksum(GOOD[4]), 5), 37, wrong_checksum(GOOD[4]) + "\n",
            told=["in.s19:5: ", "$00 should be $" + GOOD[4][-2:]], untold=["warning"]),
    refused("-strict: a word that is no record", LINEAR + ["-strict"], GOOD[0] + "\r\nhello\r\n", 36, "hello\n",
            told=["in.s19:2: "], untold=["warning"]),
    # Warnings, after the file has loaded.
    ok("a wrong checksum on line 5 is warned of", LINEAR, lines_with(wrong_checksum(GOOD[4]), 5),
       srec(*(block(0x1000 + 16 * i, 0, bytes([i] * 4), 16) for i in range(8))),
       told=[warned("checksum", "in.s19", 5, 1), "$00 should be $" + GOOD[4][-2:]]),
    ok("three wrong checksums are counted", LINEAR,
       "\r\n".join(wrong_checksum(r) if i in (1, 4, 6) else r for i, r in enumerate(GOOD)) + "\r\n",
       srec(*(block(0x1000 + 16 * i, 0, bytes([i] * 4), 16) for i in range(8))),
       told=[warned("checksum", "in.s19", 2, 3)]),
    ok("a word that is no record is warned of", LINEAR, GOOD[0] + "\r\nhello\r\n" + GOOD[1] + "\r\n",
       srec(block(0x1000, 0, bytes(4), 16), block(0x1010, 0, bytes([1] * 4), 16)),
       told=[warned("malformed", "in.s19", 2, 1)]),
    refused("a forgotten -lfp: the $4000 window meets page $FE", ["-b", "64", "C0"],
            rec(1, 0x4000, b"\x11\x11") + "\r\n" + rec(2, 0xFE8000, b"\x22\x22") + "\r\n", 41,
            rec(2, 0xFE8000, b"\x22\x22") + "\n",
            told=["in.s19:2: writes $3F8000 as $FE:8000 with another value than line 1 as $4000: the page settings put "
                  "both on one byte"]),
    ok("with -lfp FD the same file loads without a word", ["-b", "64", "C0", "-lfp", "FD"],
       rec(1, 0x4000, b"\x11\x11") + "\r\n" + rec(2, 0xFE8000, b"\x22\x22") + "\r\n",
       srec(block(0x3F4000, 0, b"\x11\x11"), block(0x3F8000, 0, b"\x22\x22"))),
    ok("an identical rewrite is no overwrite", LINEAR, GOOD[0] + "\r\n" + GOOD[0] + "\r\n",
       srec(block(0x1000, 0, bytes(4), 16))),
    refused("-strict refuses a contradicting record", LINEAR + ["-strict"],
            GOOD[0] + "\r\n" + rec(1, 0x1002, b"\x05") + "\r\nS9030000FC\r\n", 41,
            rec(1, 0x1002, b"\x05") + "\n", told=["in.s19:2: ", "$1002 written by line 1"], untold=["warning"]),
    Case("-strict shows a contradicting record in the CRC too", LINEAR + ["-strict", "-crc", "in.s19"],
         rec(1, 0x1002, b"\x05") + "\n" + error(41), 41,
         {"in.s19": GOOD[0] + "\r\n" + rec(1, 0x1002, b"\x05") + "\r\nS9030000FC\r\n"}, told=["in.s19:2: "]),
    # Files that hold no S-record.
    refused("an Intel HEX file without a record is no file of records", LINEAR, ":: :x\r\n", 40,
            told=["in.s19: no token begins with \":\" and a hex digit: not an Intel HEX file"]),
    refused("an empty file is no S-record file", LINEAR, "", 40, told=["in.s19: "]),
    refused("a UTF-16 file is no S-record file", LINEAR, utf16(GOOD[0] + "\r\n"), 40, told=["in.s19: "]),
    refused("-strict: white space alone gives 38", LINEAR + ["-strict"], " \r\n\r\n", 38, told=["in.s19: "]),
    refused("-strict: an Intel HEX file without data gives 38", LINEAR + ["-strict"], ":00000001FF\r\n", 38,
            told=["in.s19: no data records (type 00)"]),
    Case("the CRC of a file without S-records gives 40", ["-crc", "in.s19"], error(40), 40, {"in.s19": "\r\n"},
         told=["in.s19: "]),
    # Files that cannot be opened.
    Case("a missing first file of a comparison is named", LINEAR + ["-cl", "second.s19", "first.s19"], error(8), 8,
         {"second.s19": GOOD[0]}, told=["first.s19: "], untold=["second.s19"]),
    Case("a missing second file of a comparison is named", LINEAR + ["-cl", "second.s19", "first.s19"], error(8), 8,
         {"first.s19": GOOD[0]}, told=["second.s19: "], untold=["first.s19"]),
    Case("the system's reason for a missing file", ["-crc", "missing.s19"], error(8), 8, {},
         told=["missing.s19: No such file or directory"], posix_only=True),
    Case("an output in a missing folder is named", LINEAR + ["-o", "nowhere/out.s19", "in.s19"],
         converting("in.s19") + error(7), 7, {"in.s19": GOOD[0]}, told=["nowhere/out.s19: "]),
    Case("a report that is an input is named", LINEAR + ["-o", "a.s19", "-cl", "b.s19", "a.s19"], error(34), 34,
         {"a.s19": GOOD[0], "b.s19": GOOD[1]}, told=["a.s19: "]),
    # Refused command lines.
    Case("a bad number names the option and its words", ["-m", "0", "FFFG", "16", "in.s19"], error(14), 14, {},
         told=["-m 0 FFFG: "]),
    Case("a missing word names the option", ["in.s19", "-o"], error(1), 1, {}, told=["-o: "]),
    Case("a second input file is named", ["a.s19", "b.s19"], error(1), 1, {}, told=["b.s19: ", "a.s19"]),
    # The summary of a comparison.
    Case("more than 8 differing ranges are cut short", LINEAR + ["-cl", "b.s19", "a.s19"], error(28), 28,
         {"a.s19": A_LONE_BYTE_EACH, "b.s19": "S9030000FC"},
         told=["Tovamar: 10 bytes differ in 10 ranges: " +
               ", ".join(f"${0x1000 + 4 * i:X}-${0x1000 + 4 * i:X}" for i in range(8)) + ", ..."]),
    Case("with -ob the summary shows page and window", ["-b", "8", "38", "-ob", "-cb", "b.s19", "a.s19"],
         error(28), 28, {"a.s19": rec(2, 0x399000, b"\x01\x02"), "b.s19": "S9030000FC"},
         told=["2 bytes differ in 1 range: $39:9000-$39:9001"]),
    # -q: no banner, no progress lines; everything else stays.
    quiet("-q on a conversion prints nothing", LINEAR + ["in.s19"], "", files={"in.s19": GOOD[0]},
          expect={"Out.S19": srec(block(0x1000, 0, bytes(4), 16))}),
    quiet("-q on a banked conversion", ["-b", "8", "38", "in.s19"], "", files={"in.s19": rec(1, 0xC000, b"\x01")},
          expect={"Out.S19": srec(block(0xFC000, 0, b"\x01"))}),
    quiet("-q on the CRC prints the CRC line alone", ["-m", "0", "8", "8", "-crc", "in.s19"],
          "Address Map CRC32: 0xFC891918\n\n", files={"in.s19": rec(1, 0, bytes(range(0x31, 0x3A)))}),
    quiet("-q on a comparison prints its result", LINEAR + ["-cl", "b.s19", "a.s19"], error(29), 29,
          files={"a.s19": GOOD[0], "b.s19": GOOD[0]}),
    quiet("-q on a random file", ["-rf", "-m", "0", "F", "8"], "", check=lambda work: []),
    quiet("-q keeps the refused token and the message", LINEAR + ["in.s19"], rec(1, 0x2000, b"\x01") + "\n" + error(9),
          9, files={"in.s19": rec(1, 0x2000, b"\x01")}),
    Case("-Q in any case, and twice", ["-Q", "-q", "-crc", "-m", "0", "8", "8", "in.s19"],
         "Address Map CRC32: 0xFC891918\n\n", 0, {"in.s19": rec(1, 0, bytes(range(0x31, 0x3A)))}, banner=False),
    Case("-q after a refused word is never met", ["-x", "-q", "in.s19"], USAGE + "-x\n" + error(33), 33, {},
         told=["-x: "]),
    Case("-q before a refused word drops the banner", ["-q", "-s2", "-s2", "in.s19"], error(2), 2, {}, banner=False),
    # -version: the version line alone, found where it stands like the help words.
    version("-version prints the version alone", ["-version"]),
    version("--VERSION in any case, before a refused word", ["--VERSION", "-x"]),
    version("-version with -q", ["-q", "-version", "in.s19"]),
    Case("a refused word before -version is refused", ["-x", "-version"], USAGE + "-x\n" + error(33), 33, {},
         told=["-x: "]),
    Case("a help word before -version shows the usage", ["-h", "-version"], USAGE, 0, {}),
    version("-version before a help word", ["-version", "-h"]),
]

"""Several input files in one image (-add), with the check that they do not
contradict each other, and data outside the map left out on request (-crop)."""

from cli_support import (warns, ABSENT, OLD, UNCHANGED, Case, block, converting, crc32_bzip2, crc_line, error, image, ok,
                         rec, refused, srec, warned)

BANKED = ["-b", "8", "38"]  # pages $38-$3F: $C000 is image address $FC000
BOOT = "S0070000626F6F7444\r\n" + rec(1, 0xC000, b"\x01\x02\x03\x04") + "\r\n" + rec(1, 0xFFFE, b"\xC0\x00") + \
    "\r\nS9030000FC\r\n"
APP = rec(2, 0x388000, b"\x10\x11\x12\x13") + "\r\n" + rec(2, 0x3A9000, b"\x20\x21") + "\r\nS804000000FB\r\n"
BOTH_OUT = srec(block(0xE0000, 0, b"\x10\x11\x12\x13"), block(0xE9000, 0, b"\x20\x21"),
                block(0xFC000, 0, b"\x01\x02\x03\x04"), block(0xFFFE0, 30, b"\xC0\x00"))
# The application also writes the bootloader's first bytes: the same ones, or others.
SAME_OVERLAP = APP + rec(1, 0xC000, b"\x01\x02") + "\r\n"
OTHER_OVERLAP = APP + rec(1, 0xC001, b"\x02\x99") + "\r\n"

LINEAR = ["-m", "1000", "1FFF", "16"]


def merged(name, words, files, out, **more):
    return Case(name, words, converting(words[-1]) + "S-Record File Conversion Complete\n", 0, files,
                expect={"Out.S19": out}, **more)


CASES = [
    merged("a bootloader and an application merged", BANKED + ["-add", "app.s19", "boot.s19"],
           {"boot.s19": BOOT, "app.s19": APP}, BOTH_OUT),
    merged("the same as one file holding both", BANKED + ["both.s19"], {"both.s19": BOOT + APP}, BOTH_OUT),
    merged("identical bytes of two files pass", BANKED + ["-add", "app.s19", "boot.s19"],
           {"boot.s19": BOOT, "app.s19": SAME_OVERLAP}, BOTH_OUT),
    Case("other bytes of a later file give 41 with the token shown", BANKED + ["-add", "app.s19", "boot.s19"],
         converting("boot.s19") + rec(1, 0xC001, b"\x02\x99") + "\n" + error(41), 41,
         {"boot.s19": BOOT, "app.s19": OTHER_OVERLAP, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
         told=["app.s19:4: ", "$FC002 written by boot.s19:2"]),
    Case("the overlap is refused under -strict too", BANKED + ["-strict", "-add", "app.s19", "boot.s19"],
         converting("boot.s19") + rec(1, 0xC001, b"\x02\x99") + "\n" + error(41), 41,
         {"boot.s19": BOOT, "app.s19": OTHER_OVERLAP}, told=["app.s19:4: ", "boot.s19:2"]),
    Case("the CRC of the merged image shows the overlap", BANKED + ["-crc", "-add", "app.s19", "boot.s19"],
         rec(1, 0xC001, b"\x02\x99") + "\n" + error(41), 41,
         {"boot.s19": BOOT, "app.s19": OTHER_OVERLAP}, told=["app.s19:4: "]),
    # Several -add files, in command-line order; within one file a later record still wins, with a warning.
    merged("three -add files apply in order", LINEAR + ["-add", "b.s19", "-add", "c.s19", "-add", "d.s19", "a.s19"],
           {"a.s19": rec(1, 0x1000, b"\x01"), "b.s19": rec(1, 0x1001, b"\x02"), "c.s19": rec(1, 0x1002, b"\x03"),
            "d.s19": rec(1, 0x1003, b"\x04") + " " + rec(1, 0x1003, b"\x05")},
           srec(block(0x1000, 0, b"\x01\x02\x03\x05", 16)), told=[warned("overwrites", "d.s19", 1, 1)]),
    Case("a later -add file may not change an earlier one", LINEAR + ["-add", "b.s19", "-add", "c.s19", "a.s19"],
         converting("a.s19") + rec(1, 0x1001, b"\x07") + "\n" + error(41), 41,
         {"a.s19": rec(1, 0x1000, b"\x01"), "b.s19": rec(1, 0x1001, b"\x02"), "c.s19": rec(1, 0x1001, b"\x07")},
         told=["c.s19:1: ", "$1001 written by b.s19:1"]),
    # Opening: every -add file before anything is loaded.
    Case("a missing -add file gives 8 before anything loads", LINEAR + ["-add", "none.s19", "a.s19"],
         converting("a.s19") + error(8), 8, {"a.s19": rec(1, 0x3000, b"\x01")}, told=["none.s19: "]),
    Case("-add without a name gives 1", LINEAR + ["a.s19", "-add"], error(1), 1, {}, told=["-add: "]),
    Case("-add reads standard input as -", LINEAR + ["-add", "-", "a.s19"],
         converting("a.s19") + "S-Record File Conversion Complete\n", 0, {"a.s19": rec(1, 0x1000, b"\x01")},
         stdin=rec(1, 0x1001, b"\x02").encode(), expect={"Out.S19": srec(block(0x1000, 0, b"\x01\x02", 16))}),
    Case("standard input may be read once", LINEAR + ["-add", "-", "-"], converting("-") + error(8), 8, {},
         stdin=b"", told=["-: "]),
    Case("-rf ignores -add files", ["-rf", "-m", "0", "F", "8", "-add", "none.s19"],
         "Generating S-Record File: Out.S19\n\n", 0, {}),
    # With the CRC and the comparison.
    Case("-add with -crc", ["-m", "0", "8", "8", "-crc", "-add", "b.s19", "a.s19"],
         crc_line(crc32_bzip2(b"123456789")), 0,
         {"a.s19": rec(1, 0, b"1234"), "b.s19": rec(1, 4, b"56789")}),
    Case("-add goes into the input file's image of a comparison",
         LINEAR + ["-cl", "whole.s19", "-add", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": rec(1, 0x1000, b"\x01"), "b.s19": rec(1, 0x1001, b"\x02"),
          "whole.s19": rec(1, 0x1000, b"\x01\x02")}),
    Case("an -add file named as the report gives 34", LINEAR + ["-o", "b.s19", "-cl", "c.s19", "-add", "b.s19", "a.s19"],
         error(34), 34, {"a.s19": rec(1, 0x1000, b"\x01"), "b.s19": rec(1, 0x1001, b"\x02"),
                         "c.s19": rec(1, 0x1000, b"\x01")}, expect={"b.s19": UNCHANGED}, told=["b.s19: "]),
    # -crop: data outside the map left out.
    ok("-crop leaves out an EEPROM record of a banked file", BANKED + ["-crop"],
       rec(1, 0x0400, b"\xEE\xEE\xEE") + "\r\n" + rec(1, 0xC000, b"\x01") + "\r\n",
       srec(block(0xFC000, 0, b"\x01")), told=["in.s19: 3 bytes of 1 record outside the map left out (first at line 1)"]),
    refused("without -crop the EEPROM record gives 23", BANKED, rec(1, 0x0400, b"\xEE") + "\r\n", 23,
            rec(1, 0x0400, b"\xEE") + "\n", told=["in.s19:1: "]),
    ok("-crop keeps the bytes of a linear record inside the map", LINEAR + ["-crop"],
       rec(1, 0x1FFE, b"\x01\x02\x03\x04") + "\r\n" + rec(1, 0x0FFF, b"\x05\x06") + "\r\n",
       srec(block(0x1000, 0, b"\x06", 16), block(0x1FF0, 14, b"\x01\x02", 16)),
       told=["in.s19: 3 bytes of 2 records outside the map left out (first at line 1)"]),
    ok("-crop leaves out a record wholly outside", LINEAR + ["-crop"],
       rec(1, 0x1000, b"\x01") + "\r\n" + rec(1, 0x5000, b"\x02\x03") + "\r\n", srec(block(0x1000, 0, b"\x01", 16)),
       told=["2 bytes of 1 record", "line 2"]),
    refused("-crop still refuses an S3 record in banked input", BANKED + ["-crop"], rec(3, 0xC000, b"\x01") + "\r\n",
            23, rec(3, 0xC000, b"\x01") + "\n", told=["in.s19:1: ", "S3"]),
    refused("-crop still refuses a short record", BANKED + ["-crop"], "S1130400AABB\r\n", 30, "S1130400AABB\n",
            told=["in.s19:1: "]),
    Case("-crop with -add: each file's own line", BANKED + ["-crop", "-add", "app.s19", "boot.s19"],
         converting("boot.s19") + "S-Record File Conversion Complete\n", 0,
         {"boot.s19": BOOT, "app.s19": rec(1, 0x0400, b"\xEE") + "\r\n" + APP},
         expect={"Out.S19": BOTH_OUT}, told=["app.s19: 1 byte of 1 record outside the map left out (first at line 1)"],
         untold=["boot.s19: "]),
    Case("-crop in both files of a comparison", LINEAR + ["-crop", "-cl", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": rec(1, 0x1000, b"\x01") + " " + rec(1, 0x3000, b"\x02"),
          "b.s19": rec(1, 0x0FFF, b"\x00\x01")},
         told=["a.s19: 1 byte of 1 record", "b.s19: 1 byte of 1 record"]),
    refused("-strict: a left-out record still counts as data", LINEAR + ["-crop", "-strict"],
            rec(1, 0x5000, b"\x01") + "\r\n", 39, told=["in.s19: ", "termination"]),
    Case("-crop in a CRC", ["-m", "0", "8", "8", "-crop", "-crc", "in.s19"], crc_line(crc32_bzip2(b"123456789")), 0,
         {"in.s19": rec(1, 0, b"123456789ABC")}, told=["in.s19: 3 bytes of 1 record"]),
]


# What these runs warn of on standard error: the application's records come
# after the bootloader's termination record in the one file that holds both.
warns(CASES, {
    'the same as one file holding both': ["warning: both.s19:5: 2 data records after the termination record of line 4"],
    'identical bytes of two files pass': ["warning: app.s19:4: 1 data record after the termination record of line 3"],
})

"""File comparison (-cl, -cb): two files as images, and the difference report."""

from cli_support import high_page, warned, warns, ABSENT, UNCHANGED, Case, error, lines, rec

HEAD = ("File 1 Address  File 1 Data    File 2 Address  File 2 Data",
        "--------------  -----------    --------------  -----------")
A = "S107100001020304DE\r\n"
B = "S107100001023304AE\r\nS1041800558E\r\n"
REPORT_WORDS = ["-m", "1000", "1FFF", "16", "-cl", "B.S19", "-o", "Diff.txt", "A.S19"]


def linear_line(address, byte1, byte2):
    return f"  ${address:08X}         ${byte1:02X}          ${address:08X}         ${byte2:02X}"


def banked_line(address, byte1, byte2):
    where = f"${(address >> 14) & 0xFF:02X}:{(address & 0x3FFF) + 0x8000:04X}"
    return f"   {where}         ${byte1:02X}           {where}         ${byte2:02X}"


def report(name1, name2, *rows):
    return lines(f"File 1: {name1}", f"File 2: {name2}", "", *HEAD, *rows)


def differ(name, words, files, expect, **more):
    return Case(name, words, error(28), 28, files, expect=expect, **more)


CASES = [
    differ("the report lists each differing byte, fill where a file has none", REPORT_WORDS, {"A.S19": A, "B.S19": B},
           {"Diff.txt": report("A.S19", "B.S19", "  $00001002         $03          $00001002         $33",
                               "  $00001800         $FF          $00001800         $55")}),
    differ("the report in page:window form with -ob", REPORT_WORDS + ["-ob"], {"A.S19": A, "B.S19": B},
           {"Diff.txt": report("A.S19", "B.S19", "   $00:9002         $03           $00:9002         $33",
                               "   $00:9800         $FF           $00:9800         $55")}),
    Case("the same bytes cut another way give 29 and no report", ["-m", "0", "FFFF", "16", "-cl", "b", "a"],
         error(29), 29,
         {"a": rec(1, 0x1000, b"\x01\x02\x03") + " " + rec(1, 0x2000, b"\x09"),
          "b": rec(1, 0x2000, b"\x09") + " " + rec(1, 0x1002, b"\x03") + " " + rec(3, 0x1000, b"\x01\x02")},
         expect={"Out.S19": ABSENT}),
    Case("no difference keeps an existing report file", ["-m", "0", "FFFF", "16", "-cl", "a", "a"], error(29), 29,
         {"a": A, "Out.S19": "old report"}, expect={"Out.S19": UNCHANGED}),
    Case("no difference gives 29 whatever the report's name", ["-m", "0", "FFFF", "16", "-cl", "a", "-o", "no/r", "a"],
         error(29), 29, {"a": A}),
    differ("a run of differing bytes, one line each", ["-m", "0", "FFFF", "16", "-cl", "b", "a"],
           {"a": rec(1, 0x10, b"\x00\x00\x00"), "b": rec(1, 0x10, b"\x01\x02\x03")},
           {"Out.S19": report("a", "b", *(linear_line(0x10 + i, 0, i + 1) for i in range(3)))}),
    differ("-cb reads both files banked", ["-cb", "b", "a"],
           {"a": "S105C000112207", "b": "S20607800011233E"},
           {"Out.S19": report("a", "b", linear_line(0x1C001, 0x22, 0x23))}, told=[high_page("a", 1, 2, 7)]),
    differ("-cl reads the second file linear", ["-cl", "b", "a"],
           {"a": "S105C000112207", "b": rec(2, 0x1C000, b"\x11\x23")},
           {"Out.S19": report("a", "b", linear_line(0x1C001, 0x22, 0x23))}, told=[high_page("a", 1, 2, 7)]),
    differ("after -m the first file is read linear with -cb", ["-m", "0", "1FFFF", "32", "-cb", "b", "a"],
           {"a": rec(2, 0x1C000, b"\x11\x22"), "b": "S105C000112307"},
           {"Out.S19": report("a", "b", linear_line(0x1C001, 0x22, 0x23))}),
    differ("-ob lines show page and window for any address", ["-m", "0", "7FFFFF", "32", "-ob", "-cl", "b", "a"],
           {"a": "S9030000FC", "b": " ".join(rec(3, addr, b"\x00") for addr in (0x4000, 0xC000, 0x1FFFF, 0x400000))},
           {"Out.S19": report("a", "b", *(banked_line(addr, 0xFF, 0) for addr in (0x4000, 0xC000, 0x1FFFF, 0x400000)))}),
    differ("-of applies to both files", ["-m", "0", "FFFF", "16", "-of", "100", "-cl", "b", "a"],
           {"a": rec(1, 0x10, b"\x01"), "b": rec(1, 0x10, b"\x02")},
           {"Out.S19": report("a", "b", linear_line(0x110, 1, 2))}),
    Case("a record outside the map in the second file gives 9", ["-m", "0", "FFFF", "16", "-cl", "b", "a"],
         error(9), 9, {"a": A, "b": rec(2, 0x10000, b"\x01")}, expect={"Out.S19": ABSENT}),
    Case("a bad bank address in the second file gives 23", ["-cb", "b", "a"], "S1053FFF112289\n" + error(23), 23,
         {"a": "S9030000FC", "b": "S1053FFF112289"}, expect={"Out.S19": ABSENT}),
    Case("a report that cannot be created gives 7", ["-m", "0", "FFFF", "16", "-cl", "b", "-o", "no/r", "a"],
         error(7), 7, {"a": A, "b": B}),
    Case("a missing second file gives 8", ["-cl", "none", "a"], error(8), 8, {"a": A}),
    Case("a missing first file gives 8", ["-cl", "a", "none"], error(8), 8, {"a": A}),
    Case("no input file name gives 6", ["-cl", "a"], error(6), 6, {"a": A}),
    Case("comparing on a map of no bytes gives 24", ["-b", "0", "0", "-cl", "a", "a"], error(24), 24, {"a": A}),
    Case("a report that cannot be written gives 31", ["-m", "0", "FFFF", "16", "-cl", "b", "-o", "/dev/full", "a"],
         error(31), 31, {"a": A, "b": B}, posix_only=True),
    differ("the comparison comes before -rf and -crc", ["-m", "0", "FFFF", "16", "-cl", "b", "-rf", "-crc", "a"],
           {"a": A, "b": rec(1, 0x1000, b"\x01")},
           {"Out.S19": report("a", "b", *(linear_line(0x1001 + i, i + 2, 0xFF) for i in range(3)))}),
]


# What these runs warn of on standard error.
warns(CASES, {
    'after -m the first file is read linear with -cb': [warned("checksum", "b", 1, 1)],
})

"""Banked conversion, the default job: banked records into the map's records."""

from cli_support import (high_page, low_page, warns, OLD, UNCHANGED, Case, block, converting, error, ok, rec, refused, srec)

EVERY_KIND = ("S00600004844521B\r\nS107C000010203042E\r\nS208058000AABBCCDD64\r\nS1059000112237\r\n"
            "S10440005566\r\nS9030000FC\r\n")
PAGE_38_IN = "S107C000010203042E\r\nS2083A8000AABBCCDD2F\r\nS10440005566\r\n"
PELLAN_IN = "S208028000AABBCCDD67\r\nS20603BFF0010244\r\n"

CASES = [
    ok("every kind of banked record under the default map", [], EVERY_KIND,
       srec("S12310001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB7",
            "S224014000AABBCCDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFA8",
            "S22401800055FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF24",
            "S22401C00001020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF2C")),
    ok("every kind of banked record as banked output", ["-ob"], EVERY_KIND,
       srec("S2240090001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF36",
            "S224058000AABBCCDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF64",
            "S22406800055FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1F",
            "S22407800001020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF66")),
    ok("every kind of banked record in the -vexa map of 64-byte blocks", ["-vexa"], EVERY_KIND,
       srec(block(0x1000, 0, b"\x11\x22", 64, kind=1), block(0x14000, 0, b"\xAA\xBB\xCC\xDD", 64),
            block(0x18000, 0, b"\x55", 64), block(0x1C000, 0, b"\x01\x02\x03\x04", 64))),
    ok("every kind of banked record as S2 records", ["-s2"], EVERY_KIND,
       srec(block(0x1000, 0, b"\x11\x22", kind=2), block(0x14000, 0, b"\xAA\xBB\xCC\xDD"),
            block(0x18000, 0, b"\x55"), block(0x1C000, 0, b"\x01\x02\x03\x04"))),
    ok("-s2 has no effect with -ob", ["-s2", "-ob"], "S1059000112237",
       srec("S2240090001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF36")),
    ok("-lp changes nothing", ["-lp"], EVERY_KIND,
       srec("S12310001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB7",
            "S224014000AABBCCDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFA8",
            "S22401800055FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF24",
            "S22401C00001020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF2C")),
    ok("pages $38-$3F: a paged record and the two fixed pages", ["-b", "8", "38"], PAGE_38_IN,
       srec("S2240E8000AABBCCDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5B",
            "S2240F800055FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF16",
            "S2240FC00001020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1E")),
    ok("pages $38-$3F as banked output", ["-b", "8", "38", "-ob"], PAGE_38_IN,
       srec("S2243A8000AABBCCDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF2F",
            "S2243E800055FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE7",
            "S2243F800001020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF2E")),
    refused("a window address without a page lies below the map of page $38", ["-b", "8", "38"],
            "S1059000112237", 9),
    refused("a page outside the map is echoed and ends with 23", ["-b", "8", "38"],
            PAGE_38_IN + "S208058000AABBCCDD64\r\n", 23, "S208058000AABBCCDD64\n"),
    refused("a processor address below $4000 gives 23", [], "S1053FFF112289", 23, "S1053FFF112289\n"),
    refused("an S3 record in a banked file gives 23", [], "S30900001000AABBCCDDC3", 23, "S30900001000AABBCCDDC3\n"),
    refused("a short S3 token in a banked file gives 23", [], "S3", 23, "S3\n"),
    refused("a short banked token gives 30", [], "S206018000112", 30, "S206018000112\n"),
    refused("the length test comes before the page test", ["-b", "8", "38"], "S20605800011", 30,
            "S20605800011\n"),
    ok("-pellan writes 16-byte blocks with $00 fill", ["-pellan"], PELLAN_IN,
       srec("S1138000AABBCCDD0000000000000000000000005E", "S113FFF001020000000000000000000000000000FA")),
    ok("-pellan as banked output", ["-pellan", "-ob"], PELLAN_IN,
       srec("S214028000AABBCCDD0000000000000000000000005B", "S21403BFF00102000000000000000000000000000036")),
    ok("a fixed page through its address and through the window", [], "S105C000112207 S20607800011223F",
       srec(block(0x1C000, 0, b"\x11\x22"))),
    ok("an empty record in the window is accepted", [], "S10380007C", srec()),
    ok("-of moves linear paged addresses", ["-b", "8", "0", "-of", "4000"], "S208058000AABBCCDD64",
       srec(block(0x18000, 0, b"\xAA\xBB\xCC\xDD"))),
    ok("-of FFFFC000 moves them down", ["-b", "8", "0", "-of", "FFFFC000"], "S208058000AABBCCDD64",
       srec(block(0x10000, 0, b"\xAA\xBB\xCC\xDD"))),
    ok("-of with banked input", ["-vexa", "-of", "10"], "S1059000112237",
       srec(block(0x1000, 0x10, b"\x11\x22", 64, kind=1))),
    ok("a block that crosses a page is one banked record", ["-b", "8", "0", "24", "-ob"],
       rec(2, 0x00BFF8, b"\x01") + " " + rec(2, 0x018000, b"\x02"),
       srec(block(0x00BFF0, 8, b"\x01" + b"\xFF" * 7 + b"\x02", 24, kind=2))),
    ok("no data records gives the terminator alone", [], "S00600004844521B\r\nS9030000FC\r\n", srec()),
    ok("-b 8 0 -f 00 writes every block", ["-b", "8", "0", "-f", "00"], "S9030000FC",
       srec(*(block(a, 0, b"", fill=0, kind=1 if a < 0x10000 else 2) for a in range(0, 0x20000, 32)))),
    Case("-b 0 0 ends a banked conversion with 24", ["-b", "0", "0", "in.s19"], converting("in.s19") + error(24), 24,
         {"in.s19": EVERY_KIND}),
    Case("-ob with pages above $FF gives 32", ["-b", "8", "FF", "-ob", "in.s19"], converting("in.s19") + error(32),
         32, {"in.s19": EVERY_KIND, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}),
    ok("-ob with the last page $FF", ["-b", "8", "F8", "-ob"], "S107C000010203042E",
       srec(block(0xFF8000, 0, b"\x01\x02\x03\x04"))),
]

# The presets keep the default pages, so one record is accepted or refused
# by the map alone. (record, L, result per preset)
PRESET_ROWS = [
    ("S1059000112237", 0x1000, b"\x11\x22"),
    ("S10488003340", 0x0800, b"\x33"),
    ("S208018000AABBCCDD68", 0x4000, b"\xAA\xBB\xCC\xDD"),
    ("S208028000AABBCCDD67", 0x8000, b"\xAA\xBB\xCC\xDD"),
    ("S20603BFF0010244", 0xFFF0, b"\x01\x02"),
    ("S2050480000175", 0x10000, b"\x01"),
    ("S10440005566", 0x18000, b"\x55"),
    ("S107C000010203042E", 0x1C000, b"\x01\x02\x03\x04"),
]
PRESETS = {"-vexa": (0x0, 0x1FFFF, 64, 0xFF), "-mirto": (0x1000, 0xFFFF, 64, 0xFF), "-pellan": (0x8000, 0xFFFF, 16, 0x00)}

for token, load, data in PRESET_ROWS:
    for preset, (start, end, size, fill) in PRESETS.items():
        name = f"{preset} with {token}"
        if not (start <= load and load + len(data) <= end + 1):
            CASES.append(refused(name, [preset], token, 9))
            continue
        base = start + (load - start) // size * size
        kind = 1 if base < 0x10000 else 2
        CASES.append(ok(name, [preset], token, srec(block(base, load - base, data, size, fill, kind))))

# The map's own rule puts their $4000-$7FFF data on its second-last page,
# and their $C000-$FFFF data on its last page, where the 8-bit parts whose
# pages start at $00 show page $03.
EVERY_KIND_PAGES = [low_page("in.s19", 5, 1, 6), high_page("in.s19", 2, 4, 7)]
warns(CASES, {
    'every kind of banked record under the default map': EVERY_KIND_PAGES,
    'every kind of banked record as banked output': EVERY_KIND_PAGES,
    'every kind of banked record in the -vexa map of 64-byte blocks': EVERY_KIND_PAGES,
    'every kind of banked record as S2 records': EVERY_KIND_PAGES,
    '-lp changes nothing': EVERY_KIND_PAGES,
    '-vexa with S10440005566': [low_page("in.s19", 1, 1, 6)],
    '-vexa with S107C000010203042E': [high_page("in.s19", 1, 4, 7)],
    'a fixed page through its address and through the window': [high_page("in.s19", 1, 2, 7)],
})

"""Command line: banner, usage, every refusal, letter case, number words, -b,
file names."""

import os

from cli_support import (warned, warns, ABSENT, COMPLETE, USAGE, Case, block, converting, error, rec, srec)

# One record of two bytes at $1000, read linear under -m.
LINEAR_IN = {"in.s19": "S1051000AABB85\r\n"}
LINEAR_OUT_16 = srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85")
EMPTY_IN = {"in.s19": "S9030000FC\r\n"}  # no data

CASES = [
    Case("no words prints the usage", [], USAGE),
    Case("the empty word is an input file name that cannot be opened", [""],
         converting("") + error(8), 8),
    Case("a conversion with no input file name", ["-m", "0", "FFFF", "16"],
         converting("") + error(6), 6),
    Case("a successful conversion", ["-m", "0", "FFFF", "16", "in.s19"],
         converting("in.s19") + COMPLETE, 0, LINEAR_IN, expect={"Out.S19": LINEAR_OUT_16}),
]

# An unknown option word shows the usage and the word, runs nothing and ends
# with 33, wherever it stands; an earlier refusal still wins.
for words, unknown in ((["-x"], "-x"), (["-s2x"], "-s2x"), (["-obb", "-o", "a.s19", "in.s19"], "-obb"),
                       (["-m", "0", "FFFF", "16", "-X", "in.s19"], "-X"), (["in.s19", "-crcx"], "-crcx"),
                       (["-x", "-s2", "-s2"], "-x"), (["--", "in.s19"], "--")):
    CASES.append(Case(f"unknown option {' '.join(words)}", words, USAGE + unknown + "\n" + error(33), 33,
                      LINEAR_IN, expect={"Out.S19": ABSENT, "a.s19": ABSENT}))
CASES.append(Case("a refusal before an unknown word wins", ["-s2", "-s2", "-x"], error(2), 2, LINEAR_IN))

# The help words show the usage and end with 0, in any letter case.
for words in (["-h"], ["-?"], ["-HELP"], ["--help"], ["/?"], ["-m", "0", "FFFF", "16", "/?", "in.s19"],
              ["-m", "0", "FFFF", "16", "--Help", "in.s19"]):
    CASES.append(Case(f"help word {' '.join(words)}", words, USAGE, 0, LINEAR_IN, expect={"Out.S19": ABSENT}))

REFUSALS = [
    (["a", "b"], 1),
    (["-s2", "-s2"], 2),
    (["-vexa", "-mirto"], 3),
    (["-pellan", "-pellan"], 3),
    (["-m", "0", "FFFF", "32", "-vexa"], 3),
    (["-b", "8", "0", "-m", "0", "FFFF", "32"], 3),
    (["-vexa", "-b", "8", "0"], 20),
    (["-m", "0", "FFFF", "32", "-b", "8", "0"], 20),
    (["-b", "8", "0", "-b", "4", "0"], 20),
    (["-f", "FF", "-m", "0", "FFFF", "32"], 11),
    (["-f"], 11),
    (["-es", "0", "-vexa"], 12),
    (["-of", "100", "-b", "8", "0"], 18),
    (["-cl", "a", "-cl", "b"], 25),
    (["-cl", "a", "-cl"], 25),
    (["-cb", "a", "-cb", "b"], 26),
    (["-cl", "a", "-cb", "b"], 27),
    (["-cb", "a", "-cl", "b"], 27),
    (["-m", "1000", "1000", "32"], 4),
    (["-m", "2000", "1000", "32"], 4),
    (["-m", "2000", "1000", "x"], 15),
    (["-m", "G", "FFFF", "32"], 13),
    (["-m", "8000", "FFFFG", "16"], 14),
    (["-m", "0", "FFFF", "7"], 5),
    (["-m", "0", "FFFF", "252"], 5),
    (["-m", "0", "FFFF", "300"], 5),
    (["-m", "0", "FFFF", "0"], 5),
    (["-m", "0", "FFFF", ""], 15),
    (["-m", "0", "FFFF", "0x20"], 15),
    (["-m", "0", "FFFF", "32 "], 15),
    (["-m", "0", "FFFF", "+"], 15),
    (["-m", "0x", "FFFF", "32"], 13),
    (["-m", " ", "FFFF", "32"], 13),
    (["-b", "8", "0", "7"], 5),
    (["-b", "8", "0", "252"], 5),
    (["-b", "8", "0", "300"], 5),
    (["-b", "8", "0", ""], 1),  # no block size: a second input file
    (["-b", "8", "0", "-5"], 5),
    (["-b", "x", "0"], 21),
    (["-b", "8", "G"], 22),
    (["-m", "0", "FFFF", "32", "-f", "G"], 16),
    (["-m", "0", "FFFF", "32", "-es", "0x"], 17),
    (["-m", "0", "FFFF", "32", "-of", "1 "], 19),
    # The command line ends before an option's words.
    (["-m"], 13),
    (["-m", "0"], 14),
    (["-m", "0", "FFFF"], 15),
    (["-vexa", "-f"], 16),
    (["-vexa", "-es"], 17),
    (["-vexa", "-of"], 19),
    (["-b"], 21),
    (["-b", "8"], 22),
    (["-o"], 1),
    (["-cl"], 1),
    (["-cb"], 1),
    # A -b map must fit the 32-bit address space.
    (["-b", "262145", "0"], 21),
    (["-b", "262145", "0", "7"], 5),
    (["-b", "8", "3FFF9"], 22),
    (["-b", "262144", "1"], 22),
    (["-b", "1", "40000"], 22),
    (["-b", "4294967295", "0"], 21),
]

CASES += [
    Case("a page base whose map passes $FFFFFFFF says so", ["in.s19", "-b", "2", "3FFFF"], error(22), 22, LINEAR_IN,
         expect={"Out.S19": ABSENT}, told=["-b 2 3FFFF: the map's pages would pass $FFFFFFFF"]),
    Case("the reason of 22 names the block size given", ["in.s19", "-b", "8", "3FFF9", "16"], error(22), 22, LINEAR_IN,
         expect={"Out.S19": ABSENT}, told=["-b 8 3FFF9 16: the map's pages would pass $FFFFFFFF"]),
]

for words, code in REFUSALS:
    CASES.append(Case(f"refused {words!r}", ["in.s19"] + words,
                      error(code), code, LINEAR_IN, expect={"Out.S19": ABSENT}))


def convert(name, words, records_in, out, stdout_name="in.s19", out_name="Out.S19"):
    """A banked or linear conversion that succeeds and writes one file."""
    return Case(name, words, converting(stdout_name) + COMPLETE, 0,
                {"in.s19": "\r\n".join(records_in) + "\r\n"}, expect={out_name: out})


CASES += [
    # Letter case of option words; the words after them keep theirs.
    convert("-S2 and -M act as -s2 and -m", ["-S2", "-M", "0", "FFFF", "16", "in.s19"], ["S1051000AABB85"],
            srec("S214001000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF84")),
    convert("-OB acts as -ob", ["-m", "0", "FFFF", "16", "-OB", "in.s19"], ["S1051000AABB85"],
            srec("S214009000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF04")),
    Case("-O keeps the name's case", ["-m", "0", "FFFF", "16", "-O", "OUT.S19", "in.s19"],
         converting("in.s19") + COMPLETE, 0, LINEAR_IN, expect={"OUT.S19": LINEAR_OUT_16, "Out.S19": ABSENT}),
    Case("-Crc acts as -crc", ["-Crc", "in.s19"], "Address Map CRC32: 0x33C012A8\n\n", 0, EMPTY_IN),
    Case("-VEXA acts as -vexa", ["-VEXA", "-f", "00", "-crc", "in.s19"], "Address Map CRC32: 0xB3B3177E\n\n", 0,
         EMPTY_IN),
    # A word taken as an option's argument is never read as an option.
    Case("-o -rf names the output -rf", ["-m", "0", "FFFF", "16", "-o", "-rf", "in.s19"],
         converting("in.s19") + COMPLETE, 0, LINEAR_IN, expect={"-rf": LINEAR_OUT_16, "Out.S19": ABSENT}),
    convert("-of -100 is $FFFFFF00", ["-m", "0", "FFFF", "16", "-of", "-100", "in.s19"], ["S1051100AABB84"],
            LINEAR_OUT_16),
    convert("-of beyond 32 bits is $FFFFFFFF", ["-m", "0", "FFFF", "16", "-of", "100000000", "in.s19"],
            ["S1051001AABB84"], LINEAR_OUT_16),
    convert("-of takes 0x and a plus sign", ["-m", "0", "FFFF", "16", "-of", "+0x100", "in.s19"],
            ["S1050F00AABB96"], LINEAR_OUT_16),
    Case("-of of the empty word is refused", ["-m", "0", "FFFF", "16", "-of", "", "in.s19"], error(19), 19,
         LINEAR_IN, expect={"Out.S19": ABSENT}),
    Case("-o a -o b writes b", ["-m", "0", "FFFF", "16", "-o", "a", "-o", "b", "in.s19"],
         converting("in.s19") + COMPLETE, 0, LINEAR_IN, expect={"b": LINEAR_OUT_16, "a": ABSENT}),
    Case("-o takes a name of any length", ["-m", "0", "FFFF", "16", "-o", "n" * 240 + "/" + "m" * 250, "in.s19"],
         converting("in.s19") + COMPLETE, 0, LINEAR_IN, dirs=["n" * 240],
         expect={"n" * 240 + "/" + "m" * 250: LINEAR_OUT_16}),
    # File names with spaces, and backslashes as separators on Windows.
    Case("names with spaces", ["-m", "0", "FFFF", "16", "-o", "out dir/out file.s19", "in dir/my app.s19"],
         converting("in dir/my app.s19") + COMPLETE, 0, {"in dir/my app.s19": "S1051000AABB85\r\n"},
         expect={"out dir/out file.s19": LINEAR_OUT_16}, dirs=["out dir"]),
    Case("backslashes separate folders", ["-m", "0", "FFFF", "16", "-o", "out dir\\out.s19", "in dir\\in.s19"],
         converting("in dir\\in.s19") + COMPLETE, 0, {"in dir/in.s19": "S1051000AABB85\r\n"},
         expect={"out dir/out.s19": LINEAR_OUT_16}, dirs=["out dir"], windows_only=True),
    # Repeatable options.
    convert("-lp and -ob may repeat", ["-m", "0", "FFFF", "16", "-lp", "-lp", "-ob", "-ob", "in.s19"],
            ["S1051000AABB85"], srec("S214009000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF04")),
    Case("-crc -crc is accepted", ["-crc", "-crc", "in.s19"], "Address Map CRC32: 0x33C012A8\n\n", 0, EMPTY_IN),
    # Number words of -m.
    convert("-m takes 0x prefixes", ["-m", "0x8000", "0xFFFF", "16", "in.s19"], ["S1058000AABB15"],
            srec("S1138000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF15")),
    convert("-m takes lower-case hex", ["-m", "8000", "ffff", "16", "in.s19"], ["S1058000AABB15"],
            srec("S1138000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF15")),
    convert("-m takes leading blanks", ["-m", " 0", " FFFF", "\t16", "in.s19"], ["S1051000AABB85"], LINEAR_OUT_16),
    Case("-m refuses an empty start word", ["-m", "", "FFFF", "16", "in.s19"], error(13), 13, LINEAR_IN,
         expect={"Out.S19": ABSENT}),
    convert("-m takes block size 8", ["-m", "0", "FFFF", "8", "in.s19"], ["S1051000AABB85"],
            srec(rec(1, 0x1000, b"\xaa\xbb" + b"\xff" * 6))),
    convert("-m block size 251", ["-m", "0", "FFFF", "251", "in.s19"], ["S10500FBAABB9A"],
            srec(rec(1, 0xFB, b"\xaa\xbb" + b"\xff" * 249))),
    convert("-f above $FF keeps its low 8 bits", ["-m", "0", "F", "8", "-f", "1FF", "-es", "100", "in.s19"],
            ["S9030000FC"], srec("S10B0000FFFFFFFFFFFFFFFFFC", "S10B0008FFFFFFFFFFFFFFFFF4")),
    # Block size of -b.
    convert("-b 8 0 64 sets 64", ["-b", "8", "0", "64", "in.s19"], ["S1059000112237"],
            srec(rec(1, 0x1000, b"\x11\x22" + b"\xff" * 62))),
    convert("-b 8 0 251 sets 251", ["-b", "8", "0", "251", "in.s19"], ["S1059000112237"],
            srec(rec(1, 0xFB0, b"\xff" * 80 + b"\x11\x22" + b"\xff" * 169))),
    convert("-b 8 0 8 sets 8", ["-b", "8", "0", "8", "in.s19"], ["S1059000112237"],
            srec(rec(1, 0x1000, b"\x11\x22" + b"\xff" * 6))),
    convert("-b 8 0 +64 sets 64", ["-b", "8", "0", "+64", "in.s19"], ["S1059000112237"],
            srec(rec(1, 0x1000, b"\x11\x22" + b"\xff" * 62))),
    convert("-b 8 0 ' 64' sets 64", ["-b", "8", "0", " 64", "in.s19"], ["S1059000112237"],
            srec(rec(1, 0x1000, b"\x11\x22" + b"\xff" * 62))),
    convert("-b 8 0 in.s19 keeps 32", ["-b", "8", "0", "in.s19"], ["S1059000112237"],
            srec("S12310001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB7")),
    convert("-b 8 0 -ob sets -ob", ["-b", "8", "0", "-ob", "in.s19"], ["S1059000112237"],
            srec("S2240090001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF36")),
    convert("-b 8 0 at the end keeps 32", ["in.s19", "-b", "8", "0"], ["S1059000112237"],
            srec("S12310001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB7")),
    Case("a name of digits after -b is its block size", ["-b", "8", "0", "16"], converting("") + error(6), 6),
    convert("-b 32 20 maps $80000-$FFFFF", ["-b", "32", "20", "in.s19"], ["S2062080001122AF"],
            srec(rec(2, 0x80000, b"\x11\x22" + b"\xff" * 30))),
    convert("-b 8 30 maps $C0000-$DFFFF", ["-b", "8", "30", "in.s19"], ["S2063780001122B8"],
            srec(rec(2, 0xDC000, b"\x11\x22" + b"\xff" * 30))),
    convert("-b at the top of the address space", ["-b", "8", "3FFF8", "-s2", "in.s19"], ["S9030000FC"], srec()),
    Case("-b 262144 0 is accepted; its size wraps to 0", ["-b", "262144", "0", "in.s19"],
         converting("in.s19") + error(24), 24, EMPTY_IN),
    # Maps with no bytes are accepted and end when the image is made.
    Case("-b 0 0 ends with 24", ["-b", "0", "0", "in.s19"], converting("in.s19") + error(24), 24, EMPTY_IN,
         expect={"Out.S19": ABSENT}),
    Case("-m 0 FFFFFFFF 32 ends with 24", ["-m", "0", "FFFFFFFF", "32", "in.s19"],
         converting("in.s19") + error(24), 24, EMPTY_IN, expect={"Out.S19": ABSENT}),
    # The defaults: map $0-$1FFFF, 32-byte blocks, banked input, Out.S19.
    convert("the default map and block size", ["in.s19"], ["S1059000112237", "S107FFFC01020304B5"],
            srec("S12310001122FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB7",
                 rec(2, 0x1FFE0, b"\xff" * 28 + b"\x01\x02\x03\x04"))),
]


# Names beyond ASCII, as typed in any script: Chinese characters and
# accented Latin letters in the names of inputs, outputs, reports and
# folders. Standard output shows them as UTF-8; a Windows build reads its
# command line as UTF-16 and opens files through the wide calls. The words
# reach a Windows build through wine as UTF-8.
UTF8 = {"LC_ALL": "C.UTF-8"}
NAMES_MAP = ["-m", "1000", "1FFF", "16"]
NAMES_RECORD = rec(1, 0x1000, b"\x01\x02") + "\r\n"
NAMES_OUT = srec(block(0x1000, 0, b"\x01\x02", 16))
for label, name, folder in (("Chinese", "中文.s19", "固件"), ("accented", "café_é.s19", "Données")):
    CASES += [
        Case(f"a conversion of a {label} name", NAMES_MAP + ["-o", "出力-" + name, name], converting(name) + COMPLETE, 0,
             {name: NAMES_RECORD}, expect={"出力-" + name: NAMES_OUT}, env=UTF8),
        Case(f"a {label} name in a {label} folder", NAMES_MAP + ["-o", f"{folder}/out.s19", f"{folder}/{name}"],
             converting(f"{folder}/{name}") + COMPLETE, 0, {f"{folder}/{name}": NAMES_RECORD}, dirs=[folder],
             expect={f"{folder}/out.s19": NAMES_OUT}, env=UTF8),
        Case(f"a comparison of {label} names", NAMES_MAP + ["-o", "差分.txt", "-cl", "b-" + name, name], error(28), 28,
             {name: NAMES_RECORD, "b-" + name: rec(1, 0x1000, b"\x01\x03")},
             expect={"差分.txt": (f"File 1: {name}\r\nFile 2: b-{name}\r\n\r\n"
                                  "File 1 Address  File 1 Data    File 2 Address  File 2 Data\r\n"
                                  "--------------  -----------    --------------  -----------\r\n"
                                  "  $00001001         $02          $00001001         $03\r\n").encode()}, env=UTF8),
        Case(f"a random file of a {label} name", ["-rf", "-m", "0", "F", "8", "-o", name],
             f"Generating S-Record File: {name}\n\n", 0, {},
             check=lambda work, name=name: [] if os.path.getsize(os.path.join(work, name)) > 10 else ["empty"],
             env=UTF8),
        Case(f"a missing {label} name is named on standard error", ["-crc", "无-" + name], error(8), 8, {},
             told=["无-" + name + ": "], env=UTF8),
    ]


# What these runs warn of on standard error.
warns(CASES, {
    '-of takes 0x and a plus sign': [warned("checksum", "in.s19", 1, 1)],
    '-b 32 20 maps $80000-$FFFFF': [warned("checksum", "in.s19", 1, 1)],
    '-b 8 30 maps $C0000-$DFFFF': [warned("checksum", "in.s19", 1, 1)],
    'the default map and block size': [warned("checksum", "in.s19", 2, 1)],
    '-of beyond 32 bits is $FFFFFFFF': ["warning: -of 100000000: more than 32 bits, taken as $FFFFFFFF"],
    '-f above $FF keeps its low 8 bits': ["warning: -f 1FF: more than 8 bits, taken as $FF",
                                          "warning: -es 100: more than 8 bits, taken as $00"],
})

"""ELF executables and Intel HEX files as input: each beside its S-record
twin gives the same output file, CRC line and comparison; the faults of
each format are refused with their reasons."""

import os
import subprocess

from cli_support import (COMPLETE, OLD, UNCHANGED, Case, block, converting, crc32_bzip2, crc_line, elf_file, error,
                         image, intel_line, rec, refused, segment, srec)

LINEAR = ["-m", "1000", "1FFF", "32"]
BANKED = ["-b", "4", "C", "-lfp", "D"]
END = ":00000001FF\r\n"

A = bytes(range(40))                # at $1100
B = bytes(range(100, 120))          # at $11F0: across a block's end
LINEAR_OUT = srec(block(0x1100, 0, A[:32]), block(0x1120, 0, A[32:]), block(0x11E0, 16, B[:16]),
                  block(0x1200, 0, B[16:]))
LINEAR_CRC = crc_line(crc32_bzip2(image(0x1000, 0xFF, [(0x100, A), (0x1F0, B)])))


def s_records(*records):
    return "".join(r + "\r\n" for r in records) + "S9030000FC\r\n"


def chunks(address, data, size=16):
    return [(address + i, data[i:i + size]) for i in range(0, len(data), size)]


LINEAR_S19 = s_records(*(rec(1, a, d) for a, d in chunks(0x1100, A) + chunks(0x11F0, B)))
LINEAR_HEX = intel_line(4, 0, b"\0\0") + "".join(intel_line(0, a, d) for a, d in chunks(0x1100, A) + chunks(0x11F0, B)) + END
# A RAM segment without file bytes and a note header are passed over.
LINEAR_ELF = elf_file([segment(0x1100, A), segment(0x2000, memsz=0x100), segment(0, b"note", kind=4),
                       segment(0x11F0, B)])

P = bytes(range(16))           # page $0C at $8000
Q = bytes(range(50, 74))       # processor address $C000: the last page
R = bytes(range(200, 208))     # processor address $4000: page $0D (-lfp D)
BANKED_S19 = s_records(rec(2, 0x0C8000, P), rec(1, 0xC000, Q[:16]), rec(1, 0xC010, Q[16:]), rec(1, 0x4000, R))
BANKED_HEX = (intel_line(4, 0, b"\0\x0C") + intel_line(0, 0x8000, P) + intel_line(4, 0, b"\0\0") +
              intel_line(0, 0xC000, Q[:16]) + intel_line(0, 0xC010, Q[16:]) + intel_line(0, 0x4000, R) + END)
BANKED_ELF = elf_file([segment(0x0C8000, P), segment(0xC000, Q), segment(0x4000, R)], big=True)
BANKED_OUT = srec(block(0x30000, 0, P), block(0x34000, 0, R), block(0x3C000, 0, Q))
BANKED_CRC = crc_line(crc32_bzip2(image(0x10000, 0xFF, [(0, P), (0x4000, R), (0xC000, Q)])))

TWINS = {"s19": (LINEAR_S19, BANKED_S19), "hex": (LINEAR_HEX, BANKED_HEX), "elf": (LINEAR_ELF, BANKED_ELF)}


def twin_cases():
    cases = []
    for kind, (linear, banked) in TWINS.items():
        name = "in." + kind
        cases += [
            Case(f"{kind}: the linear conversion", LINEAR + [name], converting(name) + COMPLETE, 0, {name: linear},
                 expect={"Out.S19": LINEAR_OUT}),
            Case(f"{kind}: the banked conversion", BANKED + [name], converting(name) + COMPLETE, 0, {name: banked},
                 expect={"Out.S19": BANKED_OUT}),
            Case(f"{kind}: the linear CRC", LINEAR + ["-crc", name], LINEAR_CRC, 0, {name: linear}),
            Case(f"{kind}: the banked CRC", BANKED + ["-crc", name], BANKED_CRC, 0, {name: banked}),
            Case(f"{kind}: an -add file", LINEAR + ["-add", "more." + kind, "first.s19"],
                 converting("first.s19") + COMPLETE, 0,
                 {"first.s19": s_records(rec(1, 0x1000, b"\x11")), "more." + kind: linear},
                 expect={"Out.S19": srec(block(0x1000, 0, b"\x11"), *LINEAR_OUT.decode().split("\r\n")[:4])}),
            Case(f"{kind}: -cl against its S-record twin", LINEAR + ["-cl", name, "twin.s19"], error(29), 29,
                 {name: linear, "twin.s19": LINEAR_S19}),
            Case(f"{kind}: -cb against its S-record twin", BANKED + ["-cb", name, "twin.s19"], error(29), 29,
                 {name: banked, "twin.s19": BANKED_S19}),
        ]
    return cases


def ihex_read_back(words, text):
    """-ihex writes the image; read back as input with the same map it
    compares equal with the file it was written from (29)."""

    def drive(command, work):
        with open(os.path.join(work, "in.s19"), "w", newline="") as f:
            f.write(text)
        first = subprocess.run(command + words + ["-q", "-ihex", "-o", "out.hex", "in.s19"], cwd=work,
                               capture_output=True)
        second = subprocess.run(command + LINEAR + ["-q", "-cl", "out.hex", "in.s19"], cwd=work, capture_output=True)
        problems = [] if first.returncode == 0 else [f"-ihex gave {first.returncode}"]
        if second.returncode != 29:
            problems.append(f"the -ihex file read back gave {second.returncode}, not 29: {second.stdout!r}")
        os.remove(os.path.join(work, "out.hex"))
        os.remove(os.path.join(work, "in.s19"))
        return problems

    return drive


def hex_file(*lines):
    return "".join(lines) + END


def elf_refused(name, data, code, facts, words=LINEAR):
    return Case(name, words + ["in.elf"], converting("in.elf") + error(code), code, {"in.elf": data, "Out.S19": OLD},
                expect={"Out.S19": UNCHANGED}, told=facts)


def hex_refused(name, text, code, printed="", facts=(), words=LINEAR):
    return Case(name, words + ["in.hex"], converting("in.hex") + printed + error(code), code,
                {"in.hex": text, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, told=list(facts))


def hex_ok(name, text, out, words=LINEAR, facts=()):
    return Case(name, words + ["in.hex"], converting("in.hex") + COMPLETE, 0, {"in.hex": text},
                expect={"Out.S19": out}, told=list(facts))


def elf_ok(name, data, out, words=LINEAR, facts=()):
    return Case(name, words + ["in.elf"], converting("in.elf") + COMPLETE, 0, {"in.elf": data},
                expect={"Out.S19": out}, told=list(facts))


GOOD_SEG = segment(0x1000, b"\x01\x02")
ONE = elf_file([GOOD_SEG])

ELF_CASES = [
    elf_ok("64-bit little-endian", elf_file([segment(0x1000, b"\x01\x02")], wide=True), srec(block(0x1000, 0, b"\x01\x02"))),
    elf_ok("every physical address 0: the virtual ones",
           elf_file([segment(0, b"\x01", vaddr=0x1000), segment(0, b"\x02", vaddr=0x1001)]),
           srec(block(0x1000, 0, b"\x01\x02"))),
    elf_ok("one physical address not 0: the physical ones",
           elf_file([segment(0x1000, b"\x01", vaddr=0x5000), segment(0, b"\x02", vaddr=0x1001), segment(0x1FFF, b"")]),
           srec(block(0, 0, b"\x02"), block(0x1000, 0, b"\x01")), words=["-m", "0", "1FFF", "32"]),
    elf_ok("a later segment overwrites an earlier one, with the warning",
           elf_file([segment(0x1000, b"\x01\x02\x03"), segment(0x1001, b"\x09")]), srec(block(0x1000, 0, b"\x01\x09\x03")),
           facts=["in.elf: segment 1: overwrites $1001 written by segment 0 with a different value (1 byte)"]),
    elf_refused("-strict refuses the overwrite", elf_file([segment(0x1000, b"\x01\x02"), segment(0x1001, b"\x09")]), 41,
                ["in.elf: segment 1: overwrites $1001 written by segment 0 with a different value"],
                words=LINEAR + ["-strict"]),
    elf_ok("-strict: no termination record needed", ONE, srec(block(0x1000, 0, b"\x01\x02")), words=LINEAR + ["-strict"]),
    elf_refused("a segment outside the map gives 9", elf_file([segment(0x2000, b"\x01")]), 9,
                ["in.elf: segment 0: 1 byte at $2000 (image address $2000) is outside the map $1000-$1FFF"]),
    Case("-crop leaves a segment outside the map out", LINEAR + ["-crop", "in.elf"],
         converting("in.elf") + COMPLETE, 0, {"in.elf": elf_file([GOOD_SEG, segment(0x1FFF, b"\x05\x06")])},
         expect={"Out.S19": srec(block(0x1000, 0, b"\x01\x02"), block(0x1FE0, 31, b"\x05"))},
         told=["in.elf: 1 byte of 1 record outside the map left out (first at segment 1)"]),
    elf_refused("a segment at $1000000 in banked input gives 23", elf_file([segment(0x1000000, b"\x01")]), 23,
                ["in.elf: segment 0: address $1000000 is past $FFFFFF"], words=BANKED),
    elf_refused("-crop does not leave it out", elf_file([segment(0x1000000, b"\x01")]), 23,
                ["in.elf: segment 0: address $1000000 is past $FFFFFF"], words=BANKED + ["-crop"]),
    elf_refused("a page outside the map gives 23", elf_file([segment(0x0B8000, b"\x01")]), 23,
                ["in.elf: segment 0: page $0B is outside the map's pages $0C-$0F"], words=BANKED),
    elf_refused("processor bytes past $FFFF give 23", elf_file([segment(0xFFFF, b"\x01\x02")]), 23,
                ["in.elf: segment 0: processor address $10000 is past $FFFF"], words=BANKED),
    elf_ok("a segment across $8000 is cut there as an S1 record",
           elf_file([segment(0x7FF8, bytes(range(16)))]),
           srec(block(0x37FE0, 24, bytes(range(8))), block(0x38000, 0, bytes(range(8, 16)))),
           words=BANKED + ["-win", "8000", "BFFF", "E"]),
    elf_ok("a segment across $4000 is cut there too",
           elf_file([segment(0x3FF8, bytes(range(16)))]),
           srec(block(0x34000, 0, bytes(range(8, 16))), block(0x3BFE0, 24, bytes(range(8)))),
           words=BANKED + ["-win", "0", "3FFF", "E"]),
    Case("a file that begins $7F E L but not F is no ELF file", LINEAR + ["in.s19"], converting("in.s19") + COMPLETE, 0,
         {"in.s19": b"\x7fELX\r\n" + s_records(rec(1, 0x1000, b"\x01")).encode()},
         expect={"Out.S19": srec(block(0x1000, 0, b"\x01"))}, told=["in.s19:1: not an S-record or malformed (1 token)"]),
    elf_ok("the map's own page at $4000 is warned of by segment", elf_file([segment(0xC000, b"\x01"), segment(0x4000, R)]),
           srec(block(0x38000, 0, R), block(0x3C000, 0, b"\x01")), words=["-b", "4", "C"],
           facts=["in.elf: segment 1: 8 bytes at $4000-$7FFF placed on page $0E, the map's second-last page"]),
    elf_refused("two names of one byte with two values give 41",
                elf_file([segment(0x4000, b"\x01"), segment(0x0D8000, b"\x02")]), 41,
                ["in.elf: segment 1: writes $34000 as ", " with another value than segment 0 as $4000"], words=BANKED),
    elf_refused("a file header cut short gives 56", ONE[:40], 56, ["in.elf: the file header of 52 bytes does not fit"]),
    elf_refused("an identification cut short gives 56", ONE[:10], 56, ["in.elf: the identification of 16 bytes"]),
    elf_refused("an unknown class gives 56", ONE[:4] + b"\x03" + ONE[5:], 56, ["in.elf: unknown class $3"]),
    elf_refused("an unknown byte order gives 56", ONE[:5] + b"\x00" + ONE[6:], 56, ["in.elf: unknown byte order $0"]),
    elf_refused("e_phnum $FFFF gives 56", elf_file([GOOD_SEG], phnum=0xFFFF), 56, ["e_phnum is $FFFF"]),
    elf_refused("small program headers give 56", elf_file([GOOD_SEG], phentsize=16), 56,
                ["program headers of 16 bytes (e_phentsize) are smaller than the 32 of the class"]),
    elf_refused("a table past the end gives 56", elf_file([GOOD_SEG], phnum=40), 56,
                ["the program-header table of 1280 bytes at $34 does not fit the file"]),
    elf_refused("a segment outside the file gives 56", elf_file([segment(0x1000, b"\x01", offset=0x100000)]), 56,
                ["in.elf: segment 0: its 1 bytes at file offset $100000 lie outside the file"]),
    elf_refused("p_filesz above p_memsz gives 56", elf_file([segment(0x1000, b"\x01\x02", memsz=1)]), 56,
                ["in.elf: segment 0: p_filesz $2 is greater than p_memsz $1"]),
    elf_refused("bytes past $FFFFFFFF give 56", elf_file([segment(0xFFFFFFFF, b"\x01\x02")]), 56,
                ["in.elf: segment 0: its bytes from $FFFFFFFF run past $FFFFFFFF"]),
    elf_refused("a 64-bit address gives 56", elf_file([segment(0x100001000, b"\x01")], wide=True), 56,
                ["run past $FFFFFFFF"]),
    elf_refused("no segment with bytes gives 40", elf_file([segment(0x1000, memsz=16)]), 40,
                ["in.elf: no loadable segment (PT_LOAD) has bytes in the file"]),
]

HEX_CASES = [
    hex_ok("02: the base is the value times 16", hex_file(intel_line(2, 0, b"\x01\x00"), intel_line(0, 0x0010, b"\x01")),
           srec(block(0x1000, 16, b"\x01"))),
    hex_ok("02: offsets past $FFFF wrap to the base",
           hex_file(intel_line(2, 0, b"\x01\x00"), intel_line(0, 0xFFFE, b"\x01\x02\x03\x04")),
           srec(block(0x1000, 0, b"\x03\x04"), block(0x10FE0, 30, b"\x01\x02")), words=["-m", "1000", "10FFF", "32"]),
    hex_ok("04: the upper address, and offsets that run on past $FFFF",
           hex_file(intel_line(4, 0, b"\x00\x01"), intel_line(0, 0xFFFE, b"\x01\x02\x03\x04")),
           srec(block(0x1FFE0, 30, b"\x01\x02"), block(0x20000, 0, b"\x03\x04")), words=["-m", "10000", "2FFFF", "32"]),
    hex_ok("the base is 0 before any 02 or 04", hex_file(intel_line(0, 0x1000, b"\x07")), srec(block(0x1000, 0, b"\x07"))),
    hex_ok("03 and 05 are skipped", hex_file(intel_line(3, 0, b"\0\0\0\0"), intel_line(5, 0, b"\0\0\x10\0"),
                                              intel_line(0, 0x1000, b"\x07")), srec(block(0x1000, 0, b"\x07"))),
    hex_ok("another type is warned of and skipped", hex_file(intel_line(6, 0, b"\x01"), intel_line(0, 0x1000, b"\x07")),
           srec(block(0x1000, 0, b"\x07")), facts=["in.hex:1: not an Intel HEX record or malformed (1 token)"]),
    hex_ok("a wrong checksum is warned of", ":0110000007E0\r\n" + END, srec(block(0x1000, 0, b"\x07")),
           facts=["in.hex:1: checksum $E0 should be $E8 (1 record with wrong checksums)"]),
    hex_ok("a record longer than LL: the rest is not read", ":0110000007E8FFFF\r\n" + END, srec(block(0x1000, 0, b"\x07")),
           facts=["in.hex:1: not an Intel HEX record or malformed (1 token)"]),
    hex_ok("data after the end record is loaded and warned of", intel_line(0, 0x1000, b"\x07") + END +
           intel_line(0, 0x1001, b"\x08"), srec(block(0x1000, 0, b"\x07\x08")),
           facts=["in.hex:3: 1 data record after the end-of-file record of line 2"]),
    hex_ok("S-records in an Intel HEX file are no records",
           hex_file(intel_line(0, 0x1000, b"\x07"), "S1041000088F\r\n"), srec(block(0x1000, 0, b"\x07")),
           facts=["in.hex:2: not an Intel HEX record or malformed (1 token)"]),
    hex_ok("a byte-order mark before the first record", "\ufeff" + hex_file(intel_line(0, 0x1000, b"\x07")),
           srec(block(0x1000, 0, b"\x07"))),
    hex_refused("LL asks for more than the record holds: 30", ":041000000102\r\n" + END, 30, ":041000000102\n",
                ["in.hex:1: byte count $04 asks for 4 data bytes, the record holds 2"]),
    hex_refused("a record shorter than its head: 30", ":0410\r\n" + END, 30, ":0410\n",
                ["in.hex:1: record of 5 characters has no byte count, address and type"]),
    hex_refused("a data record outside the map: 9", hex_file(intel_line(0, 0x2000, b"\x07")), 9, ":0120000007D8\n",
                ["in.hex:1: record of 1 byte at $2000 (image address $2000) is outside the map $1000-$1FFF"]),
    hex_refused("banked: an address from $1000000 gives 23",
                hex_file(intel_line(4, 0, b"\x01\x00"), intel_line(0, 0, b"\x07")), 23, ":0100000007F8\n",
                ["in.hex:2: address $1000000 is past $FFFFFF"], words=BANKED),
    hex_ok("banked: an 02 base that wraps puts each run on its page",
           hex_file(intel_line(2, 0, b"\0\0"), intel_line(0, 0xFFFE, b"\x01\x02\x03\x04")),
           srec(block(0x38000, 0, b"\x03\x04"), block(0x3FFE0, 30, b"\x01\x02")),
           words=BANKED + ["-win", "0", "3FFF", "E"]),
    hex_refused("banked: the wrapped run on no page gives 23",
                hex_file(intel_line(2, 0, b"\0\0"), intel_line(0, 0xFFFE, b"\x01\x02\x03\x04")), 23,
                ":04FFFE0001020304F5\n", ["in.hex:2: processor address $0 is below $4000"], words=BANKED),
    hex_refused("-strict: a record over another with another value gives 41",
                hex_file(intel_line(0, 0x1000, b"\x01\x02"), intel_line(0, 0x1001, b"\x03")), 41,
                intel_line(0, 0x1001, b"\x03").strip() + "\n",
                ["in.hex:2: overwrites $1001 written by line 1 with a different value"], words=LINEAR + ["-strict"]),
    hex_ok("an Intel HEX record over another with another value is warned of",
           hex_file(intel_line(0, 0x1000, b"\x01\x02"), intel_line(0, 0x1001, b"\x03")), srec(block(0x1000, 0, b"\x01\x03")),
           facts=["in.hex:2: overwrites $1001 written by line 1 with a different value (1 byte)"]),
    hex_ok("the map's own page at $4000 is warned of by line", hex_file(intel_line(0, 0x4000, R)),
           srec(block(0x38000, 0, R)), words=["-b", "4", "C"],
           facts=["in.hex:1: 8 bytes at $4000-$7FFF placed on page $0E, the map's second-last page"]),
    hex_refused("-strict: a wrong checksum gives 37", ":0110000007E0\r\n" + END, 37, ":0110000007E0\n",
                ["in.hex:1: checksum $E0 should be $E8"], words=LINEAR + ["-strict"]),
    hex_refused("-strict: LL other than the data gives 36", ":0110000007E8FF\r\n" + END, 36, ":0110000007E8FF\n",
                ["in.hex:1: not an Intel HEX record or malformed (15 characters)"], words=LINEAR + ["-strict"]),
    hex_refused("-strict: an unknown type gives 36", hex_file(intel_line(6, 0, b"")), 36, ":00000006FA\n",
                ["in.hex:1: not an Intel HEX record"], words=LINEAR + ["-strict"]),
    hex_refused("-strict: 04 with one byte gives 36", hex_file(intel_line(4, 0, b"\x01")), 36, ":0100000401FA\n",
                ["in.hex:1: "], words=LINEAR + ["-strict"]),
    hex_refused("-strict: 01 with data gives 36", intel_line(1, 0, b"\x01"), 36, ":0100000101FD\n", ["in.hex:1: "],
                words=LINEAR + ["-strict"]),
    hex_refused("-strict: no data record gives 38", END, 38, "", ["in.hex: no data records (type 00)"],
                words=LINEAR + ["-strict"]),
    hex_refused("-strict: no end record gives 39", intel_line(0, 0x1000, b"\x07"), 39, "",
                ["in.hex: the last record is no end-of-file record (type 01)"], words=LINEAR + ["-strict"]),
    hex_ok("-strict: a well-formed file", hex_file(intel_line(4, 0, b"\0\0"), intel_line(3, 0, b"\0\0\0\0"),
                                                    intel_line(0, 0x1000, b"\x07")), srec(block(0x1000, 0, b"\x07")),
           words=LINEAR + ["-strict"]),
    hex_refused("no token is a record: 40", ":: :x\r\n", 40, "",
                ["in.hex: no token begins with \":\" and a hex digit: not an Intel HEX file"]),
    hex_refused("a long refused record is echoed up to 521 characters", ":FF10000000" + "00" * 300 + "\r\n", 36,
                (":FF10000000" + "00" * 300)[:521] + "...\n", ["in.hex:1: not an Intel HEX record or malformed (611 characters)"],
                words=LINEAR + ["-strict"]),
    hex_refused("a refused record of 521 characters is echoed whole", ":FF10000000" + "00" * 255 + "\r\n", 37,
                ":FF10000000" + "00" * 255 + "\n", ["in.hex:1: checksum $00 should be $F1"], words=LINEAR + ["-strict"]),
]

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "examples")


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


CASES = twin_cases() + ELF_CASES + HEX_CASES + [
    Case("the example ELF file holds the quick start's application", ["-b", "8", "38", "-q", "-cb", "app_banked.elf",
                                                                     "app_banked.s19"], error(29), 29,
         {"app_banked.elf": example("app_banked.elf"), "app_banked.s19": example("app_banked.s19")}, banner=False),
    Case("-ihex output read back as linear input equals its input", [], driver=ihex_read_back(LINEAR, LINEAR_S19)),
    Case("an ELF file on standard input", LINEAR + ["-crc", "-"], LINEAR_CRC, 0, stdin=LINEAR_ELF, banner=True),
    Case("an Intel HEX file on standard input", LINEAR + ["-crc", "-"], LINEAR_CRC, 0, stdin=LINEAR_HEX.encode()),
]


# Large files: read in pieces (Intel HEX, its base found first) or in parts
# on several threads (an ELF segment), with the image of the token-by-token
# reading of their S-record twin.
BIG = 5 << 20
BIG_MAP = ["-m", "0", f"{BIG - 1:X}", "32"]
CHANGED_AT = 0x300000


def big_image(changed=False):
    data = bytearray(bytes((i * 7 + (i >> 9)) & 0xFF for i in range(4096)) * (BIG // 4096))
    if changed:
        data[CHANGED_AT] ^= 0x5A
    return bytes(data)


def big_s19(changed=False):
    data = big_image(changed)
    return "".join(rec(2 if a >= 0x10000 else 1, a, data[a:a + 32]) + "\r\n" for a in range(0, BIG, 32)) + \
        "S9030000FC\r\n"


def big_hex(segments=False):
    """The image as Intel HEX: an 04 record before every 64 KiB; or (segments)
    in its first MiB an 02 record before every 32 KiB, of a base 32 KiB
    below, so that the offsets lie from $8000 on."""
    data, lines = big_image(), []
    for a in range(0, BIG, 32):
        if segments and a < 0x100000:
            base = max(0, (a & ~0x7FFF) - 0x8000)
            if a & 0x7FFF == 0:
                lines.append(intel_line(2, 0, (base >> 4).to_bytes(2, "big")))
        else:
            base = a & ~0xFFFF
            if a & 0xFFFF == 0:
                lines.append(intel_line(4, 0, (a >> 16).to_bytes(2, "big")))
        lines.append(intel_line(0, a - base, data[a:a + 32]))
    return "".join(lines) + END


def big_elf(overlap=False, first=False):
    """The image as one segment; with overlap a byte changed by a later
    segment, or (first) by an earlier one that the large one overwrites."""
    data = big_image()
    small = [segment(CHANGED_AT, bytes([data[CHANGED_AT] ^ 0x5A]))] if overlap else []
    return elf_file(small + [segment(0, data)] if first else [segment(0, data)] + small)


def threads(count):
    return {"TOVAMAR_THREADS": str(count)}


def compared(name, words, files, count, **more):
    """Two files of one image compared: 29."""
    return Case(name, BIG_MAP + ["-q"] + words, error(29), 29, files, banner=False, env=threads(count), **more)


LARGE_CASES = []
for count in (1, 8):
    LARGE_CASES += [
        compared(f"a large Intel HEX file, {count} thread(s), has its twin's image", ["-cl", "in.hex", "twin.s19"],
                 {"in.hex": big_hex, "twin.s19": big_s19}, count),
        compared(f"a large Intel HEX file of 02 records, {count} thread(s), has its twin's image",
                 ["-cl", "in.hex", "twin.s19"], {"in.hex": lambda: big_hex(segments=True), "twin.s19": big_s19}, count),
        compared(f"a large ELF segment, {count} thread(s), has its twin's image", ["-cl", "in.elf", "twin.s19"],
                 {"in.elf": big_elf, "twin.s19": big_s19}, count),
        compared(f"a later segment over a large one is told, {count} thread(s)", ["-cl", "in.elf", "twin.s19"],
                 {"in.elf": lambda: big_elf(overlap=True), "twin.s19": lambda: big_s19(changed=True)}, count,
                 told=["in.elf: segment 1: overwrites $300000 written by segment 0 with a different value (1 byte)"]),
        compared(f"a large segment over an earlier one is told, {count} thread(s)", ["-cl", "in.elf", "twin.s19"],
                 {"in.elf": lambda: big_elf(overlap=True, first=True), "twin.s19": big_s19}, count,
                 told=["in.elf: segment 1: overwrites $300000 written by segment 0 with a different value (1 byte)"]),
        Case(f"a large ELF segment over an earlier file is refused, {count} thread(s)",
             BIG_MAP + ["-q", "-add", "in.elf", "-crc", "first.s19"], error(41), 41,
             {"in.elf": big_elf, "first.s19": s_records(rec(3, CHANGED_AT, b"\xA5"))}, banner=False, env=threads(count),
             told=["in.elf: segment 0: overwrites $300000 written by first.s19:1 with a different value"]),
    ]
CASES += LARGE_CASES


def independently(case):
    """The image of an ELF fixture as objcopy -O srec converts it, or of an
    Intel HEX fixture as srec_cat -intel reads it, compared with the
    fixture as Tovamar reads it: 29."""
    name = next(n for n in case.files if n.startswith("in.") and n != "in.s19")
    compare = "-cb" if "-b" in case.args else "-cl"

    def drive(command, work):
        fixture = os.path.join(work, name)
        other = os.path.join(work, "independent.s19")
        tool = (["objcopy", "-O", "srec", fixture, other] if name.endswith(".elf") else
                ["srec_cat", fixture, "-intel", "-o", other])
        made = subprocess.run(tool, capture_output=True, text=True)
        if made.returncode != 0:
            return [f"{tool[0]} failed: {made.stderr}"]
        words = [w for w in case.args if w != name]
        result = subprocess.run(command + words + ["-q", compare, "independent.s19", name], cwd=work,
                                capture_output=True)
        os.remove(other)
        return [] if result.returncode == 29 else [f"{' '.join(words)}: {tool[0]}'s image differs: "
                                                    f"{result.returncode} {result.stdout!r}"]

    return Case(f"independent check: {case.name}", [], files=dict(case.files), driver=drive)


# Every fixture that loads, except those the general tools refuse or read
# otherwise by design (a wrong checksum, data after the end, a mark).
NOT_INDEPENDENT = ("another type", "a wrong checksum", "over another", "longer than LL", "S-records in an Intel HEX", "byte-order mark",
                   "data after the end record", "-strict: no termination")
CASES += [independently(c) for c in CASES
          if c.status == 0 and c.driver is None and not c.env and not any(w in c.name for w in NOT_INDEPENDENT)
          and any(n.startswith("in.") and n != "in.s19" for n in c.files)]

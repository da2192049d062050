"""-sum: a CRC or a sum of a range of the image written into the image,
checked against this file's own CRC and sums and, where they compute the
same value, against srec_cat's filters."""

import functools
import os
import re
import subprocess

import cli_support as cs
from cli_support import ABSENT, COMPLETE, OLD, UNCHANGED, Case, converting, error, rec, srec

# The catalogue's parameters: width, polynomial, initial value, reflected
# input, reflected output, final XOR.
CRCS = {
    "CRC-32": (32, 0x04C11DB7, 0xFFFFFFFF, True, True, 0xFFFFFFFF),
    "CRC-32/BZIP2": (32, 0x04C11DB7, 0xFFFFFFFF, False, False, 0xFFFFFFFF),
    "CRC-16/IBM-3740": (16, 0x1021, 0xFFFF, False, False, 0),
    "CRC-16/XMODEM": (16, 0x1021, 0, False, False, 0),
    "CRC-16/SPI-FUJITSU": (16, 0x1021, 0x1D0F, False, False, 0),
    "CRC-16/MODBUS": (16, 0x8005, 0xFFFF, True, True, 0),
    "CRC:16:8005:FFFF:1:1:0": (16, 0x8005, 0xFFFF, True, True, 0),
    "CRC:16:0X8005:0XFFFF:1:1:0X0": (16, 0x8005, 0xFFFF, True, True, 0),
    "CRC-8/SAE-J1850": (8, 0x1D, 0xFF, False, False, 0xFF),
}


def reflect(value, width):
    return int(f"{value:0{width}b}"[::-1], 2)


@functools.lru_cache(maxsize=None)
def crc_table(width, poly):
    """The register after eight steps, most significant bit first, from each byte at its top."""
    top, mask = 1 << (width - 1), (1 << width) - 1
    table = []
    for byte in range(256):
        register = byte << (width - 8)
        for _ in range(8):
            register = ((register << 1) ^ poly) & mask if register & top else (register << 1) & mask
        table.append(register)
    return table


def crc(params, data):
    """The CRC as the catalogue defines it, the input reflected byte by byte."""
    width, poly, init, refin, refout, xorout = params
    table, mask, shift = crc_table(width, poly), (1 << width) - 1, width - 8
    register = init
    for byte in data:
        register = ((register << 8) & mask) ^ table[(register >> shift) ^ (reflect(byte, 8) if refin else byte)]
    return (reflect(register, width) if refout else register) ^ xorout


def value_of(method, data):
    """What -sum places for a method word (upper case, without :LE), and its bytes."""
    if method in CRCS:
        return crc(CRCS[method], data), CRCS[method][0] // 8
    kind, width = re.fullmatch(r"(SUM|NEG|NOT|XOR)(8|16|32)", method).groups()
    width = int(width)
    total = functools.reduce(lambda a, b: a ^ b, data, 0) if kind == "XOR" else sum(data)
    value = {"SUM": total, "NEG": -total, "NOT": ~total, "XOR": total}[kind] & ((1 << width) - 1)
    return value, width // 8


def line(kind, address, data):
    return rec(kind, address, data) + "\r\n"


def records_of(image, base, banked=False, size=32):
    """The output of an image: a record for each block that is not all $FF."""
    out = []
    for offset in range(0, len(image), size):
        data = image[offset:offset + size]
        if data == b"\xff" * len(data):
            continue
        address = base + offset
        if banked:
            out.append(rec(2, (address >> 14) << 16 | ((address & 0x3FFF) + 0x8000), data))
        else:
            out.append(rec(1 if address < 0x10000 else 2 if address < 0x1000000 else 3, address, data))
    return srec(*out)


class Image:
    """The map base-end as the files leave it, fill $FF; -sum values placed in turn."""

    def __init__(self, base, end, placed):
        self.base = base
        self.bytes = bytearray(cs.image(end - base + 1, 0xFF, [(a - base, d) for a, d in placed]))

    def place(self, word, start, end, at):
        """Places the value of one -sum and gives its console line."""
        method = word.upper()
        little = method.endswith(":LE")
        value, width = value_of(method[:-3] if little else method,
                                bytes(self.bytes[start - self.base:end - self.base + 1]))
        self.bytes[at - self.base:at - self.base + width] = value.to_bytes(width, "little" if little else "big")
        return f"{method} of ${start:X}-${end:X} at ${at:X}: 0x{value:0{2 * width}X}\n"


LINEAR = ["-m", "0", "FFFF", "32"]
APP = [(0x1000, bytes(range(64))), (0x8000, b"\x12\x34\x56\x78"), (0xFF00, b"\xA5" * 16)]
APP_TEXT = "".join(line(1, a, d) for a, d in APP)
# The same bytes as a banked file of pages $0C-$0F: $1000 is page $0C's, $8000 the window's of page $0E.
BANKED = ["-b", "4", "C", "-lfp", "D"]
BANKED_APP = [(0x31000, bytes(range(64))), (0x38000, b"\x12\x34\x56\x78"), (0x3FF00, b"\xA5" * 16)]
BANKED_TEXT = line(2, 0x0C9000, bytes(range(64))) + line(2, 0x0E8000, b"\x12\x34\x56\x78") + \
    line(1, 0xFF00, b"\xA5" * 16)


def sum_words(sums):
    return sum((["-sum", word, start, end, at] for word, start, end, at in sums), [])


def hex_words(sums):
    return [(word, f"{start:X}", f"{end:X}", f"{at:X}") for word, start, end, at in sums]


def value_width(word):
    method = word.upper()
    return value_of(method[:-3] if method.endswith(":LE") else method, b"")[1]


def waits_for(a, b):
    """Whether a's range holds a byte of b's value."""
    return a[1] <= b[3] + value_width(b[0]) - 1 and b[3] <= a[2]


def dependency_order(sums):
    """Each time the first sum whose range holds no value still to be worked out."""
    order, left = [], list(sums)
    while left:
        ready = next(s for s in left if not any(waits_for(s, o) for o in left if o is not s))
        order.append(ready)
        left.remove(ready)
    return order


def values_hold(sums, banked=False):
    """A check that reads the output and recomputes every stored value from
    the bytes it ends up with: the value over the final range, whatever the
    order of the options."""

    def check(work):
        with open(os.path.join(work, "Out.S19"), "rb") as f:
            got = {}
            for _, address, data in cs.parse_records(f.read()):
                if banked:
                    address = (address >> 16) * 0x4000 + (address & 0xFFFF) - 0x8000
                got.update((address + i, byte) for i, byte in enumerate(data))
        problems = []
        for word, start, end, at in sums:
            method = word.upper()
            little = method.endswith(":LE")
            value, width = value_of(method[:-3] if little else method, bytes(got.get(a, 0xFF) for a in range(start, end + 1)))
            want = value.to_bytes(width, "little" if little else "big")
            stored = bytes(got.get(at + i, 0xFF) for i in range(width))
            if stored != want:
                problems.append(f"{word} ${start:X}-${end:X} at ${at:X}: stored {stored.hex()}, "
                                f"the final bytes give {want.hex()}")
        return problems

    return check


def summed(name, words, sums, base=0, end=0xFFFF, placed=APP, text=APP_TEXT, banked_out=False, typed=None, **more):
    """A conversion with -sum options (word, start, end, at): its console
    lines and its output worked out here, the values in dependency order,
    and every stored value checked against the output's final bytes.
    typed: the address words as given."""
    image = Image(base, end, placed)
    console = "".join(image.place(*one) for one in dependency_order(sums))
    more.setdefault("check", values_hold(sums, banked_out))
    return Case(name, words + sum_words(typed or hex_words(sums)) + ["in.s19"], converting("in.s19") + console + COMPLETE,
                0, {"in.s19": text}, expect={"Out.S19": records_of(bytes(image.bytes), base, banked_out)}, **more)


def srec_cat_agrees(at, width, filter_words):
    """A check that the value at at equals what srec_cat's filter inserts for
    the bytes before it, holes filled with $FF."""

    def check(work):
        with open(os.path.join(work, "Out.S19"), "rb") as f:
            got = {}
            for _, address, data in cs.parse_records(f.read()):
                got.update((address + i, byte) for i, byte in enumerate(data))
        mine = bytes(got.get(at + i, 0xFF) for i in range(width))
        made = subprocess.run(["srec_cat", os.path.join(work, "in.s19"), "-fill", "0xFF", "0", str(at), "-crop", "0",
                               str(at)] + [filter_words[0], str(at)] + filter_words[1:] + ["-o", "-", "-binary"],
                              capture_output=True, check=True).stdout
        theirs = made[at:at + width]
        return [] if mine == theirs else [f"{' '.join(filter_words)}: {mine.hex()}, srec_cat {theirs.hex()}"]

    return check


def refused_sum(name, words, code, told, text=APP_TEXT, printed=""):
    return Case(name, LINEAR + words + ["in.s19"], converting("in.s19") + printed + error(code), code,
                {"in.s19": text, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, told=told)


def refused_word(name, words, code, told):
    return Case(name, ["in.s19"] + LINEAR + words, error(code), code, {"in.s19": APP_TEXT},
                expect={"Out.S19": ABSENT}, told=told)


WHOLE = [("CRC-32", 0, 0xFFFB, 0xFFFC)]

CASES = [
    # Each family, placed by a conversion.
    summed("CRC-32 over the flash, stored at its end", LINEAR, WHOLE),
    summed("CRC-16/IBM-3740 of one 16 KB page", LINEAR, [("crc-16/ibm-3740", 0x8000, 0xBFFD, 0xBFFE)]),
    summed("CRC-8/SAE-J1850", LINEAR, [("CRC-8/SAE-J1850", 0x1000, 0x103F, 0x1040)]),
    summed("SUM16, NEG8, NOT32 and XOR8", LINEAR,
           [("SUM16", 0x1000, 0x10FF, 0xF000), ("NEG8", 0x1000, 0x10FF, 0xF002), ("NOT32", 0, 0xEFFF, 0xF004),
            ("XOR8", 0x1000, 0x103F, 0xF008)]),
    summed(":LE writes the least significant byte first", LINEAR, [("CRC-16/MODBUS:LE", 0, 0x7FFF, 0xFFFE)]),
    summed("the written-out form of MODBUS", LINEAR, [("CRC:16:8005:FFFF:1:1:0", 0, 0x7FFF, 0xFFFE)]),
    summed("the written-out form takes 0x before its numbers", LINEAR, [("CRC:16:0x8005:0XFFFF:1:1:0x0", 0, 0x7FFF, 0xFFFE)]),
    summed("a later range covers an earlier value", LINEAR,
           [("SUM8", 0x1000, 0x103F, 0xFFF0), ("CRC-32/BZIP2", 0, 0xFFFB, 0xFFFC)]),
    summed("an earlier range covers a later value: the later one is worked out first", LINEAR,
           [("CRC-32", 0, 0xFFFB, 0xFFFC), ("SUM8", 0x1000, 0x103F, 0x2000)]),
    summed("a CRC-16 whose range holds an XOR8 placed after it", LINEAR,
           [("CRC-16/MODBUS", 0, 0xFFFD, 0xFFFE), ("XOR8", 0x100, 0x1FF, 0)]),
    summed("the same two options the other way round", LINEAR,
           [("XOR8", 0x100, 0x1FF, 0), ("CRC-16/MODBUS", 0, 0xFFFD, 0xFFFE)]),
    summed("a chain of three, given last to first", LINEAR,
           [("CRC-32", 0, 0xFFFB, 0xFFFC), ("CRC-16/XMODEM", 0x1000, 0x1FFF, 0x3000), ("SUM8", 0x1000, 0x10FF, 0x1800)]),
    summed("a placeholder of $00 and $FF is overwritten", LINEAR, [("CRC-16/XMODEM", 0, 0xFFFD, 0xFFFE)],
           placed=APP + [(0xFFFE, b"\x00\xFF")], text=APP_TEXT + line(1, 0xFFFE, b"\x00\xFF")),
    summed("PP:AAAA names a page and a window address", BANKED, [("CRC-16/IBM-3740", 0x38000, 0x3BFFD, 0x3BFFE)],
           base=0x30000, end=0x3FFFF, placed=BANKED_APP, text=BANKED_TEXT,
           typed=[("CRC-16/IBM-3740", "0E:8000", "0e:bffd", "E:BFFE")]),
    summed("-ob writes the value in its page's record", BANKED + ["-ob"], [("CRC-32", 0x30000, 0x3FFFB, 0x3FFFC)],
           base=0x30000, end=0x3FFFF, placed=BANKED_APP, text=BANKED_TEXT, banked_out=True),
    Case("-add files are in the range", LINEAR + ["-add", "b.s19", "-sum", "SUM32", "0", "FFFB", "FFFC", "in.s19"],
         converting("in.s19") + "SUM32 of $0-$FFFB at $FFFC: 0x%08X\n" % value_of("SUM32", bytes(
             Image(0, 0xFFFF, APP + [(0x4000, b"\x40\x41")]).bytes[:0xFFFC]))[0] + COMPLETE, 0,
         {"in.s19": APP_TEXT, "b.s19": line(1, 0x4000, b"\x40\x41")}),

    # The values srec_cat inserts for the same bytes.
    summed("CRC-32 as srec_cat -crc32-b-e", LINEAR, [("CRC-32", 0, 0x7FFF, 0x8000)], placed=APP[:1],
           text=line(1, 0x1000, bytes(range(64))), check=srec_cat_agrees(0x8000, 4, ["-crc32-b-e"])),
    summed("CRC-16/XMODEM as srec_cat -crc16-b-e -xmodem", LINEAR, [("CRC-16/XMODEM", 0, 0x7FFF, 0x8000)],
           placed=APP[:1], text=line(1, 0x1000, bytes(range(64))),
           check=srec_cat_agrees(0x8000, 2, ["-crc16-b-e", "-xmodem"])),
    summed("CRC-16/SPI-FUJITSU as srec_cat's default -crc16-b-e", LINEAR, [("CRC-16/SPI-FUJITSU", 0, 0x7FFF, 0x8000)],
           placed=APP[:1], text=line(1, 0x1000, bytes(range(64))), check=srec_cat_agrees(0x8000, 2, ["-crc16-b-e"])),
    summed("NEG16 as srec_cat -checksum-negative-b-e", LINEAR, [("NEG16", 0, 0x7FFF, 0x8000)], placed=APP[:1],
           text=line(1, 0x1000, bytes(range(64))), check=srec_cat_agrees(0x8000, 2, ["-checksum-negative-b-e", "2", "1"])),

    # The console line, -q, -crc and -rf.
    Case("-q prints no line", ["-q"] + LINEAR + sum_words(hex_words(WHOLE)) + ["in.s19"], "", 0, {"in.s19": APP_TEXT},
         banner=False),
    Case("the CRC line covers the placed value", ["-crc"] + LINEAR + sum_words(hex_words(WHOLE)) + ["in.s19"],
         (lambda image: image.place(*WHOLE[0]) + cs.crc_line(cs.crc32_bzip2(bytes(image.bytes))))(
             Image(0, 0xFFFF, APP)), 0, {"in.s19": APP_TEXT}),
    Case("-rf places the value over the random bytes", ["-q", "-rf"] + LINEAR + sum_words(hex_words(WHOLE)),
         "", 0, banner=False, check=lambda work: random_value_checks(work)),
    Case("-oo moves the records, not the -sum addresses", ["-m", "0", "FFFF", "32", "-oo", "100000"] +
         sum_words(hex_words(WHOLE)) + ["in.s19"],
         converting("in.s19") + Image(0, 0xFFFF, APP).place(*WHOLE[0]) + COMPLETE, 0, {"in.s19": APP_TEXT},
         check=lambda work: moved_value_checks(work)),

    # Refusals.
    refused_word("an unknown method lists the methods", ["-sum", "CRC-64", "0", "FFFB", "FFFC"], 48,
                 ["-sum CRC-64: no such method; methods: CRC-32/ISO-HDLC, CRC-32/BZIP2, CRC-32/MPEG-2, CRC-32/CKSUM, "
                  "CRC-32/JAMCRC, CRC-32/ISCSI, CRC-16/IBM-3740, CRC-16/XMODEM, CRC-16/SPI-FUJITSU, CRC-16/KERMIT, "
                  "CRC-16/IBM-SDLC, CRC-16/ARC, CRC-16/MODBUS, CRC-16/CMS, CRC-16/UMTS, CRC-16/USB, CRC-16/GENIBUS, "
                  "CRC-16/MCRF4XX, CRC-8/SMBUS, CRC-8/AUTOSAR, CRC-8/SAE-J1850, CRC-8/CDMA2000, SUM8, SUM16, SUM32, "
                  "NEG8, NEG16, NEG32, NOT8, NOT16, NOT32, XOR8, CRC:<width>:<poly>:<init>:<refin>:<refout>:<xorout>"]),
    refused_word("CRC32 names two CRCs", ["-sum", "CRC32", "0", "FFFB", "FFFC"], 48,
                 ["-sum CRC32: two CRCs go by that name here: CRC-32 (CRC-32/ISO-HDLC, as zip) and CRC-32/BZIP2 (the "
                  "-crc line's); name one"]),
    refused_word("crc32:LE names two CRCs as typed", ["-sum", "crc32:LE", "0", "FFFB", "FFFC"], 48,
                 ["-sum crc32:LE: two CRCs go by that name here"]),
    refused_word("a malformed CRC: word keeps its reason", ["-sum", "CRC:16:8005:FFFF:2:1:0", "0", "FFFB", "FFFC"], 48,
                 ["-sum CRC:16:8005:FFFF:2:1:0: Bad Method"]),
    refused_word("a CRC of polynomial 0", ["-sum", "crc:16:0:FFFF:1:1:0", "0", "FFFB", "FFFC"], 48,
                 ["-sum crc:16:0:FFFF:1:1:0: the polynomial must not be 0"]),
    refused_word("no method", ["-sum"], 48, ["-sum: a word is missing after it"]),
    refused_word("a bad address", ["-sum", "CRC-32", "0", "FFFG", "FFFC"], 49, ["-sum CRC-32 0 FFFG: Bad Address"]),
    refused_word("an empty address", ["-sum", "CRC-32", "", "FFFB", "FFFC"], 49, ["Bad Address"]),
    refused_word("a window address outside the window", ["-sum", "CRC-32", "0", "FFFB", "3C:C000"], 49,
                 ["3C:C000 is no page and window address"]),
    refused_word("the start above the end", ["-sum", "CRC-32", "FFFB", "0", "FFFC"], 49,
                 ["the end address must not be below the start address"]),
    refused_word("an address missing", ["-sum", "CRC-32", "0", "FFFB"], 49, ["a word is missing"]),
    refused_sum("a range outside the map", ["-sum", "CRC-32", "0", "1FFFF", "FFF0"], 50,
                ["-sum CRC-32 $0-$1FFFF at $FFF0: the range and the 4 bytes of the value must lie in the map $0-$FFFF"]),
    refused_sum("a value running past the map's end", ["-sum", "CRC-32", "0", "FFF0", "FFFE"], 50, ["$FFFE"]),
    refused_sum("a value in its own range", ["-sum", "CRC-32", "0", "FFFF", "FFFC"], 51,
                ["the value would lie in its own range"]),
    refused_sum("a value whose later bytes lie in its own range", ["-sum", "CRC-32", "10", "FFFB", "E"], 51,
                ["-sum CRC-32 $10-$FFFB at $E: the value would lie in its own range"]),
    refused_sum("a value on another value", ["-sum", "SUM8", "0", "FF", "FFFC", "-sum", "CRC-32", "0", "FFFB", "FFFC"],
                51, ["-sum CRC-32 $0-$FFFB at $FFFC: the value would lie on the value of -sum SUM8 $0-$FF at $FFFC"]),
    refused_sum("two ranges that hold each other's values",
                ["-sum", "SUM8", "0", "FF", "1000", "-sum", "XOR8", "800", "10FF", "FE", "-sum", "CRC-32", "0", "FFFB", "FFFC"],
                51, ["-sum SUM8 $0-$FF at $1000: its range covers the value of -sum XOR8 $800-$10FF at $FE, and the values "
                     "depend on each other in a circle"]),
    refused_sum("a circle of three, named at its first member",
                ["-sum", "SUM8", "2000", "20FF", "10", "-sum", "SUM8", "0", "FF", "1000", "-sum", "XOR8", "1000", "10FF",
                 "2000"],
                51, ["-sum SUM8 $2000-$20FF at $10: its range covers the value of -sum XOR8 $1000-$10FF at $2000, and the "
                     "values depend on each other in a circle"]),
    refused_sum("a record writes the value's place", ["-sum", "CRC-32", "0", "FFFB", "FFFC"], 52,
                ["in.s19:4: writes $12 at $FFFC, where -sum CRC-32 $0-$FFFB at $FFFC places its value"],
                text=APP_TEXT + line(1, 0xFFFC, b"\x12")),
]


def value_at(work, at, width, offset=0):
    with open(os.path.join(work, "Out.S19"), "rb") as f:
        got = {}
        for _, address, data in cs.parse_records(f.read()):
            got.update((address - offset + i, byte) for i, byte in enumerate(data))
    return got, bytes(got.get(at + i, 0xFF) for i in range(width))


def random_value_checks(work):
    got, value = value_at(work, 0xFFFC, 4)
    image = bytes(got.get(a, 0xFF) for a in range(0xFFFC))
    want = value_of("CRC-32", image)[0].to_bytes(4, "big")
    return [] if value == want else [f"the value is {value.hex()}, the random bytes give {want.hex()}"]


def moved_value_checks(work):
    image = Image(0, 0xFFFF, APP)
    image.place(*WHOLE[0])
    got, value = value_at(work, 0xFFFC, 4, offset=0x100000)
    want = bytes(image.bytes[0xFFFC:])
    return [] if value == want else [f"the value at $10FFFC is {value.hex()}, expected {want.hex()}"]

"""Large inputs, which are read in pieces on several threads: the same image
and output as a file read token by token, where records overwrite each other
across the whole file, and the first refusal in file order is the one shown."""

import random

from cli_support import warned, warns, COMPLETE, Case, block, converting, crc32_bzip2, crc_line, error, rec, refused, srec

MAP = ["-m", "0", "FFF", "32"]
ROUNDS = 700  # each writes the whole map again: about 9 MB of text


def round_data(n):
    return bytes((n * 7 + i * 13) & 0xFF for i in range(0x1000))


def overwritten():
    """The whole map written again and again, in records of 32 bytes."""
    lines = []
    for n in range(ROUNDS):
        data = round_data(n)
        lines += [rec(1, a, data[a:a + 32]) for a in range(0, 0x1000, 32)]
    return ("\r\n".join(lines) + "\r\nS9030000FC\r\n").encode()


LAST = round_data(ROUNDS - 1)
LAST_OUT = srec(*(block(a, 0, LAST[a:a + 32]) for a in range(0, 0x1000, 32)))


def with_refusals():
    """Two records outside the map, one a third into the file, one later."""
    text = overwritten().split(b"\r\n")
    third = len(text) // 3
    text[third] = rec(1, 0x2000, b"\x01").encode()
    text[2 * third] = rec(1, 0x3000, b"\x02").encode()
    return b"\r\n".join(text)


def with_bad_checksum():
    text = overwritten().split(b"\r\n")
    text[len(text) // 2] = b"S1051000AABB86"
    return b"\r\n".join(text)


CASES = [
    Case("a large file of records over each other: the last ones win", MAP + ["in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": overwritten}, expect={"Out.S19": LAST_OUT}),
    Case("the CRC of the same large file", ["-crc"] + MAP + ["in.s19"], crc_line(crc32_bzip2(LAST)), 0,
         {"in.s19": overwritten}),
    refused("the first refused record of a large file is the one shown", MAP, with_refusals, 9,
            rec(1, 0x2000, b"\x01") + "\n"),
    # The second round rewrites the first with other bytes: -strict refuses
    # its first record, found again token by token after the pieces.
    refused("-strict on a large file refuses its first contradiction", MAP + ["-strict"], with_bad_checksum, 41,
            rec(1, 0, round_data(1)[:32]) + "\n", told=["in.s19:129: ", "$0 written by line 1"]),
    Case("a large file compared with itself", MAP + ["-cl", "in.s19", "in.s19"], error(29), 29,
         {"in.s19": overwritten}),
]


# A map of 5 MiB written whole, its records shuffled: every region is shared
# between the pieces, and the output is large enough to be written in pieces
# on the threads. Each thread count gives the same file.
WIDE = 5 << 20
WIDE_DATA = random.Random(5).randbytes(WIDE)
WIDE_MAP = ["-m", "0", f"{WIDE - 1:X}", "64"]


def wide_shuffled():
    lines = [rec(3, a, WIDE_DATA[a:a + 64]) for a in range(0, WIDE, 64)]
    random.Random(6).shuffle(lines)
    return ("\r\n".join(lines) + "\r\nS70500000000FA\r\n").encode()


def wide_out():
    return srec(*(block(a, 0, WIDE_DATA[a:a + 64], size=64) for a in range(0, WIDE, 64)))


def table_crc(data):
    """CRC-32/BZIP2 through a table made bit by bit (crc32_bzip2): fast enough for megabytes."""
    table = [crc32_bzip2_step(i) for i in range(256)]
    crc = 0xFFFFFFFF
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ table[(crc >> 24) ^ byte]
    return crc ^ 0xFFFFFFFF


def crc32_bzip2_step(index):
    value = index << 24
    for _ in range(8):
        value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
        value &= 0xFFFFFFFF
    return value


assert table_crc(b"123456789") == crc32_bzip2(b"123456789")
WIDE_CRC = table_crc(WIDE_DATA)

for threads in ("1", "2", "3", "8"):
    CASES.append(Case(f"shuffled records of a 5 MiB map on {threads} threads", WIDE_MAP + ["in.s37"],
                      converting("in.s37") + COMPLETE, 0, {"in.s37": wide_shuffled}, expect={"Out.S19": wide_out},
                      env={"TOVAMAR_THREADS": threads}))
    CASES.append(Case(f"the CRC of the 5 MiB map on {threads} threads", ["-crc"] + WIDE_MAP + ["in.s37"],
                      crc_line(WIDE_CRC), 0, {"in.s37": wide_shuffled},
                      env={"TOVAMAR_THREADS": threads}))



FAULTY = {}


def wide_with_faults():
    """The shuffled 5 MiB map with a wrong checksum on line 60001, a word
    that is no record on line 70001 and a record on line 80001 that changes
    bytes of the one on line 50001: each found where a token-by-token read
    finds it, whichever piece of the file it lies in."""
    lines = wide_shuffled().split(b"\r\n")
    lines[60000] = lines[60000][:-2] + (b"00" if lines[60000][-2:] != b"00" else b"01")
    lines[70000] = b"junk"
    first = lines[50000].decode()
    address = int(first[4:12], 16)
    lines[80000] = rec(3, address, bytes(b ^ 0xFF for b in bytes.fromhex(first[12:-2]))).encode()
    if "text" not in FAULTY:
        FAULTY["text"] = b"\r\n".join(lines)
    return FAULTY["text"]


def faulty_crc_line():
    """The image of the faulty file: the word and the changing record took
    the places of two records, whose bytes stay fill; the changing record wins."""
    if "crc" not in FAULTY:
        data = bytearray(WIDE_DATA)
        lines = wide_shuffled().split(b"\r\n")
        for replaced in (70000, 80000):  # records no longer in the file: their bytes stay fill
            lost = int(lines[replaced][4:12], 16)
            data[lost:lost + 64] = b"\xFF" * 64
        changed = wide_with_faults().split(b"\r\n")[80000].decode()
        address = int(changed[4:12], 16)
        data[address:address + 64] = bytes.fromhex(changed[12:-2])
        FAULTY["crc"] = crc_line(table_crc(bytes(data)))
    return FAULTY["crc"]


for threads in ("1", "8"):
    CASES.append(Case(f"faults of the 5 MiB map found in file order on {threads} threads",
                      ["-crc"] + WIDE_MAP + ["in.s37"], faulty_crc_line, 0, {"in.s37": wide_with_faults},
                      env={"TOVAMAR_THREADS": threads},
                      told=[warned("checksum", "in.s37", 60001, 1), warned("malformed", "in.s37", 70001, 1),
                            warned("overwrites", "in.s37", 80001, 64), "written by line 50001"]))

# What these runs warn of on standard error.
warns(CASES, {
    'a large file of records over each other: the last ones win': [warned("overwrites", "in.s19", 129, 2863104)],
    'the CRC of the same large file': [warned("overwrites", "in.s19", 129, 2863104)],
    'a large file compared with itself': [warned("overwrites", "in.s19", 129, 2863104), warned("overwrites", "in.s19", 129, 2863104)],
})

# Two large files merged with -add, each read in pieces: the same image as
# one file holding both, and a contradiction of the second file against the
# first named by both files and lines, whatever the thread count.
HALF = 0x8000
HALF_PASSES = 60  # each file writes its half of the map again and again: about 5 MB
HALF_DATA = random.Random(30).randbytes(2 * HALF)
HALF_MAP = ["-m", "0", "FFFF", "32"]
CONTRADICTED = 0x0100  # the second file's record that changes a byte of the first


def half_text(start, changed=False):
    lines = []
    for _ in range(HALF_PASSES):
        lines += [rec(1, a, HALF_DATA[a:a + 32]) for a in range(start, start + HALF, 32)]
    if changed:
        lines.insert(len(lines) // 2, rec(1, CONTRADICTED, bytes(b ^ 0xFF for b in HALF_DATA[CONTRADICTED:CONTRADICTED + 32])))
    return ("\r\n".join(lines) + "\r\nS9030000FC\r\n").encode()


HALF_OUT = srec(*(block(a, 0, HALF_DATA[a:a + 32]) for a in range(0, 2 * HALF, 32)))
# The first file's last record that wrote $100: its last pass's.
FIRST_WRITER = (HALF_PASSES - 1) * (HALF // 32) + CONTRADICTED // 32 + 1
SECOND_LINE = HALF_PASSES * (HALF // 32) // 2 + 1

for threads in ("1", "8"):
    CASES.append(Case(f"two large files merged on {threads} threads", HALF_MAP + ["-add", "b.s19", "a.s19"],
                      converting("a.s19") + COMPLETE, 0,
                      {"a.s19": lambda: half_text(0), "b.s19": lambda: half_text(HALF)}, expect={"Out.S19": HALF_OUT},
                      env={"TOVAMAR_THREADS": threads}))
    CASES.append(Case(f"a large -add file contradicting a large first file on {threads} threads",
                      HALF_MAP + ["-add", "b.s19", "a.s19"],
                      lambda: converting("a.s19") + rec(1, CONTRADICTED, bytes(
                          b ^ 0xFF for b in HALF_DATA[CONTRADICTED:CONTRADICTED + 32])) + "\n" + error(41), 41,
                      {"a.s19": lambda: half_text(0), "b.s19": lambda: half_text(HALF, changed=True)},
                      env={"TOVAMAR_THREADS": threads},
                      told=[f"b.s19:{SECOND_LINE}: overwrites $100 written by a.s19:{FIRST_WRITER} with a different value"]))

"""Hostile input: garbage, NUL bytes, huge and tiny tokens, short records of
every type, the largest count byte, maps at the top of the address space."""

import random

from cli_support import warned, warns, block, ok, rec, refused, srec, low_page

LINEAR = ["-m", "0", "FFFF", "32"]


def garbage_without_s():
    rng = random.Random(2026)
    return bytes(b for b in rng.randbytes(1 << 16) if b != ord("S"))


def huge_token():
    return b"S1051000AABB85" + b"0" * (100 << 20)


def million_tokens():
    return b"S1031000EC\n" * 1_000_000


AABB = srec(block(0x1000, 0, b"\xAA\xBB"))

CASES = [
    refused("binary garbage with no S is no S-record file", LINEAR, garbage_without_s, 40, told=["in.s19: "]),
    ok("garbage words around a record", LINEAR, b"\x00\xff\x80\x7f S1051000AABB85 \x01\x02\x03", AABB),
    ok("NUL bytes after a record and before a word", LINEAR, b"S1051000AABB85\x00\x00\x00 \x00S1042000CC0F", AABB),
    ok("a NUL inside a hex pair decodes by the digit rule", LINEAR, b"S1051000AA\x00B85",
       srec(block(0x1000, 0, b"\xAA\x9B"))),
    ok("a 100 MB token decodes by its count", LINEAR, huge_token, AABB),
    ok("a million tiny tokens", LINEAR, million_tokens, srec()),
    ok("CR-only line endings in a banked file", [], "S1059000112237\rS10440005566\r",
       srec(block(0x1000, 0, b"\x11\x22"), block(0x18000, 0, b"\x55", kind=2))),
    ok("the largest count byte", ["-m", "0", "FFFF", "251"], rec(1, 0, bytes(range(252))),
       srec(rec(1, 0, bytes(range(251))), block(251, 0, b"\xFB", 251))),
    ok("the largest S3 count byte", ["-m", "0", "FFFF", "251"], rec(3, 0x100, bytes(250)),
       srec(block(0xFB, 5, bytes(246), 251), block(0x1F6, 0, bytes(4), 251))),
    # Maps at the top of the address space.
    ok("-m FFFFFF00 FFFFFFFF with data at the very top", ["-m", "FFFFFF00", "FFFFFFFF", "32"],
       rec(3, 0xFFFFFFF0, bytes(range(16))), srec(block(0xFFFFFFE0, 16, bytes(range(16)), kind=3))),
    refused("a record across $FFFFFFFF is refused", ["-m", "FFFFFF00", "FFFFFFFF", "32"],
            rec(3, 0xFFFFFFF8, bytes(16)), 9, rec(3, 0xFFFFFFF8, bytes(16)) + "\n"),
    ok("-b with the largest page base", ["-b", "1", "3FFFF"], "S107C000010203042E",
       srec(block(0xFFFFC000, 0, b"\x01\x02\x03\x04", kind=3))),
    ok("-b 8 3FFF8 places the fixed pages at the top", ["-b", "8", "3FFF8"], "S107FFFC010203042E",
       srec(block(0xFFFFFFE0, 28, b"\x01\x02\x03\x04", kind=3))),
]

# Tokens of 549, 550 and 551 characters: one token each, decoded by the count.
for length in (549, 550, 551):
    token = "S1051000AABB85"
    CASES.append(ok(f"a token of {length} characters", LINEAR, token + "7" * (length - len(token)), AABB))

# Every record type with a body too short for its count.
for kind in range(10):
    token = f"S{kind}05"
    short = kind in (1, 2, 3)
    if short:
        CASES.append(refused(f"short S{kind} in a linear file", LINEAR, token, 30, token + "\n"))
        CASES.append(refused(f"short S{kind} in a banked file", [], token, 23 if kind == 3 else 30, token + "\n"))
    else:
        CASES.append(ok(f"short S{kind} in a linear file is skipped", LINEAR, token + " S1051000AABB85", AABB))
        CASES.append(ok(f"short S{kind} in a banked file is skipped", [], token, srec()))
    CASES.append(ok(f"a lone S{kind} token", LINEAR, f"S{kind} S1051000AABB85", AABB) if not short else
                 refused(f"a lone S{kind} token", LINEAR, f"S{kind}", 30, f"S{kind}\n"))


# What these runs warn of on standard error.
warns(CASES, {
    'garbage words around a record': [warned("malformed", "in.s19", 1, 2)],
    'NUL bytes after a record and before a word': [warned("malformed", "in.s19", 1, 2)],
    'a NUL inside a hex pair decodes by the digit rule': [warned("malformed", "in.s19", 1, 1)],
    'a 100 MB token decodes by its count': [warned("malformed", "in.s19", 1, 1)],
    '-b 8 3FFF8 places the fixed pages at the top': [warned("checksum", "in.s19", 1, 1)],
    'a token of 549 characters': [warned("malformed", "in.s19", 1, 1)],
    'a token of 550 characters': [warned("malformed", "in.s19", 1, 1)],
    'a token of 551 characters': [warned("malformed", "in.s19", 1, 1)],
    'short S0 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S0 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S0 token': [warned("malformed", "in.s19", 1, 1)],
    'short S4 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S4 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S4 token': [warned("malformed", "in.s19", 1, 1)],
    'short S5 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S5 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S5 token': [warned("malformed", "in.s19", 1, 1)],
    'short S6 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S6 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S6 token': [warned("malformed", "in.s19", 1, 1)],
    'short S7 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S7 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S7 token': [warned("malformed", "in.s19", 1, 1)],
    'short S8 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S8 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S8 token': [warned("malformed", "in.s19", 1, 1)],
    'short S9 in a linear file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'short S9 in a banked file is skipped': [warned("malformed", "in.s19", 1, 1)],
    'a lone S9 token': [warned("malformed", "in.s19", 1, 1)],
})

# The map's own rule puts their $4000-$7FFF data on its second-last page.
warns(CASES, {
    'CR-only line endings in a banked file': [low_page("in.s19", 2, 1, 6)],
})

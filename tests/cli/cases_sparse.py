"""Maps far larger than their data: a map of 4 GiB - 1 bytes holding a few
records converts, checks and compares within a small memory budget."""

from cli_support import ABSENT, COMPLETE, Case, block, converting, crc32_bzip2, crc_line, error, rec, srec

HUGE = ["-m", "0", "FFFFFFFE", "32"]
BUDGET = 512 << 20  # address space for the run: far below the map's 4 GiB
# Records at the bottom, in the middle and at the very top of the map.
PLACED = [(0x0, b"\x01\x02"), (0x7FFFFFF0, b"\x33" * 20), (0xFFFFFFF0, b"\xEE" * 15)]
SPARSE_IN = "".join(rec(3, address, data) + "\r\n" for address, data in PLACED)
SPARSE_OUT = srec(block(0x0, 0, b"\x01\x02", kind=1), block(0x7FFFFFE0, 16, b"\x33" * 16, kind=3),
                  block(0x80000000, 0, b"\x33" * 4), block(0xFFFFFFE0, 16, b"\xEE" * 15, 31))


POLY = 0x104C11DB7


def mulmod(a, b):
    """a * b modulo the CRC polynomial, over GF(2)."""
    product = 0
    while b:
        if b & 1:
            product ^= a
        b >>= 1
        a <<= 1
        if a >> 32:
            a ^= POLY
    return product


def xpow(n):
    """x^n modulo the CRC polynomial."""
    result, base = 1, 2
    while n:
        if n & 1:
            result = mulmod(result, base)
        base = mulmod(base, base)
        n >>= 1
    return result


def map_crc(size, fill, placed):
    """CRC-32/BZIP2 of a map of size bytes of fill with (offset, bytes) placed
    in it, worked as polynomials: the register after a message M of L bytes
    is (init x^8L + M x^32) mod P, and M is the fill run plus what the placed
    bytes change; the fill run is f times the sum of x^8k for k below L."""
    y = xpow(8)

    def run_sum(n):  # sum of y^k for k < n, and y^n
        if n == 0:
            return 0, 1
        half, power = run_sum(n // 2)
        total = half ^ mulmod(half, power)
        power = mulmod(power, power)
        if n & 1:
            total = mulmod(total, y) ^ 1
            power = mulmod(power, y)
        return total, power

    message = mulmod(fill, run_sum(size)[0])
    for offset, data in placed:
        for i, byte in enumerate(data):
            message ^= mulmod(byte ^ fill, xpow(8 * (size - 1 - offset - i)))
    register = mulmod(0xFFFFFFFF, xpow(8 * size)) ^ mulmod(message, xpow(32))
    return register ^ 0xFFFFFFFF


# The polynomial way agrees with the bit-by-bit CRC on a small map.
assert map_crc(300, 0xFF, [(7, b"\x01\x02"), (299, b"\x00")]) == crc32_bzip2(
    b"\xFF" * 7 + b"\x01\x02" + b"\xFF" * 290 + b"\x00")

CASES = [
    Case("a 4 GiB map with a few records converts in little memory", HUGE + ["in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": SPARSE_IN}, expect={"Out.S19": SPARSE_OUT},
         memory_limit=BUDGET, posix_only=True),
    Case("a 4 GiB map gives its CRC in little memory", ["-crc"] + HUGE + ["in.s19"],
         crc_line(map_crc(0xFFFFFFFF, 0xFF, PLACED)), 0, {"in.s19": SPARSE_IN}, memory_limit=BUDGET, posix_only=True),
    Case("a 4 GiB map of fill $00 gives its CRC", ["-crc"] + HUGE + ["-f", "0", "in.s19"],
         crc_line(map_crc(0xFFFFFFFF, 0x00, PLACED)), 0, {"in.s19": SPARSE_IN}, memory_limit=BUDGET, posix_only=True),
    Case("a 4 GiB map compares in little memory", HUGE + ["-cl", "b.s19", "a.s19"], error(28), 28,
         {"a.s19": SPARSE_IN, "b.s19": SPARSE_IN + rec(3, 0xC0000000, b"\x44") + "\r\n"},
         expect={"Out.S19": b"File 1: a.s19\r\nFile 2: b.s19\r\n\r\n"
                 b"File 1 Address  File 1 Data    File 2 Address  File 2 Data\r\n"
                 b"--------------  -----------    --------------  -----------\r\n"
                 b"  $C0000000         $FF          $C0000000         $44\r\n"},
         memory_limit=BUDGET, posix_only=True),
    Case("equal 4 GiB maps compare in little memory", HUGE + ["-cl", "a.s19", "a.s19", "-o", "r.txt"], error(29), 29,
         {"a.s19": SPARSE_IN}, expect={"r.txt": ABSENT}, memory_limit=BUDGET, posix_only=True),
]

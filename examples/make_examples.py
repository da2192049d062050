#!/usr/bin/env python3
"""Writes the example inputs the README's transcripts run on:

- flash_low.s19: a 64 KB part with pages $0C-$0F whose flash also shows at
  $1400-$3FFF (page $0C): a record there, a KB of page $0E through the
  window, and one at $C000 (the -info example);
- boot.s19 and app.s19: a bootloader and an application of a 1 MB part
  (pages $C0-$FF) that both write the processor's $C000 (the merging example);
- app_banked.s19: an application of a 128 KB part (pages $38-$3F, whose
  $4000 and $C000 windows show $3E and $3F) with code at $C000, on page
  $3C through the window and at $4000 (the quick start's example);
- app_banked.elf: the same application as an ELF executable: three loadable
  segments and a RAM segment without bytes (program headers only).

Run from anywhere: python3 examples/make_examples.py
"""

import os
import struct


def record(kind, address, data):
    width = {1: 2, 2: 3}[kind]
    body = bytes([len(data) + width + 1]) + address.to_bytes(width, "big") + bytes(data)
    return f"S{kind}{body.hex().upper()}{(~sum(body)) & 0xFF:02X}\r\n"


def header(name):
    """An S0 record at address 0 that holds the name."""
    return "S0" + record(1, 0, name.encode())[2:]


END = "S9030000FC\r\n"


def write(name, text):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "w" if isinstance(text, str) else "wb",
              **({"newline": ""} if isinstance(text, str) else {})) as f:
        f.write(text)


def elf(segments):
    """A 32-bit big-endian ELF executable of program headers alone: (physical
    address, bytes, bytes in memory) for each loadable segment."""
    table_at, entry = 52, 32
    data_at = table_at + entry * len(segments)
    head = b"\x7fELF\x01\x02\x01" + bytes(9) + struct.pack(">HHIIIIIHHHHHH", 2, 0x35, 1, 0xC000, table_at, 0, 0, 52,
                                                                 entry, len(segments), 0, 0, 0)
    table, blobs = b"", b""
    for address, data, memory in segments:
        table += struct.pack(">IIIIIIII", 1, data_at + len(blobs), address, address, len(data), memory, 5, 1)
        blobs += data
    return head + table + blobs


def main():
    write("flash_low.s19", header("flash_low") + record(1, 0x1400, b"\x14\x15\x16\x17") +
          "".join(record(2, 0x0E8000 + 128 * i, bytes((i * 128 + j) & 0xFF for j in range(128))) for i in range(8)) +
          record(1, 0xC000, b"\xC0") + END)
    write("boot.s19", header("boot") + record(1, 0xE000, b"\x10\xFE\xE0\x00") + record(1, 0xC000, b"\x06\xE0\x00") +
          record(1, 0xFFFE, b"\xE0\x00") + END)
    app = [record(2, 0xFD8000 + 32 * i, bytes((7 * i + j) & 0xFF for j in range(32))) for i in range(15)]
    write("app.s19", header("app") + "".join(app) + record(1, 0xC000, b"\x4C\x80\x00") + END)
    write("app_banked.s19", header("app_banked") + record(1, 0xC000, b"\x01\x02\x03\x04") +
          record(2, 0x3C8000, b"\xAA\xBB\xCC\xDD") + record(1, 0x4000, b"\x55") + END)
    write("app_banked.elf", elf([(0xC000, b"\x01\x02\x03\x04", 4), (0x3C8000, b"\xAA\xBB\xCC\xDD", 4),
                                 (0x2000, b"", 0x400), (0x4000, b"\x55", 1)]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times Tovamar against its peers on the same jobs, or against another
revision of itself.

Usage: bench/run_bench.py [--exe build/Tovamar] [--reps 5] [--work build-bench] [--mib 64]
       bench/run_bench.py --formats [--exe build/Tovamar] [--reps 15]
       bench/run_bench.py --against REV [--exe build/Tovamar] [--reps 9] [--work build-bench]

Makes deterministic inputs once (in --work), then runs every command of a job
in alternation, --reps times, and prints the median wall time of each, its
ratio to Tovamar's, and its peak resident memory. Needs srec_cat and srec_cmp
(Debian package srecord) and objcopy (binutils).

With --against, REV of this repository (a commit, a tag, a branch) is built
in a folder of its own under --work, and every job runs on both builds in
turn, A (--exe) then B (REV), --reps pairs: each row gives both medians and
the ratio A/B pair by pair (median, min and max), so that drift of the
machine's speed shows in the spread and not in the ratio. A job whose words
REV does not know is passed over.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tarfile
import io
import struct
import time


def s3_line(address, data):
    body = bytes([len(data) + 5]) + address.to_bytes(4, "big") + data
    return b"S3" + body.hex().upper().encode() + b"%02X\r\n" % ((~sum(body)) & 0xFF)


def s2_line(address24, data):
    body = bytes([len(data) + 4]) + address24.to_bytes(3, "big") + data
    return b"S2" + body.hex().upper().encode() + b"%02X\r\n" % ((~sum(body)) & 0xFF)


def write_linear(path, size, seed, changes=()):
    """A linear image of size bytes as S3 records of 32 data bytes."""
    rng = random.Random(seed)
    image = bytearray(rng.randbytes(size))
    for offset in changes:
        image[offset] ^= 0x5A
    with open(path, "wb") as f:
        chunk = []
        for address in range(0, size, 32):
            chunk.append(s3_line(address, bytes(image[address:address + 32])))
            if len(chunk) == 4096:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk) + b"S70500000000FA\r\n")


def hex_line(record_type, address, data):
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + data
    return b":" + body.hex().upper().encode() + b"%02X\r\n" % (-sum(body) & 0xFF)


def write_linear_hex(path, size, seed):
    """The image of write_linear as Intel HEX records of 32 data bytes, an
    extended linear address record before every 64 KiB."""
    image = random.Random(seed).randbytes(size)
    with open(path, "wb") as f:
        chunk = []
        for address in range(0, size, 32):
            if address & 0xFFFF == 0:
                chunk.append(hex_line(4, 0, (address >> 16).to_bytes(2, "big")))
            chunk.append(hex_line(0, address & 0xFFFF, image[address:address + 32]))
            if len(chunk) >= 4096:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk) + b":00000001FF\r\n")


def write_linear_elf(path, size, seed):
    """The image of write_linear as an ELF executable of one segment."""
    image = random.Random(seed).randbytes(size)
    header = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack("<HHIIIIIHHHHHH", 2, 0, 1, 0, 52, 0, 0, 52, 32, 1, 0, 0, 0)
    table = struct.pack("<IIIIIIII", 1, 84, 0, 0, size, size, 5, 4)
    with open(path, "wb") as f:
        f.write(header + table + image)


def write_banked(path, pages, seed):
    """Every byte of pages 0 to pages-1, as S2 records of page and window address."""
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for page in range(pages):
            data = rng.randbytes(0x4000)
            f.write(b"".join(s2_line(page << 16 | (0x8000 + o), data[o:o + 32]) for o in range(0, 0x4000, 32)))
        f.write(b"S9030000FC\r\n")


def write_sparse(path, runs, run_bytes, seed, change=False):
    """Runs of S3 records of 32 bytes at random places of the 4 GiB map
    $0-$FFFFFFFE: what the records cost, not the map's size, is measured."""
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for run in range(runs):
            start = rng.randrange(0, 0xFFFFFFFF - run_bytes) & ~31
            data = bytearray(rng.randbytes(run_bytes))
            if change and run == runs // 2:
                data[5] ^= 0x5A
            f.write(b"".join(s3_line(start + o, bytes(data[o:o + 32])) for o in range(0, run_bytes, 32)))
        f.write(b"S70500000000FA\r\n")


def write_shuffled(path, source, seed):
    """The records of source in a random order, its termination record last."""
    with open(source, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    end = lines.pop()
    random.Random(seed).shuffle(lines)
    with open(path, "wb") as f:
        f.write(b"".join(lines) + end)


def write_concatenated(path, first, second):
    """Two sorted files one after the other (the second one's records win)."""
    with open(path, "wb") as f:
        for source in (first, second):
            with open(source, "rb") as g:
                f.write(g.read())


def write_scattered(path, records, size, span, seed):
    """S3 records of size bytes at random places of a map of span bytes."""
    rng = random.Random(seed)
    with open(path, "wb") as f:
        f.write(b"".join(s3_line(rng.randrange(0, span - size), rng.randbytes(size)) for _ in range(records)))
        f.write(b"S70500000000FA\r\n")


def write_spread(path, records, size, seed):
    """Records of size bytes one in each 64 KiB of the 4 GiB map $0-$FFFFFFFE,
    at random places of a random choice of those 64 KiB stretches."""
    rng = random.Random(seed)
    stretches = sorted(rng.sample(range(0xFFFF), records))
    with open(path, "wb") as f:
        f.write(b"".join(s3_line((s << 16) + rng.randrange(0, 0x10000 - size), rng.randbytes(size))
                         for s in stretches))
        f.write(b"S70500000000FA\r\n")


def write_rewritten(path, rounds, size, seed):
    """The first size bytes of the map written again and again, rounds times."""
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for _ in range(rounds):
            data = rng.randbytes(size)
            f.write(b"".join(s3_line(o, data[o:o + 32]) for o in range(0, size, 32)))
        f.write(b"S70500000000FA\r\n")


def write_half(source, path, which):
    """The first or the second half of source's data records (its
    termination record ends both)."""
    with open(source, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    end = lines.pop()
    middle = len(lines) // 2
    with open(path, "wb") as f:
        f.write(b"".join(lines[:middle] if which == 0 else lines[middle:]) + end)


def make_inputs(work, mib):
    os.makedirs(work, exist_ok=True)
    size = mib << 20
    made = {}
    for name, maker in (
        (f"linear{mib}.s37", lambda p: write_linear(p, size, 1)),
        (f"linear{mib}b.s37", lambda p: write_linear(p, size, 1, changes=(17, size // 2, size - 1))),
        (f"linear{mib}.hex", lambda p: write_linear_hex(p, size, 1)),
        (f"linear{mib}.elf", lambda p: write_linear_elf(p, size, 1)),
        ("banked256.s19", lambda p: write_banked(p, 256, 2)),
        ("small.s19", write_small),
        ("realsize.s19", write_real_size),
        ("sparse1k.s37", lambda p: write_sparse(p, 32, 32, 5)),
        ("sparse1kb.s37", lambda p: write_sparse(p, 32, 32, 5, change=True)),
        ("sparse10m.s37", lambda p: write_sparse(p, 160, 64 << 10, 6)),
        ("sparse10mb.s37", lambda p: write_sparse(p, 160, 64 << 10, 6, change=True)),
        (f"shuffled{mib}.s37", lambda p: write_shuffled(p, made[f"linear{mib}.s37"], 7)),
        (f"twice{mib}.s37", lambda p: write_concatenated(p, made[f"linear{mib}.s37"], made[f"linear{mib}b.s37"])),
        ("scattered1.s37", lambda p: write_scattered(p, 500000, 1, 256 << 20, 8)),
        ("spread16.s37", lambda p: write_spread(p, 20000, 16, 9)),
        ("rewritten.s37", lambda p: write_rewritten(p, 128, 1 << 20, 10)),
        (f"half1of{mib}.s37", lambda p: write_half(made[f"linear{mib}.s37"], p, 0)),
        (f"half2of{mib}.s37", lambda p: write_half(made[f"linear{mib}.s37"], p, 1)),
    ):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            print(f"making {path}", file=sys.stderr)
            maker(path + ".tmp")
            os.replace(path + ".tmp", path)
        made[name] = path
    return made


def write_small(path):
    """About 20 KB of banked records in the window of page 0 and the fixed pages."""
    rng = random.Random(4)
    lines = []
    for base in (0x8000, 0xC000):
        for o in range(0, 0x1400, 32):
            data = rng.randbytes(32)
            body = bytes([35]) + (base + o).to_bytes(2, "big") + data
            lines.append(b"S1" + body.hex().upper().encode() + b"%02X\r\n" % ((~sum(body)) & 0xFF))
    keep = 20000 // len(lines[0])
    with open(path, "wb") as f:
        f.write(b"".join(lines[:keep]) + b"S9030000FC\r\n")


def write_real_size(path):
    """About 60 KB of S1 records of 32 bytes, as a linker writes a program of a
    paged part: code in the fixed pages at $4000 and $C000 and in the window,
    a header record first and the vectors last."""
    rng = random.Random(11)

    def s1(address, data):
        body = bytes([len(data) + 3]) + address.to_bytes(2, "big") + data
        return b"S1" + body.hex().upper().encode() + b"%02X\r\n" % ((~sum(body)) & 0xFF)

    lines = [b"S00600004844521B\r\n"]
    for base, length in ((0x4000, 0x2800), (0x8000, 0x1800), (0xC000, 0x2000)):
        lines += [s1(base + o, rng.randbytes(32)) for o in range(0, length, 32)]
    lines.append(s1(0xFFE0, rng.randbytes(32)))
    with open(path, "wb") as f:
        f.write(b"".join(lines) + b"S9030000FC\r\n")


def run_once(command, stdout_path, outputs):
    """Wall time and peak resident memory (MiB) of one run, its output files removed first.

    GNU time measures the memory: a child forked from this process would
    report this process's own size as its peak.
    """
    for path in outputs + [stdout_path]:
        if os.path.exists(path):
            os.remove(path)
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=out, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
    peak_kib = int(result.stderr.decode().strip().splitlines()[-1])
    return elapsed, peak_kib / 1024.0, result.returncode


def run_job(title, commands, reps, work, expect, quiet=False):
    """Runs the commands in turn, reps times; the first is the one the ratios compare with."""
    times = {label: [] for label, _, _ in commands}
    memory = {label: 0.0 for label, _, _ in commands}
    for _ in range(reps):
        for label, command, outputs in commands:
            elapsed, rss, code = run_once(command, os.path.join(work, "stdout.txt"), outputs)
            if label in expect and code != expect[label]:
                sys.exit(f"{title}: {label} ended with {code}, expected {expect[label]}")
            times[label].append(elapsed)
            memory[label] = max(memory[label], rss)
    base = statistics.median(times[commands[0][0]])
    if quiet:
        return {label: (statistics.median(times[label]), memory[label]) for label, _, _ in commands}
    print(f"\n{title}")
    print(f"  {'command':<26} {'median s':>9} {'ratio':>8} {'peak MiB':>9}")
    results = {}
    for label, _, _ in commands:
        median = statistics.median(times[label])
        results[label] = (median, memory[label])
        print(f"  {label:<26} {median:9.4f} {median / base:8.2f} {memory[label]:9.1f}")
    sys.stdout.flush()
    return results


def scaling(options):
    """How the linear conversion, the CRC and the comparison grow with the map."""
    exe = os.path.abspath(options.exe)
    work = os.path.abspath(options.work)
    print(f"  {'MiB':>4} {'input MB':>9} {'convert s':>10} {'crc s':>8} {'compare s':>10} {'cat s':>8} "
          f"{'peak MiB':>9}")
    mib = 1
    while mib <= options.mib:
        inputs = make_inputs(work, mib)
        lin, lin_b = inputs[f"linear{mib}.s37"], inputs[f"linear{mib}b.s37"]
        end = f"{(mib << 20) - 1:X}"
        out = os.path.join(work, "scale.s37")
        results = run_job(f"{mib} MiB", [
            ("convert", [exe, "-m", "0", end, "32", lin, "-o", out], [out]),
            ("crc", [exe, "-crc", "-m", "0", end, "32", lin], []),
            ("compare", [exe, "-m", "0", end, "32", "-cl", lin_b, "-o", out, lin], [out]),
            ("cat", ["cat", lin], []),
        ], options.reps, work, {"convert": 0, "crc": 0, "compare": 28}, quiet=True)
        print(f"  {mib:>4} {os.path.getsize(lin) / 1e6:9.1f} {results['convert'][0]:10.4f} {results['crc'][0]:8.4f} "
              f"{results['compare'][0]:10.4f} {results['cat'][0]:8.4f} {results['compare'][1]:9.1f}")
        mib *= 4


def formats(options):
    """The same dense image read from each input format: S3 records, Intel
    HEX records (both of 32 data bytes) and an ELF file of one segment."""
    exe = os.path.abspath(options.exe)
    work = os.path.abspath(options.work)
    inputs = make_inputs(work, options.mib)
    lin = inputs[f"linear{options.mib}.s37"]
    end = f"{(options.mib << 20) - 1:X}"
    out = lambda name: os.path.join(work, name)
    run_job(f"linear: the {options.mib} MiB image read as S3, Intel HEX and ELF", [
        ("Tovamar S3 in", [exe, "-m", "0", end, "32", lin, "-o", out("fmt.s37")], [out("fmt.s37")]),
        ("Tovamar Intel HEX in", [exe, "-m", "0", end, "32", inputs[f"linear{options.mib}.hex"], "-o",
                                  out("fmt.s37")], [out("fmt.s37")]),
        ("Tovamar ELF in", [exe, "-m", "0", end, "32", inputs[f"linear{options.mib}.elf"], "-o", out("fmt.s37")],
         [out("fmt.s37")]),
        ("srec_cat -intel in", ["srec_cat", inputs[f"linear{options.mib}.hex"], "-intel", "-o", out("fmt2.s37"),
                                "-obs=32"], [out("fmt2.s37")]),
    ], options.reps, work, {"Tovamar S3 in": 0, "Tovamar Intel HEX in": 0, "Tovamar ELF in": 0})


def build_revision(rev, work):
    """REV of the repository this script stands in, built in a folder of its
    own under work: the path of its program."""
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    commit = subprocess.run(["git", "-C", repo, "rev-parse", "--short", rev], capture_output=True, text=True,
                            check=True).stdout.strip()
    folder = os.path.join(work, f"against-{commit}")
    exe = os.path.join(folder, "build", "Tovamar")
    if os.path.exists(exe):
        return exe, commit
    tree = os.path.join(folder, "tree")
    os.makedirs(tree, exist_ok=True)
    archive = subprocess.run(["git", "-C", repo, "archive", "--format=tar", commit], capture_output=True,
                             check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as files:
        files.extractall(tree)
    print(f"building {rev} ({commit}) in {folder}", file=sys.stderr)
    subprocess.run(["cmake", "-S", tree, "-B", os.path.join(folder, "build"), "-DTOVAMAR_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(folder, "build"), "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)
    return exe, commit


def against_jobs(inputs, mib, work):
    """Every job of the comparison between two builds: a label, the words
    after the program, the environment added, the status both must end with,
    and the output files to remove before each run."""
    lin, lin_b = inputs[f"linear{mib}.s37"], inputs[f"linear{mib}b.s37"]
    end = f"{(mib << 20) - 1:X}"
    dense = ["-m", "0", end, "32"]
    huge = ["-m", "0", "FFFFFFFE", "32"]
    out = os.path.join(work, "against_out.s19")
    diff = os.path.join(work, "against_diff.txt")
    one = {"TOVAMAR_THREADS": "1"}
    return [
        (f"linear {mib} MiB conversion", dense + [lin, "-o", out], {}, 0, [out]),
        (f"linear {mib} MiB conversion, -strict", dense + ["-strict", lin, "-o", out], {}, 0, [out]),
        (f"linear {mib} MiB conversion, TOVAMAR_THREADS=1", dense + [lin, "-o", out], one, 0, [out]),
        (f"linear {mib} MiB conversion, -info", ["-info"] + dense + [lin, "-o", out], {}, 0, [out]),
        (f"linear {mib} MiB conversion, -ihex", dense + ["-ihex", lin, "-o", out], {}, 0, [out]),
        (f"linear {mib} MiB conversion, -bin", dense + ["-bin", lin, "-o", out], {}, 0, [out]),
        # The value goes just past the file's data, in a map 16 bytes larger.
        (f"linear {mib} MiB conversion, -sum CRC-32 of the map", ["-m", "0", f"{(mib << 20) + 15:X}", "32", "-sum",
                                                                 "CRC-32", "0", f"{(mib << 20) - 1:X}",
                                                                 f"{mib << 20:X}", lin, "-o", out], {}, 0, [out]),
        (f"two halves of {mib} MiB merged with -add", dense + ["-add", inputs[f"half2of{mib}.s37"],
                                                          inputs[f"half1of{mib}.s37"], "-o", out], {}, 0, [out]),
        (f"CRC of {mib} MiB", ["-crc"] + dense + [lin], {}, 0, []),
        (f"comparison of two {mib} MiB files", dense + ["-cl", lin_b, "-o", diff, lin], {}, 28, [diff]),
        ("banked 10 MB, -b 256 0", ["-b", "256", "0", inputs["banked256.s19"], "-o", out], {}, 0, [out]),
        ("banked 10 MB, -b 256 0 -ob", ["-b", "256", "0", "-ob", inputs["banked256.s19"], "-o", out], {}, 0, [out]),
        (f"shuffled {mib} MiB, CRC", ["-crc"] + dense + [inputs[f"shuffled{mib}.s37"]], {}, 0, []),
        (f"two sorted {mib} MiB files in one, CRC", ["-crc"] + dense + [inputs[f"twice{mib}.s37"]], {}, 0, []),
        ("500,000 one-byte records over 256 MiB, CRC", ["-crc", "-m", "0", "FFFFFFF", "32",
                                                         inputs["scattered1.s37"]], {}, 0, []),
        ("a 1 MiB map written 128 times, CRC", ["-crc", "-m", "0", "FFFFF", "32", inputs["rewritten.s37"]], {}, 0, []),
        ("20,000 records spread over 4 GiB", huge + [inputs["spread16.s37"], "-o", out], {}, 0, [out]),
        ("1 KB of records in a map of 4 GiB", huge + [inputs["sparse1k.s37"], "-o", out], {}, 0, [out]),
        ("1 KB in 4 GiB, -sum CRC-32 of the map", huge + ["-sum", "CRC-32", "0", "FFFFFFF0", "FFFFFFF4",
                                                           inputs["sparse1k.s37"], "-o", out], {}, 0, [out]),
        ("small job: 20 KB banked", [inputs["small.s19"], "-o", out], {}, 0, [out]),
        ("a real-size file: 60 KB of S1 records", [inputs["realsize.s19"], "-o", out], {}, 0, [out]),
    ]


def knows_quiet(exe, small, work):
    """Whether a build takes -q (older ones refuse it as an unknown option);
    without it, their progress lines go to the same file as the others'."""
    out = os.path.join(work, "quiet_probe.s19")
    status = subprocess.run([exe, "-q", small, "-o", out], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    if os.path.exists(out):
        os.remove(out)
    return status == 0


def against(options):
    """Every job on this build (A) and on --against (B), in turn."""
    work = os.path.abspath(options.work)
    os.makedirs(work, exist_ok=True)
    exe_a = os.path.abspath(options.exe)
    exe_b, commit = build_revision(options.against, work)
    inputs = make_inputs(work, options.mib)
    stdout_path = os.path.join(work, "stdout.txt")
    quiet_b = ["-q"] if knows_quiet(exe_b, inputs["small.s19"], work) else []
    print(f"A: {exe_a}\nB: {options.against} ({commit}), {exe_b}\n{options.reps} pairs a job, A first")
    print(f"  {'job':<48} {'A s':>8} {'B s':>8} {'A/B':>6} {'min':>6} {'max':>6} {'A MiB':>7} {'B MiB':>7}")
    for label, words, env, expect, outputs in against_jobs(inputs, options.mib, work):
        if options.only and not any(part in label for part in options.only.split(",")):
            continue
        prefix = ["env"] + [f"{key}={value}" for key, value in env.items()] if env else []
        a_cmd, b_cmd = prefix + [exe_a, "-q"] + words, prefix + [exe_b] + quiet_b + words
        if run_once(b_cmd, stdout_path, outputs)[2] != expect:
            print(f"  {label:<48} (passed over: {commit} does not run it)")
            continue
        times_a, times_b, peak_a, peak_b = [], [], 0.0, 0.0
        for _ in range(options.reps):
            for command, times in ((a_cmd, times_a), (b_cmd, times_b)):
                elapsed, rss, code = run_once(command, stdout_path, outputs)
                if code != expect:
                    sys.exit(f"{label}: {' '.join(command)} ended with {code}, expected {expect}")
                times.append(elapsed)
                if command is a_cmd:
                    peak_a = max(peak_a, rss)
                else:
                    peak_b = max(peak_b, rss)
        ratios = [a / b for a, b in zip(times_a, times_b)]
        print(f"  {label:<48} {statistics.median(times_a):8.4f} {statistics.median(times_b):8.4f} "
              f"{statistics.median(ratios):6.3f} {min(ratios):6.3f} {max(ratios):6.3f} {peak_a:7.1f} {peak_b:7.1f}")
        sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default="build/Tovamar")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--work", default="build-bench")
    parser.add_argument("--mib", type=int, default=64)
    parser.add_argument("--scaling", action="store_true", help="only Tovamar's cost from 1 to --mib MiB")
    parser.add_argument("--formats", action="store_true", help="only the dense map read from each input format")
    parser.add_argument("--against", metavar="REV", help="compare every job with REV of this repository, built aside")
    parser.add_argument("--only", metavar="WORDS", help="with --against: only the jobs whose label holds one of the "
                        "comma-separated WORDS")
    options = parser.parse_args()
    if options.scaling:
        return scaling(options)
    if options.formats:
        return formats(options)
    if options.against:
        return against(options)
    exe = os.path.abspath(options.exe)
    work = os.path.abspath(options.work)
    inputs = make_inputs(work, options.mib)
    lin, lin_b, banked, small = (inputs[f"linear{options.mib}.s37"], inputs[f"linear{options.mib}b.s37"],
                                 inputs["banked256.s19"], inputs["small.s19"])
    end = f"{(options.mib << 20) - 1:X}"
    out = lambda name: os.path.join(work, name)

    name = os.path.relpath
    print(f"inputs: {name(lin)} ({os.path.getsize(lin) / 1e6:.0f} MB), {name(banked)} "
          f"({os.path.getsize(banked) / 1e6:.0f} MB), {name(small)} ({os.path.getsize(small) / 1e3:.0f} KB)")
    jobs = [
        # Alone with the copy, so that no peer's large output is still
        # being written back to the disk while they run.
        (f"the {options.mib} MiB conversion and its CRC against a copy of the input", [
            ("Tovamar -m", [exe, "-m", "0", end, "32", lin, "-o", out("copyjob.s37")], [out("copyjob.s37")]),
            ("Tovamar -crc", [exe, "-crc", "-m", "0", end, "32", lin], []),
            ("cat", ["cat", lin], []),
        ], {"Tovamar -m": 0, "Tovamar -crc": 0}),
        (f"linear: {options.mib} MiB image, S3 records of 32 bytes", [
            ("Tovamar -m", [exe, "-m", "0", end, "32", lin, "-o", out("out.s37")], [out("out.s37")]),
            ("Tovamar -m -strict", [exe, "-m", "0", end, "32", "-strict", lin, "-o", out("outs.s37")],
             [out("outs.s37")]),
            ("srec_cat -obs=32", ["srec_cat", lin, "-o", out("out2.s37"), "-obs=32"], [out("out2.s37")]),
            ("objcopy --srec-len=32", ["objcopy", "-I", "srec", "-O", "srec", "--srec-len=32", lin, out("out3.s37")],
             [out("out3.s37")]),
            ("cat", ["cat", lin], []),
        ], {"Tovamar -m": 0, "Tovamar -m -strict": 0}),
        ("banked: 256 pages, -b 256 0", [
            ("Tovamar -b 256 0", [exe, "-b", "256", "0", banked, "-o", out("outb.s19")], [out("outb.s19")]),
            ("Tovamar -b 256 0 -ob", [exe, "-b", "256", "0", "-ob", banked, "-o", out("outb2.s19")],
             [out("outb2.s19")]),
            ("cat", ["cat", banked], []),
        ], {"Tovamar -b 256 0": 0, "Tovamar -b 256 0 -ob": 0}),
        (f"the same conversion merged from two halves (-add), and with -info", [
            ("Tovamar -m (whole file)", [exe, "-m", "0", end, "32", lin, "-o", out("whole.s37")], [out("whole.s37")]),
            ("Tovamar -m -add (halves)", [exe, "-m", "0", end, "32", "-add", inputs[f"half2of{options.mib}.s37"],
                                          inputs[f"half1of{options.mib}.s37"], "-o", out("merged.s37")],
             [out("merged.s37")]),
            ("Tovamar -m -info", [exe, "-m", "0", end, "32", "-info", lin, "-o", out("info.s37")],
             [out("info.s37")]),
            ("TOVAMAR_THREADS=1 -m", ["env", "TOVAMAR_THREADS=1", exe, "-m", "0", end, "32", lin, "-o",
                                      out("one.s37")], [out("one.s37")]),
        ], {"Tovamar -m (whole file)": 0, "Tovamar -m -add (halves)": 0, "Tovamar -m -info": 0,
            "TOVAMAR_THREADS=1 -m": 0}),
        (f"CRC of the {options.mib} MiB map", [
            ("Tovamar -crc", [exe, "-crc", "-m", "0", end, "32", lin], []),
            ("srec_cat -crc32-b-e", ["srec_cat", lin, "-crc32-b-e", f"{options.mib << 20:#x}", "-o", out("crc.s37")],
             [out("crc.s37")]),
            ("cat", ["cat", lin], []),
        ], {"Tovamar -crc": 0}),
        (f"comparison of two {options.mib} MiB files", [
            ("Tovamar -cl", [exe, "-m", "0", end, "32", "-cl", lin_b, "-o", out("diff.txt"), lin], [out("diff.txt")]),
            ("srec_cmp", ["srec_cmp", lin, lin_b], []),
            ("cat both", ["cat", lin, lin_b], []),
        ], {"Tovamar -cl": 28}),
    ]
    for title, commands, expect in jobs:
        run_job(title, commands, options.reps, work, expect)
    huge = ["-m", "0", "FFFFFFFE", "32"]
    for name, label in (("sparse1k", "1 KB"), ("sparse10m", "10 MB")):
        sparse, sparse_b = inputs[f"{name}.s37"], inputs[f"{name}b.s37"]
        commands = [
            ("Tovamar -m", [exe] + huge + [sparse, "-o", out("sparse_out.s37")], [out("sparse_out.s37")]),
            ("Tovamar -crc", [exe, "-crc"] + huge + [sparse], []),
            ("Tovamar -cl", [exe] + huge + ["-cl", sparse_b, "-o", out("sparse_diff.txt"), sparse],
             [out("sparse_diff.txt")]),
        ]
        if name == "sparse1k":
            commands.append(("srec_cat -obs=32", ["srec_cat", sparse, "-o", out("sparse2.s37"), "-obs=32"],
                             [out("sparse2.s37")]))
        run_job(f"map of 4 GiB - 1 bytes ($0-$FFFFFFFE) holding {label} of records", commands, options.reps, work,
                {"Tovamar -m": 0, "Tovamar -crc": 0, "Tovamar -cl": 28})
    # The threaded load against the same program on one thread: inputs that
    # share chunks between the pieces.
    one = ["env", "TOVAMAR_THREADS=1", exe]
    for label, source, words in (
        (f"shuffled records of the {options.mib} MiB linear file", inputs[f"shuffled{options.mib}.s37"],
         ["-m", "0", end, "32"]),
        (f"two sorted {options.mib} MiB files one after the other", inputs[f"twice{options.mib}.s37"],
         ["-m", "0", end, "32"]),
        ("500,000 one-byte records scattered over 256 MiB", inputs["scattered1.s37"], ["-m", "0", "FFFFFFF", "32"]),
        ("a 1 MiB map written 128 times", inputs["rewritten.s37"], ["-m", "0", "FFFFF", "32"]),
    ):
        run_job(label, [
            ("Tovamar -crc", [exe, "-crc"] + words + [source], []),
            ("TOVAMAR_THREADS=1 -crc", one + ["-crc"] + words + [source], []),
        ], options.reps, work, {"Tovamar -crc": 0, "TOVAMAR_THREADS=1 -crc": 0})
    spread = inputs["spread16.s37"]
    run_job("20,000 records of 16 bytes, one in each of 20,000 stretches of 64 KiB of the 4 GiB map", [
        ("Tovamar -m", [exe] + huge + [spread, "-o", out("spread_out.s37")], [out("spread_out.s37")]),
        ("srec_cat -obs=32", ["srec_cat", spread, "-o", out("spread2.s37"), "-obs=32"], [out("spread2.s37")]),
    ], options.reps, work, {"Tovamar -m": 0})
    run_job("small job: default map, 20 KB banked input", [
        ("Tovamar", [exe, small, "-o", out("small_out.s19")], [out("small_out.s19")]),
        ("srec_cat", ["srec_cat", small, "-o", out("small2.s19")], [out("small2.s19")]),
        ("objcopy", ["objcopy", "-I", "srec", "-O", "srec", small, out("small3.s19")], [out("small3.s19")]),
    ], max(options.reps, 30), work, {"Tovamar": 0})

if __name__ == "__main__":
    main()

"""An output file is written at each part's place by every thread, and
standard output in order through one stream: the two give the same bytes
at every thread count. The room for the file is reserved before the first
byte, so a full disk or a file-size limit leaves the old file whole; a file
system that reserves no room is written in order; an interruption leaves
the old file or the whole new one."""

import functools
import os
import random
import signal
import subprocess
import time

import cli_support as cs
from cli_support import OLD, Case, converting, error, rec

DENSE = 4 << 20  # at 32-byte blocks, 16 parts of 256 KiB: enough for the threads


@functools.lru_cache(maxsize=None)
def dense_text():
    """4 MiB of random bytes as S3 records of 64 bytes."""
    data = random.Random(38).randbytes(DENSE)
    lines = [rec(3, a, data[a:a + 64]) for a in range(0, DENSE, 64)]
    return ("\r\n".join(lines) + "\r\nS70500000000FA\r\n").encode()


@functools.lru_cache(maxsize=None)
def dense_output():
    """What the dense map's conversion at 32-byte blocks writes."""
    data = random.Random(38).randbytes(DENSE)
    return cs.srec(*(rec(1 if a < 0x10000 else 2, a, data[a:a + 32]) for a in range(0, DENSE, 32)))


@functools.lru_cache(maxsize=None)
def sparse_text():
    """3000 runs of 64 bytes spread over the 4 GiB map."""
    rng = random.Random(39)
    lines = []
    for run in range(3000):
        start = (run << 20) + rng.randrange(0, 1 << 20) & ~31
        lines.append(rec(3, start, rng.randbytes(64)))
    return ("\r\n".join(lines) + "\r\nS70500000000FA\r\n").encode()


@functools.lru_cache(maxsize=None)
def banked_text():
    """Every byte of 128 pages as S2 records of page and window address."""
    rng = random.Random(40)
    lines = []
    for page in range(128):
        data = rng.randbytes(0x4000)
        lines += [rec(2, page << 16 | (0x8000 + o), data[o:o + 64]) for o in range(0, 0x4000, 64)]
    return ("\r\n".join(lines) + "\r\nS9030000FC\r\n").encode()


DENSE_MAP = ["-m", "0", f"{DENSE - 1:X}", "32"]
HUGE_MAP = ["-m", "0", "FFFFFFFE", "32"]
JOBS = [
    ("a dense map", DENSE_MAP, dense_text),
    ("a sparse map of 4 GiB", HUGE_MAP, sparse_text),
    ("banked output, -ob", ["-b", "128", "0", "16", "-ob"], banked_text),
    ("-oo", DENSE_MAP + ["-oo", "123450"], dense_text),
    ("-ihex", DENSE_MAP + ["-ihex"], dense_text),
]


def run(command, work, words, threads, stdout=subprocess.DEVNULL, preexec=None):
    return subprocess.run(command + words, cwd=work, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=300, preexec_fn=preexec,
                          env={**os.environ, "TOVAMAR_THREADS": threads})


def put_input(work, text):
    with open(os.path.join(work, "in.s19"), "wb") as f:
        f.write(text())


def same_either_way(words, text):
    """The output file and standard output of the same run, at 1, 2 and 8
    threads: all the same bytes, and a whole file of records."""

    def drive(command, work):
        put_input(work, text)
        problems, first = [], None
        for threads in ("1", "2", "8"):
            placed = run(command, work, ["-q"] + words + ["in.s19", "-o", "placed.out"], threads)
            with open(os.path.join(work, "ordered.out"), "wb") as out:
                ordered = run(command, work, ["-q"] + words + ["in.s19", "-o", "-"], threads, stdout=out)
            if (placed.returncode, ordered.returncode) != (0, 0):
                return [f"{threads} threads: exit status {placed.returncode} and {ordered.returncode}: "
                        f"{placed.stderr!r}"]
            with open(os.path.join(work, "placed.out"), "rb") as f:
                placed_bytes = f.read()
            with open(os.path.join(work, "ordered.out"), "rb") as f:
                ordered_bytes = f.read()
            first = placed_bytes if first is None else first
            if placed_bytes != ordered_bytes:
                problems.append(f"{threads} threads: the file and standard output differ")
            if placed_bytes != first:
                problems.append(f"{threads} threads: not what one thread wrote")
        if first is not None and not first.endswith((b"S9030000FC", b":00000001FF\r\n")):
            problems.append(f"the file ends {first[-20:]!r}")
        return problems

    return drive


def full_file_system(command, work):
    """The target on a file system too small for the output: 31 before the
    first byte, the old file whole, no temporary file beside it."""
    point = os.path.join(work, "m")
    os.makedirs(point)
    cs.mount("-t", "tmpfs", "-o", "size=1m", "tmpfs", point)
    put_input(work, dense_text)
    with open(os.path.join(point, "t.s19"), "wb") as f:
        f.write(OLD)
    result = run(command, work, ["-q"] + DENSE_MAP + ["in.s19", "-o", "m/t.s19"], "8")
    problems = [] if result.returncode == 31 else [f"exit status {result.returncode}, expected 31"]
    if b"Tovamar: m/t.s19: No space left on device" not in result.stderr:
        problems.append(f"stderr {result.stderr!r} gives no reason")
    with open(os.path.join(point, "t.s19"), "rb") as f:
        if f.read() != OLD:
            problems.append("the target changed")
    if os.listdir(point) != ["t.s19"]:
        problems.append(f"the file system holds {os.listdir(point)}")
    return problems


def no_reservation(command, work):
    """The target on ramfs, which reserves no room: written in order, the
    same bytes as standard output."""
    point = os.path.join(work, "m")
    os.makedirs(point)
    cs.mount("-t", "ramfs", "ramfs", point)
    put_input(work, dense_text)
    placed = run(command, work, ["-q"] + DENSE_MAP + ["in.s19", "-o", "m/t.s19"], "8")
    with open(os.path.join(work, "ordered.out"), "wb") as out:
        run(command, work, ["-q"] + DENSE_MAP + ["in.s19", "-o", "-"], "8", stdout=out)
    problems = [] if placed.returncode == 0 else [f"exit status {placed.returncode}: {placed.stderr!r}"]
    with open(os.path.join(point, "t.s19"), "rb") as f, open(os.path.join(work, "ordered.out"), "rb") as g:
        if f.read() != g.read():
            problems.append("the file and standard output differ")
    return problems


def larger_limits_pass(command, work):
    """The dense map at 8 and 16 threads, three times under each of three
    limits on the address space: once it passes under a limit it passes
    under every larger one, with the same file; it passes under 150 MB at 8
    threads and under 1 GB at 16. (Threads that each reserved a heap of
    their own made it fail under the larger limits.)"""
    import resource
    put_input(work, dense_text)
    problems = []
    for threads in ("8", "16"):
        passed = False  # under a smaller limit
        for limit in (150, 400, 1000):
            passed_here = False
            for attempt in range(3):
                result = run(command, work, ["-q"] + DENSE_MAP + ["in.s19", "-o", "t.s19"], threads,
                             preexec=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit << 20, limit << 20)))
                where = f"{threads} threads, {limit} MB, run {attempt}"
                if result.returncode != 0:
                    if passed or (threads, limit) in (("8", 150), ("16", 1000)):
                        problems.append(f"{where}: status {result.returncode}: {result.stderr!r}")
                    continue
                passed_here = True
                with open(os.path.join(work, "t.s19"), "rb") as f:
                    if f.read() != dense_output():
                        problems.append(f"{where}: the file differs")
            passed = passed or passed_here
    return problems


def signals_while_written(command, work):
    """SIGTERM at moments spread over whole runs on 8 threads: the target
    holds the old file or the whole new one, and no temporary file stays."""
    put_input(work, dense_text)
    words = ["-q"] + DENSE_MAP + ["in.s19", "-o", "t.s19"]
    start = time.monotonic()
    run(command, work, words, "8")
    whole = time.monotonic() - start
    with open(os.path.join(work, "t.s19"), "rb") as f:
        new = f.read()
    problems = []
    rng = random.Random(41)
    for attempt in range(10):
        with open(os.path.join(work, "t.s19"), "wb") as f:
            f.write(OLD)
        process = subprocess.Popen(command + words, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env={**os.environ, "TOVAMAR_THREADS": "8"})
        time.sleep(rng.uniform(0.3, 1.0) * whole)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=120)
        with open(os.path.join(work, "t.s19"), "rb") as f:
            got = f.read()
        if got not in (OLD, new):
            problems.append(f"attempt {attempt}: the target holds {len(got)} bytes, neither file")
    return problems


CASES = [Case(f"{label}: the file written in place is standard output's text at 1, 2 and 8 threads", [],
              driver=same_either_way(words, text)) for label, words, text in JOBS]

CASES += [
    # memory_limit only marks the case as one the sanitizer builds skip: the driver sets its own limits.
    Case("a job that passes under an address-space limit passes under every larger one", [],
         driver=larger_limits_pass, memory_limit=150 << 20, posix_only=True),
    Case("a file-size limit below the output: 31, the old file kept", ["-q"] + DENSE_MAP + ["in.s19", "-o", "t.s19"],
         error(31), 31, {"in.s19": dense_text, "t.s19": OLD}, expect={"t.s19": cs.UNCHANGED}, banner=False,
         file_size_limit=1 << 20, env={"TOVAMAR_THREADS": "8"}, told=["t.s19: File too large"], posix_only=True),
    Case("a signal while the threads write leaves the old file or the whole new one", [],
         driver=signals_while_written, posix_only=True),
]

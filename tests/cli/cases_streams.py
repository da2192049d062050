"""Standard input and output as files: -o - writes the records (or the
report) to standard output and the program's own lines to standard error;
"-" reads standard input; descriptor names write into the open descriptor;
a file-size limit fails as a write."""

import os
import subprocess

import cli_support as cs
from cli_support import warned, warns, ABSENT, COMPLETE, OLD, UNCHANGED, USAGE, Case, converting, error, lines, rec, srec

LINEAR = ["-m", "0", "FFFF", "16"]
AABB_IN = "S1051000AABB85\r\n"
AABB_OUT = srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85")
BANKED_IN = "S2053A8000AA9D\r\n"   # page $3A, window $8000 of -b 8 38
WIDE_IN = "".join(rec(1, a, bytes([a >> 4 & 0xFF]) * 16) + "\r\n" for a in range(0, 0x1000, 16))
GENERATING = "Generating S-Record File: {}\n\n"


def to_stdout(name, words, files, out, err, status=0, **more):
    """A run with -o -: standard output holds exactly out, standard error the
    banner and the program's lines."""
    return Case(name, words, "", status, files, banner=False, stdout_bytes=out, stderr=err, stderr_banner=True,
                **more)


def records_on_stdout(prefix_file, words, want_log):
    """Runs the program with standard output appended to a log that held
    OLD: the log then holds OLD and what the program printed, in order."""

    def drive(command, work):
        log = os.path.join(work, prefix_file)
        with open(log, "wb") as f:
            f.write(OLD)
        with open(log, "ab") as out:
            status = subprocess.run(command + words, cwd=work, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=60).returncode
        with open(log, "rb") as f:
            got = f.read()
        problems = [] if status == 0 else [f"exit status {status}"]
        want = OLD + want_log()
        return problems + ([] if got == want else [f"the log holds {got!r}, expected {want!r}"])

    return drive


def through_pipe(words, want):
    """Standard output is a pipe that another process reads to its end."""

    def drive(command, work):
        process = subprocess.Popen(command + words, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        got, _ = process.communicate(timeout=60)
        problems = [] if process.returncode == 0 else [f"exit status {process.returncode}"]
        return problems + ([] if got == want() else [f"the pipe carried {got!r}"])

    return drive


def random_records_on_stdout(command, work):
    """-rf -o -: standard output holds a whole random image and nothing else."""
    result = subprocess.run(command + ["-rf", "-m", "0", "3FF", "32", "-o", "-"], cwd=work,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    problems = [] if result.returncode == 0 else [f"exit status {result.returncode}"]
    try:
        records = cs.parse_records(result.stdout)
    except ValueError as problem:
        return problems + [f"standard output is no S-record file: {problem}"]
    if [address for _, address, _ in records] != list(range(0, 0x400, 32)):
        problems.append("the records do not cover the map")
    if result.stderr.replace(b"\r\n", b"\n") != (cs.BANNER + GENERATING.format("-")).encode():
        problems.append(f"stderr {result.stderr!r}")
    if os.path.exists(os.path.join(work, "-")):
        problems.append("a file named - was written")
    return problems


REPORT = lines("File 1: a.s19", "File 2: b.s19", "",
               "File 1 Address  File 1 Data    File 2 Address  File 2 Data",
               "--------------  -----------    --------------  -----------",
               "  $00001000         $AA          $00001000         $CC")

CASES = [
    # -o -: the output on standard output, the program's lines on standard error.
    to_stdout("a linear conversion to standard output", LINEAR + ["-o", "-", "in.s19"], {"in.s19": AABB_IN},
              AABB_OUT, converting("in.s19") + COMPLETE, expect={"-": ABSENT, "Out.S19": ABSENT}),
    to_stdout("a banked conversion to standard output", ["-b", "8", "38", "-o", "-", "in.s19"],
              {"in.s19": BANKED_IN}, srec(cs.block(0xE8000, 0, b"\xAA")), converting("in.s19") + COMPLETE),
    to_stdout("a report to standard output", LINEAR + ["-o", "-", "-cl", "b.s19", "a.s19"],
              {"a.s19": "S1041000AA41\r\n", "b.s19": "S1041000CC1F\r\n"}, REPORT, error(28), 28),
    to_stdout("a failed load writes nothing on standard output", ["-m", "0", "FFF", "16", "-o", "-", "in.s19"],
              {"in.s19": "S1052000AABB75\r\n"}, b"", converting("in.s19") + "S1052000AABB75\n" + error(9), 9),
    to_stdout("an unknown word with -o -: the usage on standard error", ["-o", "-", "-x"], {}, b"",
              USAGE + "-x\n" + error(33), 33),
    to_stdout("-o - without its word leaves -o - in force", ["-o", "-", "-o"], {}, b"", error(1), 1),
    Case("a later -o takes the lines back to standard output", LINEAR + ["-o", "-", "-o", "x.s19", "in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": AABB_IN}, expect={"x.s19": AABB_OUT, "-": ABSENT}),
    Case("the CRC with -o - keeps its line on standard output", LINEAR + ["-crc", "-o", "-", "in.s19"],
         cs.crc_line(cs.crc32_bzip2(cs.image(0x10000, 0xFF, [(0x1000, b"\xAA\xBB")]))), 0, {"in.s19": AABB_IN}),
    Case("a random image to standard output", [], driver=random_records_on_stdout),
    to_stdout("-o - is no input of a comparison", LINEAR + ["-o", "-", "-cl", "a.s19", "a.s19"],
              {"a.s19": AABB_IN, "-": OLD}, b"", error(29), 29, expect={"-": UNCHANGED}),

    # "-" reads standard input.
    Case("standard input as the input file", LINEAR + ["-"], converting("-") + COMPLETE, 0, stdin=AABB_IN.encode(),
         expect={"Out.S19": AABB_OUT}),
    to_stdout("standard input to standard output", LINEAR + ["-o", "-", "-"], {}, AABB_OUT,
              converting("-") + COMPLETE, stdin=AABB_IN.encode()),
    Case("standard input as the second file of a comparison", LINEAR + ["-cl", "-", "a.s19"], error(29), 29,
         {"a.s19": AABB_IN}, stdin=AABB_IN.encode()),
    Case("standard input named twice gives 8", LINEAR + ["-cl", "-", "-"], error(8), 8, stdin=AABB_IN.encode()),
    Case("two input words stay refused, whatever they are", ["-", "-"], error(1), 1),

    # Descriptor names write into the open descriptor; naming standard
    # output moves the program's lines to standard error, as -o - does.
    Case("-o /dev/stdout appends the records alone to what standard output appends to", [],
         driver=records_on_stdout("build.log", LINEAR + ["-o", "/dev/stdout", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),
    Case("-o /dev/stdout into a pipe carries the records alone", [],
         driver=through_pipe(LINEAR + ["-o", "/dev/stdout", "in.s19"], lambda: AABB_OUT),
         files={"in.s19": AABB_IN}, posix_only=True),
    to_stdout("-o /dev/fd/1: the lines on standard error", LINEAR + ["-o", "/dev/fd/1", "in.s19"], {"in.s19": AABB_IN},
              AABB_OUT, converting("in.s19") + COMPLETE, posix_only=True),
    to_stdout("-o /proc/self/fd/1: the lines on standard error", LINEAR + ["-o", "/proc/self/fd/1", "in.s19"],
              {"in.s19": AABB_IN}, AABB_OUT, converting("in.s19") + COMPLETE, posix_only=True),
    Case("-o /dev/stderr keeps the lines on standard output", LINEAR + ["-o", "/dev/stderr", "in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": AABB_IN}, stderr=AABB_OUT.decode(), posix_only=True),
    Case("-o /dev/fd/N of a closed descriptor gives 7", LINEAR + ["-o", "/dev/fd/9", "in.s19"],
         converting("in.s19") + error(7), 7, {"in.s19": AABB_IN}, posix_only=True),

    # A file-size limit fails as a write, also where SIGXFSZ would end the process.
    Case("a file-size limit gives 31 and keeps the file", LINEAR + ["in.s19"], converting("in.s19") + error(31), 31,
         {"in.s19": WIDE_IN, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, file_size_limit=4096,
         file_size_signal=True, posix_only=True),
]


def inodes_run_out(command, work):
    folder = os.path.join(work, "m")
    os.mkdir(folder)
    cs.mount("-t", "tmpfs", "-o", "size=1m,nr_inodes=3", "tmpfs", folder)
    keep = os.path.join(folder, "keep.s19")
    with open(keep, "wb") as f:
        f.write(OLD)
    for n in range(10):  # the folder takes no more files
        try:
            open(os.path.join(folder, f"fill{n}"), "wb").close()
        except OSError:
            break
    result = subprocess.run(command + ["-rf", "-m", "0", "FFFFF", "32", "-o", "m/keep.s19"], cwd=work,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    problems = [] if result.returncode == 7 else [f"exit status {result.returncode}, expected 7"]
    with open(keep, "rb") as f:
        if f.read() != OLD:
            problems.append("keep.s19 changed")
    return problems


def bind_mounted_target(command, work):
    with open(os.path.join(work, "in.s19"), "w") as f:
        f.write(AABB_IN)
    for name in ("a.s19", "b.s19"):
        with open(os.path.join(work, name), "wb") as f:
            f.write(OLD)
    cs.mount("--bind", os.path.join(work, "a.s19"), os.path.join(work, "b.s19"))
    result = subprocess.run(command + LINEAR + ["-o", "b.s19", "in.s19"], cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    problems = [] if result.returncode == 0 else [f"exit status {result.returncode}, expected 0"]
    with open(os.path.join(work, "a.s19"), "rb") as f:
        if f.read() != AABB_OUT:
            problems.append("the file mounted over b.s19 does not hold the output")
    return problems


def owner_kept(command, work):
    if os.geteuid() != 0:
        return []
    target = os.path.join(work, "t.s19")
    with open(os.path.join(work, "in.s19"), "w") as f:
        f.write(AABB_IN)
    with open(target, "wb") as f:
        f.write(OLD)
    os.chown(target, 65534, 65534)
    result = subprocess.run(command + LINEAR + ["-o", "t.s19", "in.s19"], cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    problems = [] if result.returncode == 0 else [f"exit status {result.returncode}"]
    status = os.stat(target)
    if (status.st_uid, status.st_gid) != (65534, 65534):
        problems.append(f"t.s19 now belongs to {status.st_uid}:{status.st_gid}")
    return problems


CASES += [
    Case("a replaced file keeps its owner and group", [], driver=owner_kept, posix_only=True),
]

# An image that cannot fit in the memory the run may have gives 24, and no
# temporary file stays.
CASES.append(Case("a random image larger than the memory limit gives 24", ["-rf", "-m", "0", "3FFFFFF", "32"],
                  GENERATING.format("Out.S19") + error(24), 24, {"Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
                  memory_limit=60000 * 1024, posix_only=True))


# What these runs warn of on standard error.
warns(CASES, {
    'a banked conversion to standard output': [warned("checksum", "in.s19", 1, 1)],
})

"""Files are never lost: an output replaces its target only when complete
(failed writes, interruption, links, modes, parallel runs), the report never
replaces a file being compared, and a byte-order mark is no part of a record."""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time

import cli_support

from cli_support import warned, warns, ABSENT, COMPLETE, OLD, UNCHANGED, Case, converting, error, rec, srec

LINEAR = ["-m", "0", "FFFF", "16"]
BOM = b"\xef\xbb\xbf"

AABB_IN = "S1051000AABB85\r\n"
AABB_OUT = srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85")
# 4 KB of data: its output (256 records) is larger than the file-size limit below.
WIDE_IN = "".join(rec(1, a, bytes([a >> 4 & 0xFF]) * 16) + "\r\n" for a in range(0, 0x1000, 16))
SMALL_FILE_LIMIT = 4096
GENERATING = "Generating S-Record File: {}\n\n"


def convert_ok(name, words, files, expect, **more):
    """A conversion of in.s19 that succeeds, among several files."""
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, files, expect=expect, **more)


def symlink(link, target):
    def make(work):
        os.symlink(target, os.path.join(work, link))
    return make


def hard_link(existing, new):
    def make(work):
        os.link(os.path.join(work, existing), os.path.join(work, new))
    return make


def chmod(name, mode):
    def make(work):
        os.chmod(os.path.join(work, name), mode)
    return make


def all_of(*steps):
    def run(work):
        for step in steps:
            step(work)
    return run


def is_link_to(link, target):
    def check(work):
        path = os.path.join(work, link)
        if not os.path.islink(path):
            return [f"{link} is no longer a symbolic link"]
        return [] if os.readlink(path) == target else [f"{link} now leads to {os.readlink(path)}"]
    return check


def has_mode(name, mode):
    def check(work):
        got = stat.S_IMODE(os.stat(os.path.join(work, name)).st_mode)
        return [] if got == mode else [f"{name} has mode {got:o}, expected {mode:o}"]
    return check


def as_nobody(words, status, stdout, modes, expect, files):
    """Runs the program as an ordinary user (root writes where others cannot),
    in a work folder whose and whose files' modes are set first."""

    def drive(command, work):
        def drop():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        # The program runs from a copy that the other user can reach, wherever the build is.
        with tempfile.TemporaryDirectory(prefix="tovamar-exe-") as exe_dir:
            os.chmod(exe_dir, 0o755)
            exe = os.path.join(exe_dir, os.path.basename(command[-1]))
            shutil.copy2(command[-1], exe)
            return run_as_other(command[:-1] + [exe], work, drop)

    def run_as_other(command, work, drop):
        os.chmod(work, 0o777)
        for name, mode in modes.items():
            os.chmod(os.path.join(work, name), mode)
        result = subprocess.run(command + words, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                preexec_fn=drop, timeout=120)
        for name, mode in modes.items():
            os.chmod(os.path.join(work, name), 0o777 if os.path.isdir(os.path.join(work, name)) else 0o666)
        problems = []
        if result.returncode != status:
            problems.append(f"exit status {result.returncode}, expected {status}")
        if result.stdout.decode() != cli_support.BANNER + stdout:
            problems.append(f"stdout {result.stdout!r}")
        for name, want in expect.items():
            path = os.path.join(work, name)
            if want is ABSENT:
                if os.path.exists(path):
                    problems.append(f"{name} exists but must not")
                continue
            with open(path, "rb") as f:
                got = f.read()
            want = files[name].encode() if want is UNCHANGED and isinstance(files[name], str) else \
                files[name] if want is UNCHANGED else want
            if got != want:
                problems.append(f"{name} holds {got[:80]!r}")
        return problems

    return drive


def interrupted(sig, target_exists):
    """Sends a signal while a large random image is being written: the run
    ends by that signal, the target is as before and no temporary file stays."""

    def drive(command, work):
        target = os.path.join(work, "Out.S19")
        if target_exists:
            with open(target, "wb") as f:
                f.write(OLD)
        process = subprocess.Popen(command + ["-rf", "-m", "0", "FFFFFFF", "250"], cwd=work,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        problems = []
        deadline = time.monotonic() + 60
        started = False
        while time.monotonic() < deadline and process.poll() is None:
            temps = [n for n in os.listdir(work) if n.startswith(".Out.S19.")]
            if temps and os.path.getsize(os.path.join(work, temps[0])) > 0:
                started = True
                break
            time.sleep(0.005)
        if not started:
            process.kill()
            process.wait()
            return ["the temporary file was never seen being written"]
        process.send_signal(sig)
        status = process.wait(timeout=60)
        if status != -sig:
            problems.append(f"ended with {status}, not by signal {sig}")
        if target_exists:
            with open(target, "rb") as f:
                if f.read() != OLD:
                    problems.append("the target changed")
        elif os.path.exists(target):
            problems.append("the target was created")
        return problems

    return drive


def parallel_runs(command, work):
    """Two conversions of different inputs to one target, started together,
    again and again: the target is always one whole output."""
    inputs = {"a.s19": "S1051000AABB85\r\n" * 2000, "b.s19": WIDE_IN * 8}
    outputs = {}
    for name, text in inputs.items():
        with open(os.path.join(work, name), "w", newline="") as f:
            f.write(text)
        subprocess.run(command + ["-m", "0", "FFFF", "16", "-o", name + ".out", name], cwd=work,
                       stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(work, name + ".out"), "rb") as f:
            outputs[name] = f.read()
    problems = []
    for _ in range(15):
        runs = [subprocess.Popen(command + ["-m", "0", "FFFF", "16", "-o", "Out.S19", name], cwd=work,
                                 stdout=subprocess.DEVNULL) for name in inputs]
        if [run.wait(timeout=60) for run in runs] != [0, 0]:
            problems.append("a run failed")
        with open(os.path.join(work, "Out.S19"), "rb") as f:
            if f.read() not in outputs.values():
                problems.append("the target is not one run's whole output")
                break
    return problems


CASES = [
    # A failed write keeps what was there.
    Case("a failed write keeps the existing output", LINEAR + ["in.s19"], converting("in.s19") + error(31), 31,
         {"in.s19": WIDE_IN, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, file_size_limit=SMALL_FILE_LIMIT,
         posix_only=True),
    Case("a failed write creates no output", LINEAR + ["in.s19"], converting("in.s19") + error(31), 31,
         {"in.s19": WIDE_IN}, expect={"Out.S19": ABSENT}, file_size_limit=SMALL_FILE_LIMIT, posix_only=True),
    Case("a failed write over the input keeps the input", LINEAR + ["-o", "in.s19", "in.s19"],
         converting("in.s19") + error(31), 31, {"in.s19": WIDE_IN}, expect={"in.s19": UNCHANGED},
         file_size_limit=SMALL_FILE_LIMIT, posix_only=True),
    Case("a failed random image keeps the existing file", ["-rf"], GENERATING.format("Out.S19") + error(31), 31,
         {"Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, file_size_limit=SMALL_FILE_LIMIT, posix_only=True),
    Case("a failed report keeps the existing file", ["-m", "0", "FFFF", "16", "-cl", "b.s19", "a.s19"],
         error(31), 31, {"a.s19": WIDE_IN, "b.s19": "S9030000FC", "Out.S19": OLD}, expect={"Out.S19": UNCHANGED},
         file_size_limit=SMALL_FILE_LIMIT, posix_only=True),
    # A conversion may write over its own input.
    convert_ok("-o naming the input replaces it with the output", LINEAR + ["-o", "in.s19"], {"in.s19": AABB_IN},
               {"in.s19": AABB_OUT}),
    Case("-o naming the input keeps it when the load fails", ["-m", "0", "FFF", "16", "-o", "in.s19", "in.s19"],
         converting("in.s19") + AABB_IN.strip() + "\n" + error(9), 9, {"in.s19": AABB_IN},
         expect={"in.s19": UNCHANGED}),
    convert_ok("a second name of the input as the output", LINEAR + ["-o", "./in.s19"], {"in.s19": AABB_IN},
               {"in.s19": AABB_OUT}),
    # -rf that fails with 24 leaves the file beside it alone.
    Case("-rf failing with 24 keeps an existing file", ["-rf", "-b", "0", "0"], GENERATING.format("Out.S19") +
         error(24), 24, {"Out.S19": OLD}, expect={"Out.S19": UNCHANGED}),
    # Names fopen refuses keep giving 7.
    Case("a folder as the output gives 7", LINEAR + ["-o", "d", "in.s19"], converting("in.s19") + error(7), 7,
         {"in.s19": AABB_IN}, dirs=["d"]),
    Case("the empty output name gives 7", LINEAR + ["-o", "", "in.s19"], converting("in.s19") + error(7), 7,
         {"in.s19": AABB_IN}),
    Case("a missing folder gives 7", LINEAR + ["-o", "no/out.s19", "in.s19"], converting("in.s19") + error(7), 7,
         {"in.s19": AABB_IN}, expect={"no/out.s19": ABSENT}),
    Case("a link loop gives 7", LINEAR + ["-o", "loop1", "in.s19"], converting("in.s19") + error(7), 7,
         {"in.s19": AABB_IN}, prepare=all_of(symlink("loop1", "loop2"), symlink("loop2", "loop1"))),
    # Devices are written directly.
    convert_ok("/dev/null as the output", LINEAR + ["-o", "/dev/null"], {"in.s19": AABB_IN}, {}, posix_only=True),
    Case("/dev/full as the output gives 31", LINEAR + ["-o", "/dev/full", "in.s19"],
         converting("in.s19") + error(31), 31, {"in.s19": AABB_IN}, posix_only=True),
    # Links: the file a link leads to is replaced, the link stays. (Wine shows
    # a POSIX link to a Windows program as a plain file: those cases are
    # POSIX only; the hard-link and 34 cases run for both builds.)
    convert_ok("a symbolic link's file is replaced and the link stays", LINEAR, {"in.s19": AABB_IN, "real": OLD},
               {"real": AABB_OUT}, prepare=symlink("Out.S19", "real"), check=is_link_to("Out.S19", "real"),
               posix_only=True),
    convert_ok("a dangling link gets its file", LINEAR, {"in.s19": AABB_IN}, {"sub/new.s19": AABB_OUT},
               dirs=["sub"], prepare=symlink("Out.S19", "sub/new.s19"), check=is_link_to("Out.S19", "sub/new.s19"),
               posix_only=True),
    convert_ok("a hard link keeps the old contents", LINEAR, {"in.s19": AABB_IN, "Out.S19": OLD},
               {"Out.S19": AABB_OUT, "other": OLD}, prepare=hard_link("Out.S19", "other")),
    # Modes: kept for an existing file, what fopen gives for a new one.
    convert_ok("an existing output keeps its mode", LINEAR, {"in.s19": AABB_IN, "Out.S19": OLD},
               {"Out.S19": AABB_OUT}, prepare=chmod("Out.S19", 0o640), check=has_mode("Out.S19", 0o640),
               posix_only=True),
    convert_ok("a new output gets 0666 less the umask", LINEAR, {"in.s19": AABB_IN}, {"Out.S19": AABB_OUT},
               umask=0o027, check=has_mode("Out.S19", 0o640), posix_only=True),
    Case("a new random image gets 0666 less the umask", ["-rf", "-m", "0", "FF", "16"],
         GENERATING.format("Out.S19"), umask=0o022, check=has_mode("Out.S19", 0o644), posix_only=True),
    # As an ordinary user: files and folders that cannot be written.
    Case("a file that cannot be written gives 7", [], driver=as_nobody(
        LINEAR + ["in.s19"], 7, converting("in.s19") + error(7), {"Out.S19": 0o444},
        {"Out.S19": UNCHANGED}, {"in.s19": AABB_IN, "Out.S19": OLD}),
        files={"in.s19": AABB_IN, "Out.S19": OLD}, posix_only=True),
    Case("a writable file in a read-only folder is written in place", [], driver=as_nobody(
        LINEAR + ["-o", "ro/out.s19", "in.s19"], 0, converting("in.s19") + COMPLETE,
        {"ro/out.s19": 0o666, "ro": 0o555}, {"ro/out.s19": AABB_OUT}, {"in.s19": AABB_IN}),
        files={"in.s19": AABB_IN, "ro/out.s19": OLD}, posix_only=True),
    Case("a new file in a read-only folder gives 7", [], driver=as_nobody(
        LINEAR + ["-o", "ro/out.s19", "in.s19"], 7, converting("in.s19") + error(7),
        {"ro": 0o555}, {"ro/out.s19": ABSENT}, {"in.s19": AABB_IN}),
        files={"in.s19": AABB_IN}, dirs=["ro"], posix_only=True),
    # Interrupted runs leave the target as it was.
    Case("SIGINT while writing keeps the existing file", [], driver=interrupted(signal.SIGINT, True),
         posix_only=True),
    Case("SIGTERM while writing keeps the existing file", [], driver=interrupted(signal.SIGTERM, True),
         posix_only=True),
    Case("SIGHUP while writing creates no file", [], driver=interrupted(signal.SIGHUP, False), posix_only=True),
    Case("SIGQUIT while writing keeps the existing file", [], driver=interrupted(signal.SIGQUIT, True),
         posix_only=True),
    Case("SIGPIPE while writing creates no file", [], driver=interrupted(signal.SIGPIPE, False), posix_only=True),
    Case("parallel runs on one target leave one whole output", [], driver=parallel_runs),
    # The report never replaces a file being compared.
    Case("the default report name naming the second file gives 34", ["-cl", "Out.S19", "new.s19"], error(34), 34,
         {"Out.S19": AABB_IN, "new.s19": "S1051000AABC84\r\n"}, expect={"Out.S19": UNCHANGED}),
    Case("a report naming the input file gives 34", ["-o", "a.s19", "-cb", "b.s19", "a.s19"], error(34), 34,
         {"a.s19": "S1059000112237\r\n", "b.s19": "S9030000FC"}, expect={"a.s19": UNCHANGED}),
    Case("a report naming the input by another path gives 34", ["-o", "./sub/../a.s19", "-cb", "b.s19", "a.s19"],
         error(34), 34, {"a.s19": "S1059000112237\r\n", "b.s19": ""}, dirs=["sub"], expect={"a.s19": UNCHANGED}),
    Case("a report through a symbolic link to the input gives 34", ["-o", "link", "-cb", "b.s19", "a.s19"],
         error(34), 34, {"a.s19": "S1059000112237\r\n", "b.s19": ""}, prepare=symlink("link", "a.s19"),
         expect={"a.s19": UNCHANGED}),
    Case("a report that is a hard link of the second file gives 34", ["-o", "r.txt", "-cb", "b.s19", "a.s19"],
         error(34), 34, {"a.s19": "S1059000112237\r\n", "b.s19": ""}, prepare=hard_link("b.s19", "r.txt"),
         expect={"b.s19": UNCHANGED}),
    Case("34 is found also for equal files", ["-o", "a.s19", "-cb", "a.s19", "a.s19"], error(34), 34,
         {"a.s19": "S1059000112237\r\n"}, expect={"a.s19": UNCHANGED}),
    Case("a missing second file gives 8 before 34", ["-o", "a.s19", "-cb", "none.s19", "a.s19"], error(8), 8,
         {"a.s19": "S1059000112237\r\n"}, expect={"a.s19": UNCHANGED}),
    Case("a report of another name is written", ["-o", "r.txt", "-cb", "b.s19", "a.s19"], error(28), 28,
         {"a.s19": "S1059000112237\r\n", "b.s19": "S9030000FC"},
         expect={"r.txt": b"File 1: a.s19\r\nFile 2: b.s19\r\n\r\n"
                 b"File 1 Address  File 1 Data    File 2 Address  File 2 Data\r\n"
                 b"--------------  -----------    --------------  -----------\r\n"
                 b"  $00001000         $11          $00001000         $FF\r\n"
                 b"  $00001001         $22          $00001001         $FF\r\n"}),
    # A byte-order mark at the start of an input is skipped; elsewhere it is text.
    convert_ok("a byte-order mark before the first record", LINEAR, {"in.s19": BOM + AABB_IN.encode()},
               {"Out.S19": AABB_OUT}),
    convert_ok("a byte-order mark elsewhere is part of its word", LINEAR,
               {"in.s19": AABB_IN.encode() + BOM + b"S1051008CCDD23\r\n"}, {"Out.S19": AABB_OUT}),
    Case("a byte-order mark before the CRC's input", ["-crc", "in.s19"], "Address Map CRC32: 0x92E92957\n\n", 0,
         {"in.s19": BOM + b"S1059000112237\r\n"}),
    Case("a byte-order mark before both files of a comparison", ["-cb", "b.s19", "a.s19"], error(29), 29,
         {"a.s19": BOM + b"S1059000112237\r\n", "b.s19": BOM + b"S1049000115A S10490012248\r\n"},
         expect={"Out.S19": ABSENT}),
]


# What these runs warn of on standard error.
warns(CASES, {
    'a byte-order mark elsewhere is part of its word': [warned("malformed", "in.s19", 2, 1)],
})

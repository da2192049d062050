"""The last edges: an output that cannot be renamed into place is made whole
before it is copied in, and the target keeps its old contents whenever the
copy cannot be done; the report is checked against every input by identity;
nothing raw reaches the console; and every odd input is told of."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time

import cli_support as cs
from cli_support import COMPLETE, OLD, USAGE, Case, converting, error, parse_records, rec, srec

LINEAR = ["-m", "0", "FFFF", "16"]
AABB_IN = "S1051000AABB85\r\n"
AABB_OUT = srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85")
END = "S9030000FC\r\n"
EVIL = "evil\x1b]0;pwned\x07\x1b[2J\nTovamar: fake line.s19"
EVIL_SHOWN = "evil\\x1B]0;pwned\\x07\\x1B[2J\\x0ATovamar: fake line.s19"


def run(command, work, words, preexec=None, env=None):
    return subprocess.run(command + words, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                          preexec_fn=preexec, env=env)


OLD_TIME = 1_000_000_000  # 2001: a time no run of the table gives a file


def full_bind_mount(command, work):
    """A file of a full file system bind-mounted over the target: the rename
    is refused, the target cannot grow, and it keeps its old contents and
    its access and modification times."""
    os.makedirs(os.path.join(work, "m"))
    os.makedirs(os.path.join(work, "B"))
    cs.mount("-t", "tmpfs", "-o", "size=320k", "tmpfs", os.path.join(work, "m"))
    old = "".join(rec(1, a, bytes([a & 0xFF]) * 16) + "\r\n" for a in range(0, 0x2000, 16)).encode()
    with open(os.path.join(work, "m", "t.s19"), "wb") as f:
        f.write(old)
    try:
        with open(os.path.join(work, "m", "fill"), "wb") as f:
            f.write(b"\0" * (400 << 10))
    except OSError:
        pass  # the file system is full
    os.utime(os.path.join(work, "m", "t.s19"), (OLD_TIME, OLD_TIME))
    open(os.path.join(work, "B", "t.s19"), "wb").close()
    cs.mount("--bind", os.path.join(work, "m", "t.s19"), os.path.join(work, "B", "t.s19"))
    result = run(command, work, ["-q", "-rf", "-m", "0", "3FFFF", "16", "-o", "B/t.s19"])
    problems = [] if result.returncode == 31 else [f"exit status {result.returncode}, expected 31"]
    status = os.stat(os.path.join(work, "m", "t.s19"))
    if (int(status.st_atime), int(status.st_mtime)) != (OLD_TIME, OLD_TIME):
        problems.append(f"the target's times moved to {status.st_atime}, {status.st_mtime}")
    with open(os.path.join(work, "m", "t.s19"), "rb") as f:
        if f.read() != old:
            problems.append("the target changed")
    if b"Tovamar: B/t.s19: No space left on device" not in result.stderr:
        problems.append(f"stderr {result.stderr!r} gives no reason")
    return problems


def mount_without_reservation(work, kind):
    """Mounts at m a file system that cannot reserve space: ramfs, or a small
    ext3 file system in a file (2 MiB). The case is skipped where it cannot
    be mounted."""
    point = os.path.join(work, "m")
    os.makedirs(point)
    if kind == "ramfs":
        cs.mount("-t", "ramfs", "ramfs", point)
        return
    if shutil.which("mkfs.ext3") is None:
        raise cs.Skip("no mkfs.ext3 (Debian package e2fsprogs)")
    disk = os.path.join(work, "ext3.img")
    with open(disk, "wb") as f:
        f.truncate(2 << 20)
    if subprocess.run(["mkfs.ext3", "-q", "-F", disk], capture_output=True).returncode != 0:
        raise cs.Skip("mkfs.ext3 failed")
    cs.mount("-o", "loop", disk, point)


def copy_without_reservation(kind, old_size, words, status, fill=0):
    """A target bind-mounted from a file system that cannot reserve space,
    grown or shrunk by the copy: the whole new file, or with the disk full
    (fill bytes written beside it first) the old file unchanged and 31."""

    def drive(command, work):
        mount_without_reservation(work, kind)
        old = bytes(random.Random(old_size).randrange(256) for _ in range(old_size))
        target = os.path.join(work, "m", "t.s19")
        with open(target, "wb") as f:
            f.write(old)
        if fill:
            try:
                with open(os.path.join(work, "m", "fill"), "wb") as f:
                    f.write(b"\0" * fill)
            except OSError:
                pass  # the file system is full
        os.makedirs(os.path.join(work, "B"))
        open(os.path.join(work, "B", "t.s19"), "wb").close()
        cs.mount("--bind", target, os.path.join(work, "B", "t.s19"))
        result = run(command, work, words + ["-o", "B/t.s19"])
        problems = [] if result.returncode == status else [f"exit status {result.returncode}, expected {status}: "
                                                           f"{result.stderr!r}"]
        with open(target, "rb") as f:
            got = f.read()
        if status == 0:
            size = int(words[words.index("-m") + 2], 16) + 1
            problems += [f"the target holds {problem}" for problem in whole_or_old(got, size) if got != old]
            problems += ["the target kept its old contents"] if got == old else []
        elif got != old:
            problems.append("the target changed")
        return problems

    return drive


def nobody(limit=0):
    """What a child process does to run as an ordinary user, with a file-size limit."""

    def drop():
        if limit:
            import resource
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)

    return drop


def read_only_folder(work):
    """ro/t.s19, a file anyone may write, in a folder that takes no new file
    from others, and a temporary folder tmp/ for TMPDIR."""
    os.chmod(work, 0o755)
    os.makedirs(os.path.join(work, "ro"))
    os.makedirs(os.path.join(work, "tmp"))
    os.chmod(os.path.join(work, "tmp"), 0o777)
    target = os.path.join(work, "ro", "t.s19")
    with open(target, "wb") as f:
        f.write(OLD)
    os.chmod(target, 0o666)
    os.chmod(os.path.join(work, "ro"), 0o555)
    return target


def as_nobody(body):
    """Runs body(command, work, env) with the program copied where an
    ordinary user can run it, as root only; the folders are opened again after."""

    def drive(command, work):
        if os.geteuid() != 0:
            return []
        with tempfile.TemporaryDirectory(prefix="tovamar-exe-") as exe_dir:
            os.chmod(exe_dir, 0o755)
            exe = os.path.join(exe_dir, os.path.basename(command[-1]))
            shutil.copy2(command[-1], exe)
            try:
                return body(command[:-1] + [exe], work, {**os.environ, "TMPDIR": os.path.join(work, "tmp")})
            finally:
                if os.path.isdir(os.path.join(work, "ro")):
                    os.chmod(os.path.join(work, "ro"), 0o755)

    return drive


def whole_or_old(got, size):
    """What is wrong with a target that must hold OLD or a whole image of size bytes."""
    if got == OLD:
        return []
    try:
        return [] if sum(len(data) for _, _, data in parse_records(got)) == size else ["part of the new file"]
    except ValueError as problem:
        return [f"neither file: {problem}"]


def folder_takes_no_new_file(limit, status):
    """A writable file in a folder that takes no new file from the user: the
    output is made in the temporary folder (TMPDIR) first; under a file-size
    limit that fails, and the target keeps its old contents."""

    def body(command, work, env):
        target = read_only_folder(work)
        result = run(command, work, ["-q", "-rf", "-m", "0", "3FFFF", "16", "-o", "ro/t.s19"], preexec=nobody(limit),
                     env=env)
        problems = [] if result.returncode == status else [f"exit status {result.returncode}, expected {status}"]
        with open(target, "rb") as f:
            got = f.read()
        if status == 31 and got != OLD:
            problems.append("the target changed")
        if status == 0:
            problems += [f"the target holds {problem}" for problem in whole_or_old(got, 0x40000)]
            problems += [] if got != OLD else ["the target was not written"]
        if os.listdir(os.path.join(work, "tmp")):
            problems.append(f"left in the temporary folder: {os.listdir(os.path.join(work, 'tmp'))}")
        # The write that failed was the one into the temporary folder.
        told = f"Tovamar: TMPDIR {os.path.join(work, 'tmp')}: File too large".encode()
        if status == 31 and told not in result.stderr:
            problems.append(f"stderr {result.stderr!r} gives no reason")
        return problems

    return as_nobody(body)


def signals_spread(command, work, words, target, reset, size, preexec=None, env=None):
    """Runs words 8 times, each ended by SIGTERM at a moment spread over a
    whole run: the target must hold OLD or the whole new image each time."""
    start = time.monotonic()
    run(command, work, words, preexec=preexec, env=env)
    whole = time.monotonic() - start
    problems = []
    rng = random.Random(27)
    for attempt in range(8):
        reset()
        process = subprocess.Popen(command + words, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=preexec, env=env)
        time.sleep(rng.uniform(0.2, 1.0) * whole)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=120)
        with open(target, "rb") as f:
            problems += [f"attempt {attempt}: the target holds {problem}" for problem in whole_or_old(f.read(), size)]
    return problems


def signal_in_folder_without_new_files(command, work, env):
    target = read_only_folder(work)

    def reset():
        os.chmod(os.path.join(work, "ro"), 0o755)
        with open(target, "wb") as f:
            f.write(OLD)
        os.chmod(os.path.join(work, "ro"), 0o555)

    problems = signals_spread(command, work, ["-q", "-rf", "-m", "0", "7FFFFF", "250", "-o", "ro/t.s19"], target,
                              reset, 0x800000, preexec=nobody(), env=env)
    left = os.listdir(os.path.join(work, "tmp"))
    return problems + ([f"left in the temporary folder: {left}"] if left else [])


def bound_target(work):
    """B/t.s19 bind-mounted from a.s19, which holds OLD: the rename into it
    is refused, so the output is copied in."""
    os.makedirs(os.path.join(work, "B"))
    source = os.path.join(work, "a.s19")
    with open(source, "wb") as f:
        f.write(OLD)
    open(os.path.join(work, "B", "t.s19"), "wb").close()
    cs.mount("--bind", source, os.path.join(work, "B", "t.s19"))
    return source


def signal_during_copy(command, work):
    """Signals at moments spread over runs whose output is copied into a
    bind-mounted target: each leaves the old file or the whole new one."""
    source = bound_target(work)

    def reset():
        with open(source, "r+b") as f:
            f.truncate(0)
            f.write(OLD)

    return signals_spread(command, work, ["-q", "-rf", "-m", "0", "7FFFFF", "250", "-o", "B/t.s19"], source, reset,
                          0x800000)


def report_by_identity(words, stdin_file):
    """A comparison whose report would fall on the file read through standard input."""

    def drive(command, work):
        for name, text in (("v.s19", AABB_IN), ("b.s19", "S1051000AACC74\r\n")):
            with open(os.path.join(work, name), "wb") as f:
                f.write(text.encode())
        with open(os.path.join(work, stdin_file), "rb") as source:
            result = subprocess.run(command + words, cwd=work, stdin=source, capture_output=True, timeout=60)
        problems = [] if result.returncode == 34 else [f"exit status {result.returncode}, expected 34"]
        with open(os.path.join(work, "v.s19"), "rb") as f:
            if f.read() != AABB_IN.encode():
                problems.append("v.s19 changed")
        if b"Tovamar: v.s19: the report would take the place of a file being compared" not in result.stderr:
            problems.append(f"stderr {result.stderr!r} does not name the report")
        return problems

    return drive


LONG = "S1051000AABB85" + "0" * 2986  # 3000 characters

CASES = [
    # No file lost where the target cannot be replaced.
    Case("a folder that takes no new file, under a file-size limit, keeps the target", [],
         driver=folder_takes_no_new_file(20480, 31), posix_only=True),
    Case("a folder that takes no new file gets the whole output copied in", [],
         driver=folder_takes_no_new_file(0, 0), posix_only=True),
    Case("a signal in a folder that takes no new file leaves the old or the new whole file", [],
         driver=as_nobody(signal_in_folder_without_new_files), posix_only=True),

    # The report is checked against the inputs by identity.
    Case("the report is the file read through standard input", [],
         driver=report_by_identity(LINEAR + ["-q", "-cl", "b.s19", "-o", "v.s19", "-"], "v.s19")),
    Case("the report is the second file, read through standard input", [],
         driver=report_by_identity(LINEAR + ["-q", "-cl", "-", "-o", "v.s19", "b.s19"], "v.s19")),

    # Numbers beyond their setting are taken as the rules say, and told of.
    Case("every hexadecimal word beyond its width is told of",
         ["-q", "-m", "100000000", "1FFFFFFFF", "16", "-of", "100001000", "-f", "100", "-es", "1FFFFFFFFF",
          "-lfp", "100000000", "-win", "8000", "8FFF", "100000000", "-oo", "100000000", "in.s19"],
         error(4), 4, banner=False,
         told=["warning: -m 100000000: more than 32 bits, taken as $FFFFFFFF",
               "warning: -m 1FFFFFFFF: more than 32 bits, taken as $FFFFFFFF"]),
    Case("the other options' words are told of", ["-q", "-b", "8", "100000000", "-crc", "in.s19"], error(22), 22, banner=False,
         told=["warning: -b 100000000: more than 32 bits, taken as $FFFFFFFF"]),
    Case("-f, -es, -of and -oo beyond their width",
         ["-m", "0", "FFFF", "16", "-of", "100001000", "-f", "100", "-es", "1FFFFFFFFF", "-oo", "100000000", "-crc",
          "in.s19"],
         cs.crc_line(cs.crc32_bzip2(cs.image(0x10000, 0x00, []))), 0, {"in.s19": "S00600004844521B\r\n"},
         told=["warning: -of 100001000: more than 32 bits, taken as $FFFFFFFF",
               "warning: -f 100: more than 8 bits, taken as $00",
               "warning: -es 1FFFFFFFFF: more than 8 bits, taken as $FF",
               "warning: -oo 100000000: more than 32 bits, taken as $FFFFFFFF"]),
    Case("-lfp beyond its width is then a page beyond 32 bits", ["-lfp", "100000000", "-crc", "in.s19"], error(35), 35,
         told=["warning: -lfp 100000000: more than 32 bits, taken as $FFFFFFFF", "-lfp 100000000: pages end at"]),
    Case("-win beyond its width too", ["-win", "8000", "8FFF", "100000000", "-crc", "in.s19"], error(43), 43,
         told=["warning: -win 100000000: more than 32 bits, taken as $FFFFFFFF", "pages end at $3FFFF"]),
    Case("a help word prints no warning", ["-m", "0", "FFFF", "16", "-f", "100", "-h"], USAGE),
    Case("-version prints no warning", ["-m", "0", "FFFF", "16", "-f", "100", "-version"],
         lambda: cs.BANNER[1:-1], banner=False),

    # Nothing raw on the console: names, tokens and words show their control characters.
    Case("a name with escape sequences is shown safely", ["-m", "0", "FFFF", "16", EVIL],
         converting(EVIL_SHOWN) + error(8), 8, told=[EVIL_SHOWN + ": No such file or directory"],
         untold=["\x1b", "\x07"], posix_only=True),
    Case("a token with escape sequences is echoed safely", LINEAR + ["-strict", "in.s19"],
         converting("in.s19") + "S1\\x1B[2J\\x07\\x7F\n" + error(36), 36, {"in.s19": "S1\x1b[2J\x07\x7f\r\n"},
         told=["in.s19:1: not an S-record or malformed (8 characters)"]),
    Case("an unknown word with control characters", ["-x\x1b[2J"], USAGE + "-x\\x1B[2J\n" + error(33), 33),
    Case("UTF-8 in a name stays", LINEAR + ["-q", "fé.s19"], error(8), 8, banner=False, told=["fé.s19: "], posix_only=True),

    # A long token is echoed as its first 514 characters; its reason gives its length.
    Case("a 3000-character token", LINEAR + ["-strict", "in.s19"], converting("in.s19") + LONG[:514] + "...\n" +
         error(36), 36, {"in.s19": AABB_IN + LONG + "\r\n" + END},
         told=["in.s19:2: not an S-record or malformed (3000 characters)"]),
    Case("a token of 514 characters is echoed whole", LINEAR + ["-strict", "in.s19"],
         converting("in.s19") + "S1" + "G" * 512 + "\n" + error(36), 36, {"in.s19": "S1" + "G" * 512 + "\r\n"},
         told=["(514 characters)"]),

    # Help and version that cannot be written.
    Case("-version into a full disk gives 31", ["-version"], "", 31, banner=False, stdout_path="/dev/full",
         told=["standard output: No space left on device"], posix_only=True),
    Case("-h into a full disk gives 31", ["-h"], "", 31, stdout_path="/dev/full",
         told=["standard output: No space left on device"], posix_only=True),
    Case("the usage of no words into a full disk gives 31", [], "", 31, stdout_path="/dev/full",
         told=["standard output: No space left on device"], posix_only=True),

    # Data after the termination record loads, and is told of.
    Case("data records after the termination record", LINEAR + ["in.s19"], converting("in.s19") + COMPLETE, 0,
         {"in.s19": "S0030000FC\r\n" + END + AABB_IN + rec(1, 0x1002, b"\xCC\xDD") + "\r\n" + END},
         expect={"Out.S19": srec(cs.block(0x1000, 0, b"\xAA\xBB\xCC\xDD", 16))},
         told=["warning: in.s19:3: 2 data records after the termination record of line 2"]),
    Case("data after the termination record under -strict", LINEAR + ["-strict", "in.s19"],
         converting("in.s19") + COMPLETE, 0, {"in.s19": END + AABB_IN + END},
         expect={"Out.S19": AABB_OUT},
         told=["warning: in.s19:2: 1 data record after the termination record of line 1"]),
    Case("-strict still wants the last record to end the file", LINEAR + ["-strict", "in.s19"],
         converting("in.s19") + error(39), 39, {"in.s19": END + AABB_IN}, told=["in.s19: the last record"]),

    # Reasons that say what is wrong.
    Case("a map of 4 GiB", ["-m", "0", "FFFFFFFF", "32", "-crc", "in.s19"], error(24), 24, {"in.s19": AABB_IN},
         told=["the map $0-$FFFFFFFF holds 4 GiB, one byte more than a map can: the largest end address for the "
               "start $0 is $FFFFFFFE"]),
    Case("a map of 262144 pages", ["-b", "262144", "0", "-crc", "in.s19"], error(24), 24, {"in.s19": AABB_IN},
         told=["holds 4 GiB, one byte more than a map can"]),
    Case("a map of no pages", ["-b", "0", "0", "-crc", "in.s19"], error(24), 24, {"in.s19": AABB_IN},
         told=["the map of 0 pages holds no bytes"]),
    Case("an end address equal to the start", ["-m", "1000", "1000", "8"], error(4), 4,
         told=["-m 1000 1000 8: the end address must be above the start address"]),
    Case("a count byte below the address and checksum", LINEAR + ["in.s19"],
         converting("in.s19") + "S1021000ED\n" + error(30), 30, {"in.s19": "S1021000ED\r\n"},
         told=["in.s19:1: byte count $02 is below the 3 bytes of an S1 record's address and checksum"]),
    Case("a folder as input", LINEAR + ["-q", "sub"], error(8), 8, banner=False, dirs=["sub"], told=["sub: Is a directory"],
         posix_only=True),
]

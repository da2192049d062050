"""The cases that mount file systems (as root): targets bind-mounted from
full or small file systems, file systems that reserve no room, signals
during a copy into a mounted target. Where mounting is refused the table is
skipped."""

import os
import random
import signal
import subprocess
import time

import cli_support as cs
from cli_support import OLD, Case

from cases_edges import bound_target, copy_without_reservation, full_bind_mount, signal_during_copy
from cases_inplace import DENSE_MAP, dense_text, full_file_system, no_reservation, put_input
from cases_streams import bind_mounted_target, inodes_run_out

def staged_file_left_warns(command, work):
    """A staging file a killed copy left beside the target is named before
    the copy, and left in place."""
    source = bound_target(work)
    left = os.path.join(work, "B", ".t.s19.k1ll3d")
    with open(left, "wb") as f:
        f.write(b"the output of a killed run")
    with open(os.path.join(work, "in.s19"), "wb") as f:
        f.write(cs.rec(1, 0x1000, b"\xAA\xBB").encode() + b"\r\n")
    result = subprocess.run(command + ["-q", "-m", "0", "FFFF", "16", "-o", "B/t.s19", "in.s19"], cwd=work,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    problems = [] if result.returncode == 0 else [f"exit status {result.returncode}: {result.stderr!r}"]
    want = "Tovamar: warning: B/t.s19: B/.t.s19.k1ll3d holds the complete output of an interrupted copy; left in place"
    if want.encode() not in result.stderr:
        problems.append(f"stderr {result.stderr!r} does not name the file left")
    if not os.path.isfile(left):
        problems.append("the file left was removed")
    with open(source, "rb") as f:
        if f.read() != cs.srec("S1131000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF85"):
            problems.append("the target does not hold the output")
    os.remove(left)
    return problems


def killed_copy_leaves_new_file(command, work):
    """SIGKILL at moments around the copy into a bind-mounted target: where
    the run did not finish, the whole new output remains beside the target
    as .t.s19. and six characters."""
    put_input(work, dense_text)
    words = ["-q"] + DENSE_MAP + ["in.s19", "-o"]
    subprocess.run(command + words + ["new.s19"], cwd=work, stdin=subprocess.DEVNULL, check=True, timeout=300)
    with open(os.path.join(work, "new.s19"), "rb") as f:
        new = f.read()
    source = bound_target(work)
    folder = os.path.join(work, "B")
    problems, rng, killed = [], random.Random(42), 0
    for attempt in range(12):
        with open(source, "wb") as f:
            f.write(OLD)
        process = subprocess.Popen(command + words + ["B/t.s19"], cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The copy begins when the target grows to the new length; kill a little after.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None and os.path.getsize(source) == len(OLD):
            pass
        time.sleep(rng.uniform(0, 0.003))
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=60)
        left = [n for n in os.listdir(folder) if n.startswith(".t.s19.")]
        with open(source, "rb") as f:
            got = f.read()
        if process.returncode == 0:
            if got != new or left:
                problems.append(f"attempt {attempt}: a finished run left {left} and a target of {len(got)} bytes")
            continue
        killed += 1
        if len(left) != 1 or not all(len(n) == len(".t.s19.") + 6 for n in left):
            problems.append(f"attempt {attempt}: killed, it left {left} beside the target")
        else:
            with open(os.path.join(folder, left[0]), "rb") as f:
                if f.read() != new:
                    problems.append(f"attempt {attempt}: {left[0]} does not hold the whole new output")
        for name in left:
            os.remove(os.path.join(folder, name))
    if killed == 0:
        problems.append("no attempt was killed before the run finished")
    return problems


CASES = [
    Case("a staging file a killed copy left is named and kept", [],
         driver=cs.mounted(staged_file_left_warns, ["B/t.s19"]), posix_only=True),
    Case("SIGKILL during a copy-in leaves the whole new file beside the target", [],
         driver=cs.mounted(killed_copy_leaves_new_file, ["B/t.s19"]), posix_only=True),
    Case("a full file system under a bind-mounted target keeps it whole, its times too", [],
         driver=cs.mounted(full_bind_mount, ["B/t.s19", "m"]), posix_only=True),
    Case("ramfs: the copy grows the target without a reservation", [],
         driver=cs.mounted(copy_without_reservation("ramfs", 100000, ["-q", "-rf", "-m", "0", "3FFFF", "16"], 0),
                           ["B/t.s19", "m"]), posix_only=True),
    Case("ext3: the copy grows the target without a reservation", [],
         driver=cs.mounted(copy_without_reservation("ext3", 100000, ["-q", "-rf", "-m", "0", "3FFFF", "16"], 0),
                           ["B/t.s19", "m"]), posix_only=True),
    Case("ext3: the copy shrinks the target", [],
         driver=cs.mounted(copy_without_reservation("ext3", 100000, ["-q", "-rf", "-m", "0", "FFF", "16"], 0),
                           ["B/t.s19", "m"]), posix_only=True),
    Case("ext3: space running out midway keeps the old target", [],
         driver=cs.mounted(copy_without_reservation("ext3", 100000, ["-q", "-rf", "-m", "0", "7FFFF", "16"], 31,
                                                    fill=4 << 20), ["B/t.s19", "m"]), posix_only=True),
    Case("a signal during the copy leaves the old or the new whole file", [],
         driver=cs.mounted(signal_during_copy, ["B/t.s19"]), posix_only=True),
    Case("a file system too small for the output: 31 before the first byte, the old file kept", [],
         driver=cs.mounted(full_file_system, ["m"]), posix_only=True),
    Case("a file system that reserves no room is written in order", [],
         driver=cs.mounted(no_reservation, ["m"]), posix_only=True),
    Case("no inode for the temporary file gives 7 and keeps the file", [], driver=cs.mounted(inodes_run_out, ["m"]),
         posix_only=True),
    Case("a file mounted over the target is written in place", [], driver=cs.mounted(bind_mounted_target, ["b.s19"]),
         posix_only=True),
]

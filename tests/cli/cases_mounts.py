"""The cases that mount file systems (as root): targets bind-mounted from
full or small file systems, file systems that reserve no room, signals
during a copy into a mounted target. Where mounting is refused the table is
skipped."""

import cli_support as cs
from cli_support import Case

from cases_edges import copy_without_reservation, full_bind_mount, signal_during_copy
from cases_inplace import full_file_system, no_reservation
from cases_streams import bind_mounted_target, inodes_run_out

CASES = [
    Case("a full file system under a bind-mounted target keeps it whole", [],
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

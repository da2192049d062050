"""What the case tables of the end-to-end tests are written with.

A case runs the program once in a fresh directory holding its input files,
with its words passed as they are (no shell), and checks the exit status,
standard output byte for byte (after the banner, which every run prints
first) and each expected file byte for byte.
"""

import os
import re
import subprocess
import struct
from dataclasses import dataclass, field

BANNER = ""  # set by the runner from the build's version: "\nTovamar v<version>\n\n"


def set_version(version):
    """The version the build gives the program, which its banner shows."""
    global BANNER
    BANNER = f"\nTovamar v{version}\n\n"

USAGE = (
    "Usage: Tovamar [options] Path/FileName\n"
    "Options:\n"
    "        -s2  Output only S2 records\n"
    "        -b  <NumPages> <PPBase> [<SRecBlkSize>]\n"
    "        -ob  Output banked S-Records\n"
    "        -o  <Path/OutputFileName>\n"
    "        -vexa  Convert input to 64 byte S-Records\n"
    "        -mirto  Convert input to 64 byte S-Records\n"
    "        -pellan  Convert input to 8 byte boundary S-Records\n"
    "        -m  <MapStartAddr> <MapEndAddr> <SRecBlkSize>\n"
    "        -es  <FlashErasedStateByte>\n"
    "        -f  <FillByte>\n"
    "        -rf  Fill Memory Map With Random Data\n"
    "        -of  <Offset>  Add offset to each S-Record Load Address\n"
    "        -lp  Convert linear $4000 - $ffff to paged S-Records\n"
    "        -crc  Calculate a 32-bit CRC over the memory range\n"
    "        -cl  <Path/LinearFileName> Compare Linear SRec File to Input File\n"
    "        -cb  <Path/BankedFileName> Compare Banked SRec File to Input File\n"
    "        -lfp  <PageNum>  Page of the fixed window $4000 - $7fff\n"
    "        -strict  Refuse malformed S-Records and bad checksums\n"
    "        -add  <Path/FileName>  Load another S-Record file into the same image\n"
    "        -crop  Leave out data outside the memory map\n"
    "        -win  <Start> <End> <PageNum>  Page of processor addresses Start - End\n"
    "        -oo  <Offset>  Add offset to each written S-Record address\n"
    "        -info  Show where the data lies in the map\n"
    "        -sum  <Method> <Start> <End> <At>  Write a CRC or sum of Start - End at At\n"
    "        -ihex  Write Intel HEX records\n"
    "        -bin  Write the memory map as a binary file\n"
    "        -exclude  <Start> <End>  Leave out Start - End\n"
    "        -header  <Text>  Begin with an S0 record of Text\n"
    "        -start  <Address>  End with a start address of Address\n"
    "        -q  Print no banner or progress lines\n"
    "        -version  Print the version and stop\n\n"
)

TERMINATOR = "S9030000FC"

MESSAGES = {
    1: "Bad option or more than one input file specified\n",
    2: "-s2 option specified more than once\n",
    3: "Reformat option specified more than once\n",
    4: "End Address less than Start Address\n",
    5: "S-Record Block Size Must Be 8 < BlkSize < 251\n",
    6: "Input file not specified\n",
    7: "Can't Open Output File\n",
    8: "Can't Open Input File\n",
    9: "S-Record Data Not In Specified Memory Map\n",
    11: "Must Specify A Memory Map Before the -f Option\n",
    12: "Must Specify A Memory Map Before the -es Option",
    13: "Bad Hex Start Address for -m option\n",
    14: "Bad Hex End Address for -m option\n",
    15: "Bad Decimal Block Size for -m option\n",
    16: "Bad Hex Fill Data for -f option\n",
    17: "Bad Hex Data for -es option",
    18: "Must Specify A Memory Map Before the -of Option\n",
    19: "Bad Hex Load Offset Address for -of option\n",
    20: "-b Option May Only Be Used When Converting Banked S-Records\n",
    21: "Bad Number of 16K banks\n",
    22: "Bad Hex PPAGE Base Value\n",
    23: "Invalid Bank Load Address\n",
    24: "Out of memory\n",
    25: "-cl option specified more than once\n",
    26: "-cb option specified more than once\n",
    27: "-cl & -cb options can't be used at the same time\n",
    28: "Differences In the Input Files Was Detected. See Output File For Details\n",
    29: "No Difference In the Input Files Was Detected\n",
    30: "S-Record Shorter Than Its Byte Count\n",
    31: "Error Writing Output File\n",
    32: "-ob Option Can't Address Memory Above $3FFFFF\n",
    33: "Unknown Option\n",
    34: "Report File Is An Input File\n",
    35: "Bad Hex Page Number for -lfp option\n",
    36: "Malformed S-Record\n",
    37: "S-Record Checksum Error\n",
    38: "No Data Records In Input File\n",
    39: "Input File Ends Without A Termination Record\n",
    40: "No S-Records In Input File\n",
    41: "Records Overwrite Data With Different Values\n",
    42: "Bad Address Range for -win option\n",
    43: "Bad Hex Page Number for -win option\n",
    44: "Bad Hex Output Offset for -oo option\n",
    45: "-oo Option Can't Be Used With -ob\n",
    46: "-oo Offset Moves The Map Past $FFFFFFFF\n",
    48: "Bad Method for -sum option\n",
    49: "Bad Address for -sum option\n",
    50: "-sum Range Outside the Map\n",
    51: "-sum Value Overlaps a Range or Value\n",
    52: "-sum Place Holds Data\n",
    53: "-ihex and -bin Can't Be Used With -ob\n",
    54: "Page $00 Can't Be Written Banked Under -win\n",
    55: "-lp Moves Window Data Onto Other Data\n",
    56: "Bad ELF File\n",
    57: "Bad Range for -exclude option\n",
    58: "Bad Text for -header option\n",
    59: "Bad Address for -start option\n",
}


def error(code):
    """The console line of a code shown by the program."""
    return f"Error:({code}) {MESSAGES[code]}"


def converting(name):
    return f"Converting S-Record File: {name}\n\n"


COMPLETE = "S-Record File Conversion Complete\n"


class SRecFile(bytes):
    """An expected S-record output file; srec_info must read it too."""


def srec(*records):
    """An output S-record file: CR LF after every record, none after the terminator."""
    return SRecFile("".join(r + "\r\n" for r in records).encode() + TERMINATOR.encode())


def lines(*text):
    """A text file of the program's: every line ending in CR LF."""
    return "".join(t + "\r\n" for t in text).encode()


class _Marker:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return self.name


ABSENT = _Marker("ABSENT")        # the file must not exist
UNCHANGED = _Marker("UNCHANGED")  # the file must hold what the case put there


@dataclass
class Case:
    name: str
    args: list
    stdout: str = ""              # what follows the banner (or a callable that gives it)
    status: int = 0
    files: dict = field(default_factory=dict)   # inputs: name -> bytes or str
    dirs: list = field(default_factory=list)    # directories made before the run
    expect: dict = field(default_factory=dict)  # name -> bytes, ABSENT or UNCHANGED
    banner: bool = True
    check: object = None          # callable(work_dir) -> list of problems, for files no table can hold
    stdout_path: str = ""         # standard output goes to this file instead (nothing is compared)
    posix_only: bool = False      # needs a POSIX file system (/dev/full, ...): skipped for Windows builds
    windows_only: bool = False    # Windows file names (backslash separators): only for Windows builds
    prepare: object = None        # callable(work_dir) run after the files are made: links, modes
    file_size_limit: int = 0      # RLIMIT_FSIZE for the run in bytes, SIGXFSZ ignored (POSIX only)
    umask: int = -1               # the run's umask (POSIX only)
    memory_limit: int = 0         # RLIMIT_AS for the run in bytes (POSIX only; skipped under sanitizers)
    driver: object = None         # callable(command, work_dir) -> list of problems: runs the program itself
    stdin: bytes = None           # fed to the program through a pipe (else it reads nothing)
    stderr: str = ""              # standard error exactly, less the lines that begin "Tovamar: "
    told: list = field(default_factory=list)  # facts each "Tovamar: " line set must hold (text or re.Pattern)
    untold: list = field(default_factory=list)  # texts no "Tovamar: " line may hold
    stderr_banner: bool = False   # standard error begins with the banner (the run's lines go there)
    stdout_bytes: bytes = None    # standard output exactly, as bytes (records on standard output): no banner
    env: dict = field(default_factory=dict)  # added to the program's environment
    file_size_signal: bool = False  # with file_size_limit: SIGXFSZ left as the program found it (not ignored)


# The lines the program writes on standard error about what went wrong.
TOLD = "Tovamar: "


def split_told(err):
    """Standard error as the lines that begin "Tovamar: " and the rest."""
    told, rest = [], []
    for line in err.splitlines(keepends=True):
        (told if line.startswith(TOLD) else rest).append(line)
    return [line.rstrip("\n") for line in told], "".join(rest)


SUMMARY = re.compile(r"Tovamar: \d+ bytes? differs? in \d+ ranges?: ")


def told_problems(told, facts, status, untold=()):
    """What is wrong with the "Tovamar: " lines of a run that ended with status."""
    problems = [f"standard error {told!r} holds {text!r}" for text in untold if any(text in line for line in told)]
    if status == 28:
        # A comparison that found differences sums them up in one line.
        summaries = [line for line in told if SUMMARY.match(line)]
        if len(summaries) != 1:
            problems.append(f"standard error {told!r} holds no one summary of the differences")
        if not facts:
            told = [line for line in told if line not in summaries]
    if status not in (0, 28, 29) and not told:
        problems.append("no \"Tovamar: \" line on standard error")
    if status in (0, 28, 29) and not facts and told:
        problems.append(f"standard error tells {told!r} for a run that needs no word")
    text = "\n".join(told)
    for fact in facts:
        found = fact.search(text) if hasattr(fact, "search") else fact in text
        if not found:
            problems.append(f"standard error {told!r} does not hold {getattr(fact, 'pattern', fact)!r}")
    return problems


def warned(kind, name, line, count):
    """The fact of a warning line: its kind ("checksum", "malformed",
    "overwrites"), the file and line of its first place, and its total."""
    return re.compile(rf"warning: {re.escape(name)}:{line}: [^\n]*{kind}[^\n]*\({count} ")


def low_page(name, line, count, page, first=None):
    """The fact of the warning that the map's own rule put $4000-$7FFF data on
    its second-last page (no -lfp or -win range for that window), with the
    hint that fits the map: its last page $FF or $0F, or its first page $00
    (first defaults to 0 for the map of 8 pages the program starts with)."""
    noun = "byte" if count == 1 else "bytes"
    if page + 1 in (0xFF, 0x0F):
        hint = f"; parts whose pages end at $FF or $0F show their third-last page there (-lfp {page - 1:02X})"
    elif (first if first is not None else 0) == 0:
        hint = "; 8-bit parts whose pages start at $00 show page $01 there (-lfp 1)"
    else:
        hint = ""
    line_text = (f"warning: {name}:{line}: {count} {noun} at $4000-$7FFF placed on page ${page:02X}, the map's "
                 f"second-last page, as no -lfp names that window's page{hint}")
    return re.compile(re.escape(line_text) + "$", re.M) if not hint else line_text


def high_page(name, line, count, page):
    """The fact of the warning that the map's own rule put $C000-$FFFF data on
    its last page, on a map whose pages start at $00 and run past $03."""
    noun = "byte" if count == 1 else "bytes"
    return (f"warning: {name}:{line}: {count} {noun} at $C000-$FFFF placed on page ${page:02X}, the map's last page, "
            f"as no -win names that window's page; 8-bit parts whose pages start at $00 show page $03 there "
            f"(-win C000 FFFF 3)")


def warns(cases, table):
    """Gives the cases named in table the facts their runs warn of."""
    by_name = {case.name: case for case in cases}
    for name, facts in table.items():
        by_name[name].told = by_name[name].told + facts


OLD = b"previous contents\r\n"  # what an output file held before a run


def ok(name, words, text, out, out_name="Out.S19", **more):
    """A conversion of in.s19 that succeeds and writes one output file."""
    return Case(name, words + ["in.s19"], converting("in.s19") + COMPLETE, 0, {"in.s19": text},
                expect={out_name: out}, **more)


def refused(name, words, text, code, printed="", **more):
    """A conversion that fails: what it printed (a refused token), then the
    message; an existing output file keeps its contents."""
    return Case(name, words + ["in.s19"], converting("in.s19") + printed + error(code), code,
                {"in.s19": text, "Out.S19": OLD}, expect={"Out.S19": UNCHANGED}, **more)


def block(address, offset, data, size=32, fill=0xFF, kind=None):
    """The output record of one block holding data at the given offset; the
    record type follows the address (S1 below $10000, S2, S3 from $1000000)."""
    if kind is None:
        kind = 1 if address < 0x10000 else 2 if address < 0x1000000 else 3
    body = bytes([fill]) * offset + bytes(data)
    return rec(kind, address, body + bytes([fill]) * (size - len(body)))


def rec(kind, address, data, count=None):
    """One S-record line, with its checksum: kind 1, 2 or 3 sets the address width."""
    width = {1: 2, 2: 3, 3: 4}[kind]
    body = bytes([len(data) + width + 1 if count is None else count])
    body += address.to_bytes(width, "big") + bytes(data)
    checksum = (~sum(body)) & 0xFF
    return f"S{kind}" + body.hex().upper() + f"{checksum:02X}"


def parse_records(content):
    """Splits an output S-record file into (kind, address, data) records.

    Raises ValueError when a line does not end in CR LF, a checksum is wrong,
    or the file does not end with the terminator alone.
    """
    if not content.endswith(TERMINATOR.encode()):
        raise ValueError("file does not end with the terminator")
    body = content[:-len(TERMINATOR)]
    if body and not body.endswith(b"\r\n"):
        raise ValueError("last record line does not end in CR LF")
    records = []
    for text in body.split(b"\r\n")[:-1]:
        if b"\n" in text or b"\r" in text or text[:1] != b"S":
            raise ValueError(f"bad line {text!r}")
        kind = int(text[1:2])
        raw = bytes.fromhex(text[2:].decode())
        if raw[0] != len(raw) - 1 or (sum(raw) & 0xFF) != 0xFF:
            raise ValueError(f"bad count or checksum in {text!r}")
        width = {1: 2, 2: 3, 3: 4}[kind]
        records.append((kind, int.from_bytes(raw[1:1 + width], "big"), raw[1 + width:-1]))
    return records


def crc32_bzip2(data):
    """CRC-32/BZIP2 worked bit by bit: an independent check of the table."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc ^ 0xFFFFFFFF


def crc_line(value):
    """What -crc prints for a CRC value."""
    return f"Address Map CRC32: 0x{value:08X}\n\n"


def image(size, fill, placed):
    """A map image of size bytes of fill with (offset, bytes) placed in it."""
    data = bytearray([fill]) * size
    for offset, values in placed:
        data[offset:offset + len(values)] = values
    return bytes(data)


class Skip(Exception):
    """A case that cannot run here (no right to mount): counted as skipped."""


def mount(*words):
    """mount with these words; where mounting is refused the case is skipped."""
    result = subprocess.run(["mount", *words], capture_output=True)
    if result.returncode != 0:
        raise Skip(f"mount {' '.join(words)}: {result.stderr.decode(errors='replace').strip()}")


def mounted(setup, points):
    """A driver that runs setup(command, work), which mounts something for
    the case, as root where mounting works; the mount points (names in the
    work folder) are unmounted afterwards. Without the right to mount the
    case is skipped."""

    def drive(command, work):
        if os.geteuid() != 0:
            raise Skip("mounting needs root")
        try:
            return setup(command, work)
        finally:
            for point in points:
                subprocess.run(["umount", os.path.join(work, point)], capture_output=True)

    return drive


def segment(address, data=b"", vaddr=None, memsz=None, kind=1, offset=None, filesz=None):
    """A program header of elf_file: a loadable segment (PT_LOAD, kind 1) of
    data at physical address address (virtual address vaddr, else the same)."""
    return {"type": kind, "paddr": address, "vaddr": address if vaddr is None else vaddr, "data": bytes(data),
            "memsz": len(data) if memsz is None else memsz, "offset": offset,
            "filesz": len(data) if filesz is None else filesz}


def elf_file(segments, wide=False, big=False, machine=0, phentsize=None, phnum=None, ident=None, sections=True):
    """An ELF executable as a linker writes one: the file header, the
    program-header table, each segment's bytes, and (sections) one section
    for each loadable segment with bytes, so that objcopy can read it too.
    The keywords make faulty files."""
    order = ">" if big else "<"
    header_size, entry_size, section_size = (64, 56, 64) if wide else (52, 32, 40)
    table_at = header_size
    data_at = table_at + entry_size * len(segments)
    entries, blobs, loaded = b"", b"", []
    for seg in segments:
        offset = seg["offset"] if seg["offset"] is not None else data_at + len(blobs)
        if seg["offset"] is None:
            blobs += seg["data"]
        if seg["type"] == 1 and seg["filesz"] and seg["offset"] is None:
            loaded.append((offset, seg))
        if wide:
            entries += struct.pack(order + "IIQQQQQQ", seg["type"], 5, offset, seg["vaddr"], seg["paddr"],
                                   seg["filesz"], seg["memsz"], 1)
        else:
            entries += struct.pack(order + "IIIIIIII", seg["type"], offset, seg["vaddr"], seg["paddr"],
                                   seg["filesz"], seg["memsz"], 5, 1)
    names = b"\0.shstrtab\0" + b"".join(b".s%d\0" % i for i in range(len(loaded)))
    strings_at = data_at + len(blobs)
    table = b""
    shnum = shoff = shstrndx = 0
    if sections:
        shoff = strings_at + len(names)
        pack = order + ("IIQQQQIIQQ" if wide else "IIIIIIIIII")
        table = bytes(section_size)
        name_at = len(b"\0.shstrtab\0")
        for i, (offset, seg) in enumerate(loaded):
            table += struct.pack(pack, name_at, 1, 6, seg["vaddr"], offset, seg["filesz"], 0, 0, 1, 0)
            name_at += len(b".s%d\0" % i)
        table += struct.pack(pack, 1, 3, 0, 0, strings_at, len(names), 0, 0, 1, 0)
        shnum, shstrndx = len(loaded) + 2, len(loaded) + 1
    head = ident if ident is not None else b"\x7fELF" + bytes([2 if wide else 1, 2 if big else 1, 1]) + bytes(9)
    count = len(segments) if phnum is None else phnum
    size = entry_size if phentsize is None else phentsize
    fields = (2, machine, 1, 0, table_at, shoff, 0, header_size, size, count, section_size, shnum, shstrndx)
    rest = struct.pack(order + ("HHIQQQIHHHHHH" if wide else "HHIIIIIHHHHHH"), *fields)
    return head + rest + entries + blobs + (names + table if sections else b"")


def intel_line(record_type, address, data):
    """One Intel HEX record line, with its checksum."""
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + bytes(data)
    return ":" + body.hex().upper() + f"{-sum(body) & 0xFF:02X}\r\n"

#!/usr/bin/env python3
"""Breaks one rule at a time and runs the tests: every change must make a
test fail.

Each entry of CHANGES below is a one-line change to the program, named by
the rule it breaks. The check copies the tree once into a scratch folder,
configures one build there, and for each change: writes the changed file,
builds incrementally, runs every test (in parallel, stopping at the first
failure), and puts the file back. A change the tests catch is fine; one they
pass is a survivor, printed with its rule. A change whose catching cases
cannot run here (the mount cases, where mounting is refused) is reported as
not judged. The exit status is 1 when any change survives, does not build
or no longer applies to the code (its text is not found exactly once),
else 0.

    python3 tools/mutation_check.py [--work DIR] [--jobs N] [--only WORD]

To add a change: append a Change to CHANGES with the rule family it breaks,
the file, the exact text as it stands (it must occur once in that file) and
what it becomes. Keep it to the smallest edit that breaks the rule the way a
slip would. When code moves, move its changes with it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@dataclass
class Change:
    family: str      # the rule family users flash with
    rule: str        # the rule the change breaks
    path: str        # the file, from the repository's root
    find: str        # the text as it stands: exactly once in the file
    replace: str     # what it becomes
    mounts: bool = False  # caught only by the cases that mount file systems


CHANGES = [
    # The readers' checks.
    Change("readers", "a token shorter than its count asks is refused", "src/Utils.cpp",
           "return SRec.size() < NeededChars(AddrBytes, NumBytes) ? ErrShortRecord : ErrNone;",
           "return SRec.size() + 2 < NeededChars(AddrBytes, NumBytes) ? ErrShortRecord : ErrNone;"),
    Change("readers", "-strict takes exactly the count's characters", "src/Utils.cpp",
           "if (Count > 255 || SRec.size() != 4 + 2 * Count || !SRecData.DataHex ||",
           "if (Count > 255 || SRec.size() < 4 + 2 * Count || !SRecData.DataHex ||"),
    Change("readers", "a record's checksum is checked", "src/Utils.cpp",
           "SRecData.Checked = (Head.Sum & 0xFFu) == 0xFFu ? WholeCheck::Good : WholeCheck::BadChecksum;",
           "SRecData.Checked = (Head.Sum & 0x7Fu) == 0x7Fu ? WholeCheck::Good : WholeCheck::BadChecksum;"),
    Change("readers", "a page byte outside the map is refused", "src/Utils.cpp",
           "if (Page != 0 && (Page < Banks.PPAGEBase || Page > Banks.PPAGEBase + Banks.NumBanks - 1u))",
           "if (Page != 0 && (Page < Banks.PPAGEBase || Page > Banks.PPAGEBase + Banks.NumBanks))"),
    Change("readers", "a banked file has no S3 records", "src/Utils.cpp",
           "if (SRec[1] == '3')\n    return Refuse(SRecData, BankFault::S3Record, 0, 0);",
           "if (SRec[1] == '9')\n    return Refuse(SRecData, BankFault::S3Record, 0, 0);"),

    # Two names of one byte.
    Change("two names", "a byte written under two file addresses with two values is refused",
           "src/load/FileLoad.cpp", "    if (Now == Before)\n      continue;",
           "    if (Now != Before)\n      continue;"),
    Change("two names", "an earlier file's byte given another value is refused", "src/load/FileLoad.cpp",
           "LineText(Format, EarlierLine).c_str(), FileAddress(Offset + I, Before).c_str());\n    return ErrOverwrite;",
           "LineText(Format, EarlierLine).c_str(), FileAddress(Offset + I, Before).c_str());\n    return ErrNone;"),

    # The default page warnings.
    Change("page warnings", "the map's own page for $4000-$7FFF is warned of", "src/pages/ProcessorPages.cpp",
           "if (HiFixedPageNum != UsualLastPage)", "if (HiFixedPageNum == UsualLastPage)"),
    Change("page warnings", "the warning's hint names the third-last page", "src/load/FileLoad.cpp",
           "static_cast<unsigned>(LastPage - 2u));", "static_cast<unsigned>(LastPage - 1u));"),
    Change("page warnings", "pages from $00 are hinted -lfp 1", "src/load/FileLoad.cpp",
           "    else if (FirstPage == 0)", "    else if (FirstPage != 0)"),
    Change("page warnings", "the $C000 window's own page is warned of on pages from $00 past $03",
           "src/pages/ProcessorPages.cpp", "if (PPAGEBase == 0 && HiFixedPageNum > EightBitHighPage)",
           "if (PPAGEBase == 0 && HiFixedPageNum >= EightBitHighPage)"),

    # The window and quarter cuts.
    Change("cuts", "an S1 record is cut where its quarter ends", "src/pages/ProcessorPages.cpp",
           "if (!(Cuts && QuarterEnd < ProcessorTop && A + Bytes - 1u > QuarterEnd && Bytes != 0)) {",
           "if (!(Cuts && QuarterEnd < ProcessorTop && A + Bytes - 1u > QuarterEnd + 1 && Bytes != 0)) {"),
    Change("cuts", "no byte of processor addresses past $FFFF is placed", "src/pages/ProcessorPages.cpp",
           "if (Bytes != 0 && A + Bytes - 1u > ProcessorTop) {", "if (Bytes != 0 && A + Bytes - 1u > ProcessorTop + 8) {"),
    Change("cuts", "an S2 record of a page lies in the window", "src/Utils.cpp",
           "    if (!InWindow(A))\n      return Refuse(SRecData, BankFault::OutsideWindow, Page, A);",
           "    if (!InWindow(A & 0xBFFF))\n      return Refuse(SRecData, BankFault::OutsideWindow, Page, A);"),

    # -lp's move and clash.
    Change("-lp", "a moved block is checked against every block it overlaps", "src/output/ImageEmission.cpp",
           "if (Onto.Target != Onto.Offset || Onto.Offset >= Moved.Target + Moved.Bytes ||\n"
           "          Onto.Offset + Onto.Bytes <= Moved.Target)",
           "if (Onto.Target != Onto.Offset || Onto.Offset != Moved.Target)"),
    Change("-lp", "fill gives way to records, never records to fill", "src/output/ImageEmission.cpp",
           "LeftOut.push_back(Onto.Recorded ? Moved.Offset : Onto.Offset);",
           "LeftOut.push_back(Onto.Offset);"),
    Change("-lp", "two records over one address are refused", "src/output/ImageEmission.cpp",
           "      if (Moved.Recorded && Onto.Recorded) {", "      if (Moved.Recorded && Onto.Recorded && false) {"),

    # -crop.
    Change("-crop", "a piece outside the map is refused without -crop", "src/load/TokenPlacement.h",
           "if (!Spans[I].Whole && !Rules.Crop && !Pieces[I].Refused) {",
           "if (!Spans[I].Whole && !Rules.Crop && !Pieces[I].Refused && I == 0) {"),
    Change("-crop", "what -crop leaves out is counted", "src/load/TokenPlacement.h",
           "    Outcome.LeftOut += static_cast<std::uint32_t>(Piece.Bytes - Bytes);",
           "    Outcome.LeftOut += 0;"),

    # -sum's ranges and values.
    Change("-sum", "a value does not lie in its own range", "src/FlashImage.cpp",
           "if (Overlap(Sum.At, ValueEnd(Sum), Sum.Start, std::uint64_t{Sum.End} + 1)) {",
           "if (Overlap(Sum.At, std::uint64_t{Sum.At} + 1, Sum.Start, std::uint64_t{Sum.End} + 1)) {"),
    Change("-sum", "values that depend on each other in a circle are refused", "src/FlashImage.cpp",
           "if (const std::size_t B = CircleThrough(Sums, I); B != Sums.size()) {",
           "if (const std::size_t B = CircleThrough(Sums, I); B == Sums.size() + 1) {"),
    Change("-sum", "a value is worked out after the values its range holds", "src/FlashImage.cpp",
           "Ready = J == I || Done[J] || !WaitsFor(Sums[I], Sums[J]);", "Ready = true;"),
    Change("-sum", "a value runs to its last byte in the map", "src/FlashImage.cpp",
           "        ValueEnd(Sum) - 1 > Rules.MapEnd) {", "        Sum.At > Rules.MapEnd) {"),
    Change("-sum", "a value's place holds no data", "src/FlashImage.cpp",
           "if (Byte == 0x00 || Byte == 0xFF || !Image.AnyWritten(Offset, 1))",
           "if (Byte == 0x00 || Byte == 0xFF || Image.AnyWritten(Offset, 1))"),
    Change("-sum", ":LE writes the least significant byte first", "src/FlashImage.cpp",
           "const unsigned Shift = 8 * (Sum.LittleEndian ? I : Bytes - 1 - I);",
           "const unsigned Shift = 8 * (Bytes - 1 - I);"),

    # The S-record and Intel HEX writers.
    Change("writers", "an S-record's checksum is the one's complement of its sum", "src/Utils.cpp",
           "Out = PutByte(Out + 2 * std::size_t{Count}, static_cast<std::uint8_t>(~Sum));",
           "Out = PutByte(Out + 2 * std::size_t{Count}, static_cast<std::uint8_t>(-Sum));"),
    Change("writers", "a block of 251 bytes or more above $FFFFFF takes two S3 records", "src/Utils.h",
           "constexpr std::uint8_t MaxS3Bytes = 250;", "constexpr std::uint8_t MaxS3Bytes = 251;"),
    Change("writers", "an Intel HEX checksum is the two's complement", "src/output/RecordWriters.cpp",
           "Out = PutHex8(Out, static_cast<std::uint8_t>(0u - Sum));",
           "Out = PutHex8(Out, static_cast<std::uint8_t>(~Sum));"),
    Change("writers", "a new upper address gets an extended address record", "src/output/RecordWriters.cpp",
           "const bool Needed = !Any || Upper != Latest;", "const bool Needed = !Any || Upper > Latest;"),
    Change("writers", "a failed write ends the ordered writing", "src/platform/Workers.cpp",
           "    if (!GoOn) {\n      Line.End();", "    if (!GoOn && false) {\n      Line.End();"),
    Change("writers", "an Intel HEX block is cut at a 64 KiB boundary", "src/output/RecordWriters.h",
           "return ToBoundary < Bytes ? static_cast<std::size_t>(ToBoundary) : Bytes;", "return Bytes;"),

    Change("writers", "a part drops an extended address record only where the one before made it needless",
           "src/output/ImageEmission.cpp", "Part.FirstUpper == Before.LatestUpper ? Part.LeadChars : 0;",
           "Part.FirstUpper != Before.LatestUpper ? Part.LeadChars : 0;"),
    Change("writers", "the S-record choices decide the count too", "src/output/RecordWriters.h",
           "    Chars += SRecordChars(Type, Count);", "    Chars += SRecordChars('1', Count);"),

    # What loaders expect: the header record and the start address.
    Change("writers", "S9 carries a start address only where every record is S1", "src/output/RecordWriters.cpp",
           "if (FileTop <= '1' && StartAddress <= 0xFFFF)", "if (StartAddress <= 0xFFFF)"),
    Change("writers", "the terminator takes the highest record type of every part", "src/output/ImageEmission.cpp",
           "        FileTop = std::max(FileTop, Edges[Slot].Top);\n", ""),
    Change("writers", "the placed terminator takes the highest record type of every part",
           "src/output/ImageEmission.cpp", "    FileTop = std::max(FileTop, Places[Part].Edges.Top);\n", ""),
    Change("readers", "-header takes 60 characters at most", "src/settings/CommandLine.cpp",
           "constexpr std::size_t MaxHeaderChars = 60;", "constexpr std::size_t MaxHeaderChars = 61;"),
    Change("readers", "-start takes nothing beyond 32 bits", "src/settings/CommandLine.cpp",
           "!ReadNumberWord(Word, 16, Value, &Beyond32) || Beyond32) {",
           "!ReadNumberWord(Word, 16, Value, &Beyond32)) {"),

    # -exclude.
    Change("-exclude", "no record covers an excluded byte", "src/image/ImageStore.h",
           "First + Bytes - 1 >= Range.Start - MapStart)", "First + Bytes - 1 > Range.Start - MapStart)"),
    Change("-exclude", "a piece of a cut block that is all erased is left out", "src/output/ImageEmission.cpp",
           "    if (!IsErased(Block + I, End - I, Erased))\n      Visit(Offset + I, End - I, Block + I);",
           "    Visit(Offset + I, End - I, Block + I);"),
    Change("-exclude", "the ranges are fill for the CRC, -bin and the comparison", "src/FlashImage.cpp",
           "      std::memset(Image.ChunkForWriting(Index) + (From - ChunkStart), Image.Fill(), To - From + 1);",
           "      (void)From;"),
    Change("-exclude", "a range lies wholly in the map", "src/FlashImage.cpp",
           "    if (Range.Start < MapStart || Range.End > MapEnd) {", "    if (Range.Start < MapStart) {"),
    Change("-exclude", "a -sum value may not meet a range", "src/FlashImage.cpp",
           "            Overlap(Sum.At, ValueEnd(Sum), Range.Start, std::uint64_t{Range.End} + 1)) {",
           "            false) {"),
    Change("-exclude", "every whole record written in a range is counted", "src/load/TokenPlacement.h",
           "    Outcome.Excluded += ExcludedBytes(*Rules.Excludes, Span.From, SRecData.NumBytes);", "    (void)0;"),

    # The input formats: told by content, ELF segments, Intel HEX records and bases.
    Change("input formats", "an ELF file is told by its first four bytes", "src/codec/ElfFile.h",
           "Bytes[2] == 'L' && Bytes[3] == 'F';", "Bytes[2] == 'L';"),
    Change("input formats", "an Intel HEX file is told by its first token", "src/load/TokenPlacement.h",
           "return !Token.empty() && Token[0] == ':' ? InputFormat::IntelHex : InputFormat::SRecords;",
           "return !Token.empty() && Token[0] == '#' ? InputFormat::IntelHex : InputFormat::SRecords;"),
    Change("input formats", "ELF: virtual addresses only when every physical one is 0", "src/codec/ElfFile.cpp",
           "AnyPhysical = AnyPhysical || Header.PhysicalAddr != 0;", "AnyPhysical = Header.PhysicalAddr != 0;"),
    Change("input formats", "ELF: only loadable segments are read", "src/codec/ElfFile.cpp",
           "    if (Header.Type != LoadType)\n      continue;", "    if (Header.Type == 0)\n      continue;"),
    Change("input formats", "ELF: a segment's bytes must lie in the file", "src/codec/ElfFile.cpp",
           "Header.FileBytes > FileSize - Header.Offset", "Header.FileBytes > FileSize"),
    Change("input formats", "ELF: p_filesz above p_memsz is refused", "src/codec/ElfFile.cpp",
           "if (Header.FileBytes > Header.MemoryBytes) {", "if (Header.FileBytes > Header.MemoryBytes + 1) {"),
    Change("input formats", "ELF: bytes past $FFFFFFFF are refused", "src/codec/ElfFile.cpp",
           "Header.FileBytes - 1 > AddressTop - Address", "Header.FileBytes - 2 > AddressTop - Address"),
    Change("input formats", "ELF: small program headers are refused", "src/codec/ElfFile.cpp",
           "Head.EntryBytes < Head.Of.EntryBytes", "Head.EntryBytes < Head.Of.EntryBytes - 1"),
    Change("input formats", "ELF: the byte order is read", "src/codec/ElfFile.cpp",
           "Head.Big = Bytes[5] == 2;", "Head.Big = false;"),
    Change("input formats", "ELF: a segment of processor addresses is cut at every quarter", "src/load/ElfLoad.cpp",
           "(A | (QuarterBytes - 1)) - A + 1", "(A | (2 * QuarterBytes - 1)) - A + 1"),
    Change("input formats", "ELF and Intel HEX: an address from $1000000 is refused in banked input", "src/Utils.cpp",
           "  if (Address >= S2AddressLimit)\n    return BankRefusal{BankFault::PastPages, 0, Address};",
           "  if (Address > S2AddressLimit)\n    return BankRefusal{BankFault::PastPages, 0, Address};"),
    Change("input formats", "ELF: a large segment's parts are checked in order", "src/load/ElfLoad.cpp",
           "    if (unsigned Error = Writes.Met(Part.Check))\n      return Error;",
           "    (void)Writes.Met(Part.Check);"),
    Change("input formats", "Intel HEX: an 02 base is the value times 16", "src/codec/IntelHex.h",
           "Base = Segment ? Value << 4 : Value << 16;", "Base = Segment ? Value << 8 : Value << 16;"),
    Change("input formats", "Intel HEX: offsets under an 02 base wrap", "src/codec/IntelHex.h",
           "if (!Base.Segment || std::size_t{Record.Offset} + Count <= 0x10000) {",
           "if (true || std::size_t{Record.Offset} + Count <= 0x10000) {"),
    Change("input formats", "Intel HEX: a record shorter than its data is refused", "src/codec/IntelHex.cpp",
           "if (Token.size() < HexHeadChars + 2 * Count)", "if (Token.size() < HexHeadChars + 2 * Count - 2)"),
    Change("input formats", "Intel HEX: the checksum makes the bytes add up to 0", "src/codec/IntelHex.cpp",
           "Record.Checked = (Sum & 0xFFu) == 0 ? WholeCheck::Good : WholeCheck::BadChecksum;",
           "Record.Checked = (Sum & 0xFFu) == 0xFFu ? WholeCheck::Good : WholeCheck::BadChecksum;"),
    Change("input formats", "Intel HEX -strict: 01 has no data", "src/codec/IntelHex.cpp",
           "  if (Type == HexTypeEnd && Count != 0)\n    return ErrMalformedRecord;", ""),
    Change("input formats", "Intel HEX -strict: the last record is an end record", "src/codec/StrictCheck.h",
           "    LastEnds = Type == 0x01;", "    LastEnds = true;"),
    Change("input formats", "Intel HEX: a piece starts with the base before it", "src/load/ParallelLoad.cpp",
           "  Reader.StartAt(Own.Begin);", "  (void)0;"),
    Change("input formats", "Intel HEX: a span read again starts with the base before it", "src/load/SharedRegions.cpp",
           "  Reader.StartAt(Touch.Begin);", "  (void)0;"),

    # The CRC line and the sums worked in parts.
    Change("-sum", "a later part's CRC is carried over its length when joined", "src/codec/SumMethods.cpp",
           "Register = CarriedOver(Register, LaterBytes) ^ Later.Register;", "Register ^= Later.Register;"),
    Change("-sum", "a later part's CRC starts from 0", "src/codec/SumMethods.cpp",
           "  SumRegister Later(Method);\n  Later.Register = 0;", "  SumRegister Later(Method);"),

    # The safe replacement's commit and restore.
    Change("replacement", "the temporary file takes the target's place", "src/files/FileReplace.cpp",
           "  if (::rename(Temp.c_str(), Target.c_str()) == 0)\n    return CopyResult{CopyOutcome::Copied, {}};",
           "  if (::rename(Temp.c_str(), Target.c_str()) == 0)\n    return CopyResult{CopyOutcome::Untouched, {}};"),
    Change("replacement", "a target that cannot hold the new file is cut back", "src/files/FileReplace.cpp",
           "  if (Error != 0)\n    (void)::ftruncate(Out, OldLength);", "  if (Error != 0)\n    (void)0;",
           mounts=True),
    Change("replacement", "a failed copy puts the target's times back", "src/files/FileReplace.cpp",
           "    (void)::futimens(Out, Times);\n    return CopyResult{CopyOutcome::Untouched, SystemError{Error, 0}};",
           "    return CopyResult{CopyOutcome::Untouched, SystemError{Error, 0}};", mounts=True),
    Change("replacement", "a staging file a killed copy left is named", "src/files/FileReplace.cpp",
           "  TellStagedLeft(From, Notice);\n", "", mounts=True),
    Change("replacement", "a failed run removes its temporary file", "src/files/OutputFile.cpp",
           "  if ((Kind == Writing::Replacing || Kind == Writing::Copying) && !TempPath.empty()) {\n"
           "    RemoveFile(TempPath);",
           "  if ((Kind == Writing::Replacing || Kind == Writing::Copying) && !TempPath.empty()) {\n"
           "    (void)0;"),

    # The comparison's report.
    Change("comparison", "every differing byte is reported", "src/CompareSRecFiles.cpp",
           "      if (Bytes1[I] != Bytes2[I])", "      if (Bytes1[I] != Bytes2[I] && I != 0)"),
    Change("comparison", "the summary joins adjacent addresses into one range", "src/CompareSRecFiles.cpp",
           "if (Bytes++ == 0 || A != Last + 1) {", "if (Bytes++ == 0 || A != Last) {"),
]


def run(words, cwd, log):
    """Runs words, their output added to the log; the exit status and the output."""
    result = subprocess.run(words, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    with open(log, "ab") as out:
        out.write(result.stdout)
    return result.returncode, result.stdout.decode(errors="replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", default=os.path.join(ROOT, "build-mutation"), help="the scratch folder")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", default="", help="only the changes whose family or rule holds this word")
    options = parser.parse_args()

    tree = os.path.join(options.work, "tree")
    build = os.path.join(options.work, "build")
    log = os.path.join(options.work, "log.txt")
    os.makedirs(options.work, exist_ok=True)
    # One scratch copy of the tracked files; the builds after the first are incremental.
    files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
    for name in filter(None, files.decode().split("\0")):
        source, copy = os.path.join(ROOT, name), os.path.join(tree, name)
        if not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        with open(source, "rb") as f:
            data = f.read()
        if not os.path.isfile(copy) or open(copy, "rb").read() != data:
            # Copied with a new modification time, so that the build sees the change.
            shutil.copyfile(source, copy)
            shutil.copymode(source, copy)
    open(log, "w").close()

    def applies(change):
        path = os.path.join(tree, change.path)
        return os.path.isfile(path) and open(path).read().count(change.find) == 1

    stale = [c for c in CHANGES if not applies(c)]
    for change in stale:
        print(f"STALE   {change.family}: {change.rule} ({change.path}: its text is not found exactly once)")
    changes = [c for c in CHANGES if c not in stale and
               (not options.only or options.only in c.family or options.only in c.rule)]

    build_words = ["cmake", "--build", build, "-j", str(options.jobs)]
    if run(["cmake", "-S", tree, "-B", build, "-DTOVAMAR_BUILD_TESTS=ON"], ROOT, log)[0] != 0 or \
            run(build_words, ROOT, log)[0] != 0:
        sys.exit(f"the unchanged tree does not build: see {log}")
    test = ["ctest", "--test-dir", build, "-j", str(options.jobs), "--stop-on-failure", "--timeout", "600"]
    status, output = run(test, ROOT, log)
    if status != 0:
        sys.exit(f"the tests fail on the unchanged tree: see {log}")
    mounts_skipped = any("cli.mounts " in line and "Skipped" in line for line in output.splitlines())

    survivors, unjudged, broken, started = [], [], [], time.monotonic()
    for number, change in enumerate(changes, 1):
        path = os.path.join(tree, change.path)
        with open(path) as f:
            original = f.read()
        with open(path, "w") as f:
            f.write(original.replace(change.find, change.replace))
        try:
            with open(log, "a") as f:
                f.write(f"\n==== {change.family}: {change.rule}\n")
            if run(build_words, ROOT, log)[0] != 0:
                verdict = "DOES NOT BUILD"
                broken.append(change)
            elif run(test, ROOT, log)[0] != 0:
                verdict = "caught"
            elif change.mounts and mounts_skipped:
                verdict = "not judged (the mount cases were skipped)"
                unjudged.append(change)
            else:
                verdict = "SURVIVED"
                survivors.append(change)
        finally:
            with open(path, "w") as f:
                f.write(original)
        print(f"[{number}/{len(changes)}] {verdict}: {change.family}: {change.rule}", flush=True)
    # Back to the unchanged program, so that the scratch build is ready for the next run.
    run(build_words, ROOT, log)

    print(f"{len(changes) - len(survivors) - len(unjudged) - len(broken)} caught, {len(survivors)} survived, "
          f"{len(unjudged)} not judged, {len(stale)} stale, {len(broken)} do not build, "
          f"in {time.monotonic() - started:.0f} s")
    for change in survivors:
        print(f"SURVIVOR {change.family}: {change.rule} ({change.path})")
    sys.exit(1 if survivors or stale or broken else 0)


if __name__ == "__main__":
    main()

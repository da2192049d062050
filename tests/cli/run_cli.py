#!/usr/bin/env python3
"""Runs the end-to-end case tables against one build of the program.

Usage: run_cli.py [--exe PATH] [--runner "wine"] [--crlf-stdout] cases_x.py ...

TOVAMAR_CLI_EXE and TOVAMAR_CLI_RUNNER in the environment take the place of
--exe and --runner. With --crlf-stdout (or TOVAMAR_CLI_CRLF_STDOUT=1), CR LF
in standard output counts as LF: a Windows console writes every line break
that way. Output files are always compared byte for byte.
"""

import argparse
import importlib.util
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cs  # noqa: E402


def load_cases(path):
    found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.CASES


def as_bytes(content):
    if callable(content):  # large inputs are made only when their case runs
        content = content()
    return content.encode() if isinstance(content, str) else bytes(content)


def show(data, limit=600):
    text = repr(data)
    return text if len(text) <= limit else text[:limit] + "..."


def run_case(case, command, crlf_stdout):
    problems = []
    with tempfile.TemporaryDirectory(prefix="tovamar-cli-") as work, \
            tempfile.TemporaryDirectory(prefix="tovamar-out-") as capture:
        for d in case.dirs:
            os.makedirs(os.path.join(work, d), exist_ok=True)
        for name, content in case.files.items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(as_bytes(content))
        if case.prepare is not None:
            case.prepare(work)
        before = set(walk(work))
        if case.driver is not None:
            problems += case.driver(command, work)
            return problems + leftovers(work, before)
        # Output goes to files, not pipes: helper processes of a runner such as
        # wine may keep inherited pipe handles open long after the program ends.
        out_path = case.stdout_path or os.path.join(capture, "stdout")
        err_path = os.path.join(capture, "stderr")
        for attempt in range(2):
            with open(out_path, "wb") as out_file, open(err_path, "wb") as err_file:
                result = subprocess.run(command + list(case.args), cwd=work,
                                        stdin=subprocess.DEVNULL if case.stdin is None else None,
                                        input=case.stdin, stdout=out_file, stderr=err_file, timeout=600,
                                        env={**os.environ, **case.env} if case.env else None,
                                        preexec_fn=limits(case))
            # Under a runner (wine) a program now and then never starts: status 1
            # and not a byte on either stream, which Tovamar itself never ends
            # with (every status but 0 prints its Error: line). Run it once more.
            if not (len(command) > 1 and result.returncode == 1 and not os.path.getsize(err_path) and
                    (case.stdout_path or not os.path.getsize(out_path))) or attempt == 1:
                break
            print(f"note: {case.name}: the runner started nothing (status 1, no output); run again")
        with open(err_path, "rb") as f:
            result.stderr = f.read()
        out = None
        if not case.stdout_path:
            with open(out_path, "rb") as f:
                out = f.read()
        if crlf_stdout and out is not None:
            out = out.replace(b"\r\n", b"\n")
        # A large case's expected output is worked out only when it runs.
        stdout = case.stdout() if callable(case.stdout) else case.stdout
        want_out = ((cs.BANNER if case.banner else "") + stdout).encode()
        if case.stdout_bytes is not None:
            with open(out_path, "rb") as f:
                out = f.read()
            want_out = case.stdout_bytes
        if result.returncode != case.status:
            problems.append(f"exit status {result.returncode}, expected {case.status}")
        if out is not None and out != want_out:
            problems.append(f"stdout {show(out)}\n      expected {show(want_out)}")
        err = result.stderr.replace(b"\r\n", b"\n") if crlf_stdout else result.stderr
        told, rest = cs.split_told(err.decode("utf-8", errors="replace"))
        want_err = (cs.BANNER if case.stderr_banner else "") + case.stderr
        if rest != want_err:
            problems.append(f"stderr {show(rest.encode())}\n      expected {show(want_err.encode())}")
        problems += cs.told_problems(told, case.told, result.returncode, case.untold)
        for name, want in case.expect.items():
            path = os.path.join(work, name)
            if want is cs.ABSENT:
                if os.path.exists(path):
                    problems.append(f"{name} exists but must not")
                continue
            if want is cs.UNCHANGED:
                want = as_bytes(case.files[name])
            elif callable(want):  # large outputs are made only when their case runs
                want = want()
            if not os.path.isfile(path):
                problems.append(f"{name} missing")
                continue
            with open(path, "rb") as f:
                got = f.read()
            if got != want:
                problems.append(f"{name} holds {show(got)}\n      expected {show(want)}")
            elif isinstance(want, cs.SRecFile):
                check = subprocess.run(["srec_info", path], capture_output=True)
                if check.returncode != 0:
                    problems.append(f"srec_info refuses {name}: {check.stderr.decode(errors='replace')}")
        if case.check is not None:
            problems += case.check(work)
        problems += leftovers(work, before)
    return problems


def walk(top):
    for folder, _, names in os.walk(top):
        for name in names:
            yield os.path.relpath(os.path.join(folder, name), top)


def leftovers(work, before):
    """Temporary files of the program's that a run left behind: new names starting with a dot."""
    left = [name for name in set(walk(work)) - before if os.path.basename(name).startswith(".")]
    return [f"temporary file left behind: {name}" for name in sorted(left)]


def limits(case):
    """What the child process sets up before the program starts: a file-size limit, a umask."""
    if not case.file_size_limit and case.umask < 0 and not case.memory_limit:
        return None

    def setup():
        if case.file_size_limit:
            import resource
            import signal
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL if case.file_size_signal else signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))
        if case.umask >= 0:
            os.umask(case.umask)
        if case.memory_limit:
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (case.memory_limit, case.memory_limit))

    return setup


SKIPPED_STATUS = 77  # CTest's SKIP_RETURN_CODE for the CLI tables


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default="")
    parser.add_argument("--runner", default="")
    parser.add_argument("--crlf-stdout", action="store_true")
    parser.add_argument("--sanitized", action="store_true", help="a sanitizer build: no address-space limits")
    parser.add_argument("--version", required=True, help="the version the build gave the program")
    parser.add_argument("tables", nargs="+")
    options = parser.parse_args()
    exe = os.environ.get("TOVAMAR_CLI_EXE") or options.exe
    runner = os.environ.get("TOVAMAR_CLI_RUNNER", options.runner)
    crlf_stdout = options.crlf_stdout or os.environ.get("TOVAMAR_CLI_CRLF_STDOUT") == "1"
    if not exe:
        sys.exit("no program to test: give --exe or TOVAMAR_CLI_EXE")
    if shutil.which("srec_info") is None:
        sys.exit("srec_info (Debian package srecord) is needed to check output files")
    cs.set_version(options.version)
    command = shlex.split(runner) + [os.path.abspath(exe)]
    windows_build = exe.lower().endswith(".exe")

    if runner:
        # A runner's first start may set itself up and say so on standard
        # error (wine: "created the configuration directory"): once, here,
        # not in a case.
        subprocess.run(command + ["-version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    passed = failed = skipped = 0
    seen = set()
    for table in options.tables:
        group = os.path.basename(table)[:-3]
        for case in load_cases(table):
            if (group, case.name) in seen:
                sys.exit(f"two cases of {group} are named {case.name!r}")
            seen.add((group, case.name))
            if ((case.posix_only and windows_build) or (case.windows_only and not windows_build)
                    or (case.memory_limit and options.sanitized)):
                skipped += 1
                continue
            try:
                problems = run_case(case, command, crlf_stdout)
            except cs.Skip as why:
                skipped += 1
                print(f"SKIP {group}: {case.name}: {why}")
                continue
            if problems:
                failed += 1
                print(f"FAIL {group}: {case.name}")
                for p in problems:
                    print(f"    {p}")
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    # A table none of whose cases could run here is reported to CTest as skipped.
    sys.exit(1 if failed else SKIPPED_STATUS if skipped and not passed else 0)


if __name__ == "__main__":
    main()

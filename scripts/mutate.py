#!/usr/bin/env python3
"""Mutation testing of the C++ sources with universalmutator (make mutate).

Each mutant is one small change to one line of a source file. It is built
and, when it builds under the project's warnings, the test programs that
exercise that file run against it; a failing or hanging suite catches it.
A mutant that builds and passes is a survivor: either the tests miss a
fault there, or the change makes no observable difference, which
tests/mutation_triage.txt records with a reason. The run ends with every
survivor that file does not list, and fails if there is one.

The mutants are applied to a scratch copy of the sources in build-mutate/,
never to the work tree, so that a run cut short leaves no mutant behind.

Settings, from the environment (the Makefile passes its variables on):
  FILES       the sources to mutate, separated by spaces
  CHANGED=1   only the lines that differ from BASE, and by default only the
              sources among disk/, tool/ and host/ that differ
  BASE        the commit to compare with (default HEAD: the uncommitted edits)
  MUTANTS     mutants to run per file, overriding the defaults below
  MUTATE_BIN  the folder of universalmutator's commands (default: PATH)
  JOBS        parallel build jobs (default 2)
"""

import fcntl
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutate"
SCRATCH = WORK / "src"
TRIAGE = ROOT / "tests" / "mutation_triage.txt"

DEFAULT_FILES = ["host/posix.cpp", "tool/extract.cpp", "tool/sector_map.cpp",
                 "tool/disk_survey.cpp", "disk/d88_image.cpp", "host/windows.cpp"]
# How many mutants each file gets when it has more, so that a default run
# stays within two hours on a 2-core machine (doc/DEVELOPING.md, "Mutation
# testing", gives the times behind these figures).
DEFAULT_SAMPLE = {"tool/sector_map.cpp": 40, "tool/disk_survey.cpp": 40, "host/windows.cpp": 8}
SAMPLE_OTHERWISE = 25
# Test programs that start the built tool rather than link its libraries:
# they exercise every library the tool links.
TOOL_RUNNERS = ["d88extract_test", "fault_test"]
# The tests of the Windows build that ctest alone runs: the same programs
# under a chosen code page, on a terminal and under Explorer's stand-in.
WINDOWS_CTEST = "OnCodePage|^Terminal\\.|UnderExplorer$"


def say(*words):
    print("mutate:", *words, flush=True)


def fail(message, status=2):
    print("mutate:", message, file=sys.stderr, flush=True)
    sys.exit(status)


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=False, **kwargs)


def find_commands():
    """universalmutator's commands, from MUTATE_BIN or PATH."""
    names = ["mutate", "analyze_mutants", "prioritize_mutants"]
    folder = os.environ.get("MUTATE_BIN")
    found = {}
    for name in names:
        path = os.path.join(folder, name) if folder else shutil.which(name)
        if path and os.access(path, os.X_OK):
            found[name] = path
    missing = [n for n in names if n not in found]
    if missing:
        where = f"in MUTATE_BIN={folder}" if folder else "on PATH"
        fail(f"universalmutator's {', '.join(missing)} not found {where}.\n"
             "  Install it with:  pip install universalmutator\n"
             "  or name the folder of its commands:  make mutate MUTATE_BIN=DIR")
    return found


def git(*args):
    out = run(["git", "-C", str(ROOT), *args], capture_output=True, text=True)
    if out.returncode != 0:
        fail(f"git {' '.join(args)}: {out.stderr.strip()}")
    return out.stdout


def sync_scratch():
    """Copies the work tree's files, uncommitted edits included, into the
    scratch copy. Only files whose bytes differ are written, so that the
    scratch builds stay incremental, and a source that a stopped run left
    mutated is put right."""
    names = git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
    for name in filter(None, names):
        src = ROOT / name
        dst = SCRATCH / name
        if not src.is_file():
            continue  # deleted in the work tree
        data = src.read_bytes()
        if dst.is_file() and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        dst.write_bytes(data)
        shutil.copymode(src, dst)


def changed_lines(name, base):
    """The line numbers of NAME that differ from BASE."""
    if not git("ls-files", "--", name).strip():
        return list(range(1, len((ROOT / name).read_text().splitlines()) + 1))
    lines = []
    for hunk in re.finditer(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", git("diff", "-U0", base, "--", name),
                            re.M):
        start, count = int(hunk.group(1)), int(hunk.group(2) or 1)
        lines.extend(range(start, start + count))
    return lines


class Build:
    """One scratch build directory: the native build, or the Windows one
    run under Wine as make test-windows does."""

    def __init__(self, kind):
        self.kind = kind
        self.dir = WORK / ("build" if kind == "native" else "build-windows")
        self.exe = "" if kind == "native" else ".exe"
        self.env = dict(os.environ)
        self.wine = []
        self.wineserver = None

    def configure(self):
        flags = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DD88_WERROR=ON", "-DD88_BUILD_TESTS=ON",
                 "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
        if self.kind == "windows":
            if run(["bash", str(ROOT / "scripts/install-deps.sh"), "windows"]).returncode:
                fail("the Windows build's packages could not be installed")
            flags.append("-DCMAKE_TOOLCHAIN_FILE=" + str(SCRATCH / "cmake/mingw-w64-x86_64.cmake"))
            self.start_wine()
        say(f"building the {self.kind} scratch copy in {self.dir.relative_to(ROOT)}")
        log = WORK / f"{self.kind}-build.log"
        with open(log, "w") as out:
            ok = run(["cmake", "-S", str(SCRATCH), "-B", str(self.dir), *flags], stdout=out,
                     stderr=subprocess.STDOUT).returncode == 0
            ok = ok and run(["cmake", "--build", str(self.dir), "-j", JOBS], stdout=out,
                            stderr=subprocess.STDOUT).returncode == 0
        if not ok:
            fail(f"the unmutated sources do not build; see {log.relative_to(ROOT)}")
        self.compile_db = {Path(e["file"]).resolve(): e
                           for e in json.loads((self.dir / "compile_commands.json").read_text())}

    def start_wine(self):
        # scripts/wine.sh keeps the prefix in the build directory and starts
        # one wineserver for the run; its settings are taken from a shell.
        script = (f". {shlex.quote(str(ROOT / 'scripts/wine.sh'))}; "
                  f"wine_start {shlex.quote(str(self.dir / 'wineprefix'))} >&2; "
                  'echo "$wine"; echo "$wineserver"; env -0')
        out = run(["bash", "-c", script], capture_output=True, text=True)
        if out.returncode:
            fail("Wine could not be started: " + out.stderr.strip())
        wine, wineserver, env = out.stdout.split("\n", 2)
        self.env = dict(item.split("=", 1) for item in env.split("\0") if "=" in item)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wine, self.wineserver = [wine], wineserver

    def stop(self):
        if self.wineserver:
            run([self.wineserver, "--kill"], env=self.env)

    def library_of(self, name):
        """The CMake target whose object NAME becomes, or None."""
        entry = self.compile_db.get((SCRATCH / name).resolve())
        if entry is None:
            return None
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", entry.get("output") or entry["command"])
        return target.group(1) if target else None

    def test_programs(self, library):
        """The test programs that link LIBRARY, and those that start the tool
        when the tool links it."""
        def links(target_dir):
            # The link line, and the libraries a response file holds for it.
            words = []
            for name in ("link.txt", "linkLibs.rsp"):
                if (target_dir / name).exists():
                    words += (target_dir / name).read_text().split()
            return f"lib{library}.a" in (os.path.basename(w) for w in words)

        programs = []
        for target_dir in sorted((self.dir / "tests" / "CMakeFiles").glob("*.dir")):
            program = target_dir.name[:-len(".dir")]
            if links(target_dir) and (self.dir / "tests" / (program + self.exe)).exists():
                programs.append(program)
        if library == "d88extract" or links(self.dir / "CMakeFiles" / "d88extract.dir"):
            for program in TOOL_RUNNERS:
                if (self.dir / "tests" / (program + self.exe)).exists() and program not in programs:
                    programs.append(program)
        return programs


class Target:
    """One file to mutate, with the build and the suite that judge it."""

    def __init__(self, name, build, programs, sample):
        self.name = name
        self.build = build
        self.programs = programs
        self.sample = sample
        self.slug = name.replace("/", "_")
        self.mutant_dir = WORK / "mutants" / self.slug
        self.results = WORK / "results" / self.slug
        self.generated = self.valid = self.caught = 0
        self.tested = []
        self.survivors = []
        self.equivalent = []
        self.seconds = 0.0
        self.changes = {}
        self.same_code = 0

    def suite_script(self, timeout):
        """The command analyze_mutants runs for each mutant: an incremental
        build of the programs that judge the file, then the programs, each
        under a time limit; a mutant that does not build is written to the
        invalid list and not counted."""
        b = self.build
        targets = " ".join(self.programs + ["d88extract"])
        lines = ["#!/usr/bin/env bash", "set -u",
                 f"log={shlex.quote(str(self.results))}.last.log",
                 f"if ! cmake --build {shlex.quote(str(b.dir))} -j {JOBS} --target {targets} "
                 '>"$log" 2>&1; then',
                 # Known by its bytes: analyze_mutants names the mutant to the
                 # command only on Windows.
                 f"  sha256sum < {shlex.quote(str(SCRATCH / self.name))} | cut -d' ' -f1 "
                 f">> {shlex.quote(str(self.results))}.invalid.txt",
                 "  exit 1", "fi"]
        wine = " ".join(shlex.quote(w) for w in b.wine)
        for program in self.programs:
            path = shlex.quote(str(b.dir / "tests" / (program + b.exe)))
            lines.append(f"timeout -k 10 {timeout} {wine} {path} --gtest_fail_fast "
                         '>>"$log" 2>&1 || exit 1')
        if b.kind == "windows":
            lines.append(f"ctest --test-dir {shlex.quote(str(b.dir))} -R '{WINDOWS_CTEST}' "
                         f'--timeout {timeout} --stop-on-failure >>"$log" 2>&1 || exit 1')
        lines.append("exit 0")
        script = WORK / "results" / (self.slug + ".sh")
        script.write_text("\n".join(lines) + "\n")
        return script


def load_triage():
    """The survivors judged equivalent: blocks of file:, line:, mutant: and
    why:, separated by blank lines."""
    entries = {}
    if not TRIAGE.exists():
        return entries
    block = {}
    for number, text in enumerate(TRIAGE.read_text().splitlines() + [""], 1):
        if text.startswith("#"):
            continue
        if not text.strip():
            if block:
                if set(block) != {"file", "line", "mutant", "why"}:
                    fail(f"{TRIAGE.relative_to(ROOT)}:{number}: an entry needs file:, line:, "
                         "mutant: and why:")
                entries[(block["file"], block["line"], block["mutant"])] = block["why"]
            block = {}
            continue
        field, _, value = text.partition(":")
        block[field.strip()] = value.strip()
    return entries


def changes_in(log):
    """Each written mutant's line and change, from mutate's log: the original
    line and its mutated form without indentation, a change of several
    lines joined by " \\n "."""
    changes = {}
    pattern = re.compile(r"^PROCESSING MUTANT: \d+: (.*?)  ==> (.*?)\.\.\.VALID "
                         r"\[written to (\S+)\]", re.M | re.S)
    for found in pattern.finditer(log):
        new = " \\n ".join(part.strip() for part in found.group(2).split("\n"))
        changes[os.path.basename(found.group(3))] = (found.group(1).strip(), new)
    return changes


def main():
    commands = find_commands()
    changed = os.environ.get("CHANGED", "") not in ("", "0")
    base = os.environ.get("BASE") or "HEAD"
    files = os.environ.get("FILES", "").split()
    if changed and not files:
        files = [f for f in git("diff", "--name-only", base, "--", "disk", "tool", "host").split()
                 if f.endswith(".cpp")]
        files += [f for f in git("ls-files", "--others", "--exclude-standard", "--", "disk", "tool",
                                 "host").split() if f.endswith(".cpp")]
        files = [f for f in files if (ROOT / f).is_file()]
        if not files:
            say(f"no C++ source under disk/, tool/ or host/ differs from {base}")
            return 0
    files = files or DEFAULT_FILES
    for name in files:
        if not (ROOT / name).is_file():
            fail(f"{name}: no such file")
        if not (ROOT / name).read_bytes().isascii():
            # universalmutator drops every non-ASCII byte from the mutants.
            fail(f"{name} holds non-ASCII bytes, which universalmutator would drop")

    WORK.mkdir(exist_ok=True)
    (WORK / "results").mkdir(exist_ok=True)
    # Two runs would apply their mutants to the same scratch copy.
    lock = open(WORK / "lock", "w")  # pylint: disable=consider-using-with
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        fail("another make mutate is running in build-mutate/")
    sync_scratch()
    builds = {"native": Build("native")}
    builds["native"].configure()
    triage = load_triage()
    targets = []
    try:
        for name in files:
            build = builds["native"]
            library = build.library_of(name)
            if library is None:
                if "windows" not in builds:
                    builds["windows"] = Build("windows")
                    builds["windows"].configure()
                build = builds["windows"]
                library = build.library_of(name)
            if library is None:
                fail(f"{name} is compiled by neither the native nor the Windows build")
            programs = build.test_programs(library)
            if not programs:
                fail(f"{name} ({library}) is exercised by no test program")
            sample = int(os.environ.get("MUTANTS") or DEFAULT_SAMPLE.get(name, SAMPLE_OTHERWISE))
            targets.append(Target(name, build, programs, sample))

        for target in targets:
            lines = changed_lines(target.name, base) if changed else None
            if lines == []:
                say(f"{target.name}: no changed line")
                continue
            mutate_file(target, commands, lines, triage)
    finally:
        for build in builds.values():
            build.stop()
    return report(targets, triage)


def mutate_file(target, commands, lines, triage):
    source = SCRATCH / target.name
    shutil.rmtree(target.mutant_dir, ignore_errors=True)
    target.mutant_dir.mkdir(parents=True)
    for old in WORK.glob(f"results/{target.slug}.*"):
        old.unlink()
    args = [commands["mutate"], str(source), "--noCheck", "--mutantDir", str(target.mutant_dir)]
    if lines is not None:
        line_file = Path(f"{target.results}.lines")
        line_file.write_text("\n".join(map(str, lines)) + "\n")
        args += ["--lines", str(line_file)]
    # mutate leaves its scratch files in the working directory.
    out = run(args, cwd=WORK, capture_output=True, text=True)
    Path(f"{target.results}.mutate.log").write_text(out.stdout + out.stderr)
    if out.returncode:
        fail(f"mutate failed on {target.name}; see {target.results}.mutate.log")
    target.changes = changes_in(out.stdout)
    stem = source.stem
    mutants = sorted((p.name for p in target.mutant_dir.glob(f"{stem}.mutant.*{source.suffix}")),
                     key=lambda n: int(n.split(".mutant.")[1].split(".")[0]))
    # With --noCheck, universalmutator also comments out lines that are
    # comments already; such a mutant is the program unchanged.
    mutants = [m for m in mutants if not target.changes[m][0].startswith(("//", "/*", "*"))]
    target.generated = len(mutants)
    say(f"{target.name}: {len(mutants)} mutants; suite: {' '.join(target.programs)}")
    if not mutants:
        return

    # prioritize_mutants orders them so that each is as far as possible from
    # those before it (in place and in kind); the first that compile make the
    # sample. Four times the sample is ranked, since about two in three do not
    # compile.
    ranked = mutants
    if len(mutants) > target.sample:
        listing = Path(f"{target.results}.all")
        listing.write_text("\n".join(mutants) + "\n")
        ranking = Path(f"{target.results}.ranked")
        with open(f"{target.results}.prioritize.log", "w") as log:
            run([commands["prioritize_mutants"], str(listing), str(ranking),
                 str(min(len(mutants), 4 * target.sample)), "--noSDPriority", "--mutantDir",
                 str(target.mutant_dir), "--sourceDir", str(source.parent)],
                cwd=WORK, stdout=log, stderr=subprocess.STDOUT)
        ranked = ranking.read_text().split()
    # A mutant that does not compile under the project's warnings is left
    # out, and so is one the compiler turns into the same code as the
    # original (a reordered list of constants, a line in a branch of the
    # preprocessor this build leaves out): no test could tell them apart.
    chosen = []
    unchanged = assembly(target, source)
    for name in ranked:
        if len(chosen) == target.sample:
            break
        code = assembly(target, target.mutant_dir / name)
        if code == unchanged:
            target.same_code += 1
        elif code is not None:
            chosen.append(name)
    chosen_file = Path(f"{target.results}.chosen")
    chosen_file.write_text("\n".join(chosen) + "\n")

    baseline, seconds = baseline_suite(target)
    if not baseline:
        fail(f"the suite of {target.name} fails without any mutant; see {target.results}.last.log")
    timeout = max(60, int(5 * seconds))
    script = target.suite_script(timeout)
    say(f"{target.name}: running {len(chosen)} mutants (suite {seconds:.0f} s unmutated, "
        f"limit {timeout} s)")
    start = time.time()
    with open(f"{target.results}.analyze.log", "w") as log:
        run([commands["analyze_mutants"], str(source), f"bash {shlex.quote(str(script))}",
             "--mutantDir", str(target.mutant_dir), "--fromFile", str(chosen_file), "--noShuffle",
             "--timeout", str(timeout + 900), "--prefix", str(target.results)],
            cwd=WORK, stdout=log, stderr=subprocess.STDOUT, env=target.build.env)
    target.seconds = time.time() - start
    sync_scratch()  # in case analyze_mutants was stopped with a mutant in place

    def listed(suffix):
        path = Path(f"{target.results}.{suffix}")
        return path.read_text().split() if path.exists() else []

    hashes = set(listed("invalid.txt"))
    invalid = {m for m in listed("killed.txt")
               if hashlib.sha256((target.mutant_dir / m).read_bytes()).hexdigest() in hashes}
    killed = [m for m in listed("killed.txt") if m not in invalid]
    survived = listed("notkilled.txt")
    target.tested = killed + survived
    target.valid = len(target.tested)
    target.caught = len(killed)
    for name in survived:
        old, new = target.changes[name]
        key = (target.name, old, new)
        (target.equivalent if key in triage else target.survivors).append((name, old, new))


def assembly(target, source):
    """The assembly the compiler makes of SOURCE with the file's own flags
    and warnings, without debugging information (which names lines), or
    None when it does not compile."""
    entry = target.build.compile_db[(SCRATCH / target.name).resolve()]
    original = str((SCRATCH / target.name).resolve())
    args = []
    skip = False
    for word in shlex.split(entry["command"]):
        if skip:
            skip = False
            continue
        if word == "-o":
            skip = True
            continue
        if word in ("-c", entry["file"], original):
            continue
        args.append(word)
    args += ["-g0", "-S", "-o", "-", "-iquote", str((SCRATCH / target.name).parent), str(source)]
    out = run(args, cwd=entry["directory"], capture_output=True)
    if out.returncode:
        return None
    # The source's name is the one thing a mutant's copy changes by itself.
    return b"\n".join(line for line in out.stdout.split(b"\n")
                      if not line.lstrip().startswith(b".file"))


def baseline_suite(target):
    """Runs the suite on the unmutated copy; its time sets the limit for the
    mutants."""
    script = target.suite_script(3600)
    start = time.time()
    ok = run(["bash", str(script)], env=target.build.env).returncode == 0
    return ok, time.time() - start


def report(targets, triage):
    left = 0
    print()
    # mutants: written for code lines; same code: left out as compiled to
    # the original's code; valid: run (built under the warnings).
    print(f"{'file':24} {'mutants':>8} {'same code':>10} {'valid':>6} {'caught':>7} "
          f"{'equiv.':>7} {'left':>5} {'s/mutant':>9}")
    for t in targets:
        per = t.seconds / len(t.tested) if t.tested else 0
        print(f"{t.name:24} {t.generated:8} {t.same_code:10} {t.valid:6} {t.caught:7} "
              f"{len(t.equivalent):7} {len(t.survivors):5} {per:9.0f}")
        left += len(t.survivors)
    for t in targets:
        for name, old, new in t.survivors:
            print(f"\nSURVIVOR {t.name} ({t.mutant_dir.relative_to(ROOT)}/{name})")
            print(f"file: {t.name}\nline: {old}\nmutant: {new}")
    # Entries whose line is gone from a file that was run no longer match.
    run_files = {t.name for t in targets}
    for (name, old, _new) in triage:
        if name in run_files and old not in (l.strip() for l in (ROOT / name).read_text()
                                             .splitlines()):
            print(f"\nmutate: {TRIAGE.relative_to(ROOT)} names a line no longer in {name}: {old}")
    if left:
        print(f"\nmutate: {left} survivor(s) neither caught nor in "
              f"{TRIAGE.relative_to(ROOT)}: add a test row that catches each, or an entry "
              "with the reason it makes no observable difference.")
        return 1
    print("\nmutate: every mutant that builds was caught or is judged equivalent")
    return 0


JOBS = os.environ.get("JOBS") or "2"

if __name__ == "__main__":
    sys.exit(main())

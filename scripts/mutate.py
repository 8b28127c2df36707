#!/usr/bin/env python3
"""Mutation testing with universalmutator (make mutate): the C++ sources
and the page's JavaScript.

Each mutant is one small change to one line of a source file. It is built
and the tests that can see that file run against it; a failing or hanging
suite catches it. A mutant that builds and passes is a survivor: either the
tests miss a fault there, or the change makes no observable difference,
which tests/mutation_triage.txt records with a reason. The run ends with
every survivor that file does not list, and fails if there is one.

Each file is judged by the suites of the builds that compile it, one after
the other, each judging only what the ones before let through: the native
build's test programs, then the Windows build's under Wine, then, for what
the browser edition runs, the browser test in Chromium against the page
built from the mutant. The page's scripts (the .js files under web/, but
for web/test/ and web/node_modules/) are judged by the browser test alone.

With CHANGED=1 only the lines that differ from BASE are mutated, and with
them the guards around them (scripts/mutation_guards.py): the conditions on
those lines, of the statements that enclose them and of those beside them.
The run tries a mutant of each operand of each such condition, then as many
more as the file's sample allows.

The mutants are applied to a scratch copy of the sources in build-mutate/,
never to the work tree, so that a run cut short leaves no mutant behind.

Settings, from the environment (the Makefile passes its variables on):
  FILES       the sources to mutate, separated by spaces
  CHANGED=1   only the lines that differ from BASE and their guards, and by
              default only the sources that differ: C++ under disk/, tool/,
              host/ and web/, and the page's scripts
  BASE        the commit to compare with (default HEAD: the uncommitted edits)
  MUTANTS     mutants to run per file, overriding the defaults below (with
              CHANGED=1, besides one for each condition)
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

sys.path.insert(0, str(Path(__file__).resolve().parent))
from mutation_guards import guarded_lines  # noqa: E402  pylint: disable=wrong-import-position

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutate"
SCRATCH = WORK / "src"
TRIAGE = ROOT / "tests" / "mutation_triage.txt"

DEFAULT_CPP = ["host/posix.cpp", "tool/extract.cpp", "tool/sector_map.cpp",
               "tool/disk_survey.cpp", "disk/d88_image.cpp", "host/windows.cpp",
               "tool/command.cpp"]
# How many mutants each file gets when it has more, so that a default run
# stays within two hours on a 2-core machine (doc/DEVELOPING.md, "Mutation
# testing", gives the times behind these figures).
DEFAULT_SAMPLE = {"tool/sector_map.cpp": 40, "tool/disk_survey.cpp": 40, "host/windows.cpp": 8,
                  "tool/command.cpp": 8}
SAMPLE_OTHERWISE = 25
# A page's script is judged by the browser test, up to a minute a mutant:
# a whole run takes a few of each of the page's many scripts, a run of the
# changed lines more of each script changed.
SAMPLE_WEB = 3
SAMPLE_WEB_CHANGED = 8
# Test programs that start the built tool rather than link its libraries:
# they exercise every library the tool links.
TOOL_RUNNERS = ["d88extract_test", "fault_test"]
# The tests of the Windows build that ctest alone runs: the same programs
# under a chosen code page, on a terminal and under Explorer's stand-in.
WINDOWS_CTEST = "OnCodePage|^Terminal\\.|UnderExplorer$|UnderATerminal$"
# The one engine the browser test judges mutants in.
WEB_ENGINE = "chromium"
WEB_ENV = {"NODE_PATH": "/usr/share/nodejs", "PUPPETEER_SKIP_DOWNLOAD": "1"}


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


def is_web_script(name):
    """Whether NAME is one of the page's or its worker's scripts."""
    return (name.startswith("web/") and name.endswith(".js")
            and not name.startswith(("web/test/", "web/node_modules/")))


def is_source(name):
    """Whether NAME is a source make mutate mutates."""
    return (name.endswith(".cpp") and name.startswith(("disk/", "tool/", "host/", "web/"))
            or is_web_script(name))


def web_scripts():
    """The page's scripts as the work tree holds them."""
    names = git("ls-files", "--cached", "--others", "--exclude-standard", "--", "web").split()
    return sorted(n for n in names if is_web_script(n) and (ROOT / n).is_file())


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


def ascii_javascript(text):
    """TEXT with every character outside ASCII written as a \\u escape,
    which JavaScript reads as the same character in a string, a template,
    a regular expression or a name, and which a comment does not mind:
    universalmutator drops every non-ASCII byte from its mutants."""
    def escape(c):
        code = ord(c)
        return c if code < 128 else (f"\\u{code:04x}" if code < 0x10000 else f"\\u{{{code:x}}}")
    return "".join(escape(c) for c in text)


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
        self.compile_db = {}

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

    def judge_of(self, name):
        """What judges NAME in this build, or None when it is not compiled."""
        library = self.library_of(name)
        if library is None:
            return None
        programs = self.test_programs(library)
        return Judge(self, name, programs) if programs else None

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

    def suite_lines(self, judge, timeout, log):
        """The suite script's lines after the build: each program under a
        time limit, and for Windows the ctest cases of its own."""
        lines = []
        wine = " ".join(shlex.quote(w) for w in self.wine)
        for program in judge.programs:
            path = shlex.quote(str(self.dir / "tests" / (program + self.exe)))
            lines.append(f"timeout -k 10 {timeout} {wine} {path} --gtest_fail_fast "
                         f'>>"{log}" 2>&1 || exit 1')
        if self.kind == "windows":
            lines.append(f"ctest --test-dir {shlex.quote(str(self.dir))} -R '{WINDOWS_CTEST}' "
                         f'--timeout {timeout} --stop-on-failure >>"{log}" 2>&1 || exit 1')
        return lines

    def build_command(self, judge):
        targets = " ".join(judge.programs + ["d88extract"])
        return f"cmake --build {shlex.quote(str(self.dir))} -j {JOBS} --target {targets}"


class WebBuild:
    """The browser edition built from the scratch copy with Emscripten, and
    the browser test in one engine against it, with the native tool and
    test-disk writer of the unmutated sources."""

    kind = "web"

    def __init__(self, native):
        self.native = native
        self.dir = WORK / "build-emscripten"
        self.page = WORK / "build-web"
        self.tools = WORK / "web-tools"
        self.env = {**os.environ, **WEB_ENV}
        self.compile_db = {}

    def configure(self):
        if run(["bash", str(ROOT / "scripts/install-deps.sh"), "web"]).returncode:
            fail("the browser edition's packages could not be installed")
        # The page's libraries, as make web installs them from the lock file.
        if run(["make", "-C", str(ROOT), "web/node_modules/.installed"], env=self.env).returncode:
            fail("the page's npm packages could not be installed")
        modules = SCRATCH / "web" / "node_modules"
        if not modules.exists():
            modules.symlink_to(ROOT / "web" / "node_modules")
        say(f"building the browser edition of the scratch copy in {self.dir.relative_to(ROOT)}")
        log = WORK / "web-build.log"
        with open(log, "w") as out:
            ok = run(["emcmake", "cmake", "-S", str(SCRATCH), "-B", str(self.dir),
                      "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DD88_WERROR=ON",
                      f"-DD88_WEB_OUT={self.page}", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                     stdout=out, stderr=subprocess.STDOUT, env=self.env).returncode == 0
            ok = ok and run(["cmake", "--build", str(self.dir), "-j", JOBS, "--target",
                             "d88web_page"], stdout=out, stderr=subprocess.STDOUT,
                            env=self.env).returncode == 0
        if not ok:
            fail(f"the unmutated page does not build; see {log.relative_to(ROOT)}")
        db = self.dir / "compile_commands.json"
        self.compile_db = {Path(e["file"]).resolve(): e
                           for e in json.loads(db.read_text())} if db.exists() else {}

    def keep_tools(self):
        """The native tool and test-disk writer, built from the unmutated
        sources and kept apart, so that no mutant of theirs judges the page."""
        sync_scratch()
        if run(["cmake", "--build", str(self.native.dir), "-j", JOBS, "--target", "d88extract",
                "make_web_test_disks"], capture_output=True).returncode:
            fail("the native tool does not build for the browser test")
        self.tools.mkdir(exist_ok=True)
        shutil.copy2(self.native.dir / "d88extract", self.tools / "d88extract")
        shutil.copy2(self.native.dir / "tests" / "make_web_test_disks",
                     self.tools / "make_web_test_disks")

    def judge_of(self, name):
        if is_web_script(name) or (SCRATCH / name).resolve() in self.compile_db:
            return Judge(self, name, ["browser_test"])
        return None

    def stop(self):
        pass

    def suite_lines(self, judge, timeout, log):
        del judge
        test = ROOT / "web" / "test" / "browser_test.mjs"
        args = ["node", str(test), "--page", str(self.page), "--tool", str(self.tools / "d88extract"),
                "--disks", str(self.tools / "make_web_test_disks"), "--work", str(WORK / "web-test"),
                "--engines", WEB_ENGINE, "--fail-fast", "1"]
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in WEB_ENV.items())
        return [f"{env} timeout -k 10 {timeout} {' '.join(shlex.quote(a) for a in args)} "
                f'>>"{log}" 2>&1 || exit 1']

    def build_command(self, judge):
        del judge
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in WEB_ENV.items())
        return f"{env} cmake --build {shlex.quote(str(self.dir))} -j {JOBS} --target d88web_page"


class Judge:
    """One build's suite for one file."""

    def __init__(self, build, name, programs):
        self.build = build
        self.name = name
        self.programs = programs
        self.seconds = 0.0
        self.tested = 0

    def script(self, prefix, timeout):
        """The command analyze_mutants runs for each mutant: an incremental
        build of what judges the file, then the suite, each program under a
        time limit; a mutant that does not build is written to the invalid
        list and not counted."""
        log = f"{prefix}.last.log"
        lines = ["#!/usr/bin/env bash", "set -u",
                 f": >{shlex.quote(log)}",
                 f"if ! {self.build.build_command(self)} >>{shlex.quote(log)} 2>&1; then",
                 # Known by its bytes: analyze_mutants names the mutant to the
                 # command only on some hosts.
                 f"  sha256sum < {shlex.quote(str(SCRATCH / self.name))} | cut -d' ' -f1 "
                 f">> {shlex.quote(prefix)}.invalid.txt",
                 "  exit 1", "fi"]
        lines += self.build.suite_lines(self, timeout, log)
        lines.append("exit 0")
        path = Path(f"{prefix}.sh")
        path.write_text("\n".join(lines) + "\n")
        return path


class Target:
    """One file to mutate, with the suites that judge it."""

    def __init__(self, name, sample):
        self.name = name
        self.sample = sample
        self.slug = name.replace("/", "_")
        self.mutant_dir = WORK / "mutants" / self.slug
        self.results = WORK / "results" / self.slug
        self.judges = []
        self.generated = self.valid = self.caught = 0
        self.survivors = []
        self.equivalent = []
        self.changes = {}
        self.same_code = 0
        self.lines = None        # the lines to mutate, or None for all
        self.conditions = []     # the conditions a mutant each is wanted of
        self.uncovered = []      # those no mutant that builds was found for
        self.negated = 0         # those tried by a mutant of the run's own
        self.javascript = name.endswith(".js")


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
    """Each written mutant's line number and change, from mutate's log: the
    original line and its mutated form without indentation, a change of
    several lines joined by " \\n "."""
    changes = {}
    pattern = re.compile(r"^PROCESSING MUTANT: (\d+): (.*?)  ==> (.*?)\.\.\.VALID "
                         r"\[written to (\S+)\]", re.M | re.S)
    for found in pattern.finditer(log):
        new = " \\n ".join(part.strip() for part in found.group(3).split("\n"))
        changes[os.path.basename(found.group(4))] = (int(found.group(1)), found.group(2).strip(),
                                                     new)
    return changes


def change_span(source_lines, mutant_path, number):
    """The columns of line NUMBER that a mutant changes, as (start, end):
    an insertion where they are equal."""
    if number < 1 or number > len(source_lines):
        return 0, 0
    old = source_lines[number - 1]
    mutant = mutant_path.read_text(errors="replace").split("\n")
    new = mutant[number - 1] if number <= len(mutant) else ""
    if len(mutant) != len(source_lines) and new.strip() == old.strip():
        return len(old), len(old)  # a line added after it
    start = 0
    while start < min(len(old), len(new)) and old[start] == new[start]:
        start += 1
    end_old, end_new = len(old), len(new)
    while end_old > start and end_new > start and old[end_old - 1] == new[end_new - 1]:
        end_old -= 1
        end_new -= 1
    return start, end_old


def code_of(target, source):
    """What SOURCE compiles to, to tell a mutant that changes nothing from
    one that does, or None when it does not compile: for C++, the assembly
    the compiler makes with the file's own flags and warnings, without
    debugging information (which names lines); for a script, esbuild's
    minified form."""
    if target.javascript:
        out = run(["esbuild", "--minify", "--log-level=error", str(source)], capture_output=True)
        return None if out.returncode else out.stdout
    build = target.judges[0].build
    entry = build.compile_db[(SCRATCH / target.name).resolve()]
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
    assembly = WORK / "results" / "assembly.s"
    args += ["-g0", "-S", "-o", str(assembly), "-iquote", str((SCRATCH / target.name).parent),
             str(source)]
    out = run(args, cwd=entry["directory"], capture_output=True, env=build.env)
    if out.returncode or not assembly.exists():
        return None
    code = assembly.read_bytes()
    assembly.unlink()
    # The source's name is the one thing a mutant's copy changes by itself.
    return b"\n".join(line for line in code.split(b"\n")
                      if not line.lstrip().startswith(b".file"))


def negated(target, condition, text, suffix):
    """Writes the mutant of TEXT that negates CONDITION, and returns its
    name, or None when it spans lines that do not allow it."""
    lines = text.split("\n")
    (first, start, _), (last, _, end) = condition.segments[0], condition.segments[-1]
    if first < 1 or last > len(lines):
        return None
    old = lines[first - 1]
    lines[last - 1] = lines[last - 1][:end] + ")" + lines[last - 1][end:]
    lines[first - 1] = lines[first - 1][:start] + "!(" + lines[first - 1][start:]
    numbers = [int(n.split(".mutant.")[1].split(".")[0]) for n in target.changes]
    name = f"{Path(target.name).stem}.mutant.{max(numbers, default=0) + 1}{suffix}"
    (target.mutant_dir / name).write_text("\n".join(lines))
    new = " \\n ".join(line.strip() for line in lines[first - 1:last])
    target.changes[name] = (first, old.strip(), new)
    return name


def mutate_file(target, commands):
    """Writes the file's mutants and chooses the sample: a mutant of each
    condition wanted, then as many others as the sample allows, in the
    order prioritize_mutants ranks them."""
    source = SCRATCH / target.name
    shutil.rmtree(target.mutant_dir, ignore_errors=True)
    target.mutant_dir.mkdir(parents=True)
    for old in WORK.glob(f"results/{target.slug}.*"):
        old.unlink()
    # A script outside ASCII is mutated in its \u form, the same program.
    mutated = source
    text = source.read_text()
    if target.javascript and not text.isascii():
        mutated = WORK / "ascii" / target.slug / source.name
        mutated.parent.mkdir(parents=True, exist_ok=True)
        text = ascii_javascript(text)
        mutated.write_text(text)
    if target.lines is not None:
        target.lines, target.conditions = guarded_lines(text, target.lines, target.javascript)
    args = [commands["mutate"], str(mutated), "--noCheck", "--mutantDir", str(target.mutant_dir)]
    if target.lines is not None:
        line_file = Path(f"{target.results}.lines")
        line_file.write_text("\n".join(map(str, target.lines)) + "\n")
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
    mutants = [m for m in mutants if m in target.changes
               and not target.changes[m][1].startswith(("//", "/*", "*"))]
    target.generated = len(mutants)
    say(f"{target.name}: {len(mutants)} mutants; judged by "
        f"{', '.join(j.build.kind + ' (' + ' '.join(j.programs) + ')' for j in target.judges)}")
    if not mutants:
        return []

    # prioritize_mutants orders them so that each is as far as possible from
    # those before it (in place and in kind); the first that compile make the
    # sample. Four times the sample is ranked, since about two in three do not
    # compile, and the rest follow in the order of the file, so that a
    # condition's mutants can always be found.
    ranked = mutants
    if len(mutants) > target.sample:
        listing = Path(f"{target.results}.all")
        listing.write_text("\n".join(mutants) + "\n")
        ranking = Path(f"{target.results}.ranked")
        with open(f"{target.results}.prioritize.log", "w") as log:
            run([commands["prioritize_mutants"], str(listing), str(ranking),
                 str(min(len(mutants), 4 * target.sample)), "--noSDPriority", "--mutantDir",
                 str(target.mutant_dir), "--sourceDir", str(mutated.parent)],
                cwd=WORK, stdout=log, stderr=subprocess.STDOUT)
        ranked = ranking.read_text().split() if ranking.exists() else []
        ranked += [m for m in mutants if m not in set(ranked)]
    # A mutant that does not compile (under the project's warnings), and one
    # the compiler turns into the same code as the original (a reordered
    # list of constants, a line in a branch of the preprocessor this build
    # leaves out), is left out: no test could tell it apart.
    unchanged = code_of(target, mutated)
    verdicts = {}

    def valid(name):
        if name not in verdicts:
            code = code_of(target, target.mutant_dir / name)
            verdicts[name] = code is not None and code != unchanged
            target.same_code += code == unchanged
        return verdicts[name]

    source_lines = text.split("\n")
    chosen = []
    for condition in target.conditions:
        for name in ranked:
            number = target.changes[name][0]
            if not any(line == number for line, _, _ in condition.segments):
                continue
            start, end = change_span(source_lines, target.mutant_dir / name, number)
            if condition.covers(number, start, end) and (name in chosen or valid(name)):
                if name not in chosen:
                    chosen.append(name)
                break
        else:
            # universalmutator wrote no mutant of it that builds: the run
            # writes one of its own, the operand negated.
            name = negated(target, condition, text, mutated.suffix)
            if name is not None and valid(name):
                chosen.append(name)
                target.negated += 1
            else:
                target.uncovered.append(condition)
    wanted = len(chosen) + target.sample
    for name in ranked:
        if len(chosen) >= wanted:
            break
        if name not in chosen and valid(name):
            chosen.append(name)
    return chosen


def baseline(judge, prefix):
    """Runs the judge's suite on the unmutated copy; its time sets the limit
    for the mutants."""
    script = judge.script(prefix, 3600)
    start = time.time()
    ok = run(["bash", str(script)], env=judge.build.env).returncode == 0
    return ok, time.time() - start


def judge_mutants(target, judge, mutants, commands):
    """Runs MUTANTS against JUDGE's suite; returns those it caught and those
    that pass it, leaving out any that do not build there."""
    prefix = f"{target.results}.{judge.build.kind}"
    ok, seconds = baseline(judge, prefix)
    if not ok:
        fail(f"the {judge.build.kind} suite of {target.name} fails without any mutant; "
             f"see {prefix}.last.log")
    timeout = max(60, int(5 * seconds))
    script = judge.script(prefix, timeout)
    listing = Path(f"{prefix}.chosen")
    listing.write_text("\n".join(mutants) + "\n")
    say(f"{target.name}: {len(mutants)} mutants against the {judge.build.kind} suite "
        f"({seconds:.0f} s unmutated, limit {timeout} s)")
    source = SCRATCH / target.name
    start = time.time()
    with open(f"{prefix}.analyze.log", "w") as log:
        run([commands["analyze_mutants"], str(source), f"bash {shlex.quote(str(script))}",
             "--mutantDir", str(target.mutant_dir), "--fromFile", str(listing), "--noShuffle",
             "--timeout", str(timeout + 900), "--prefix", prefix],
            cwd=WORK, stdout=log, stderr=subprocess.STDOUT, env=judge.build.env)
    judge.seconds = time.time() - start
    sync_scratch()  # in case analyze_mutants was stopped with a mutant in place

    def listed(suffix):
        path = Path(f"{prefix}.{suffix}")
        return path.read_text().split() if path.exists() else []

    hashes = set(listed("invalid.txt"))
    invalid = {m for m in listed("killed.txt")
               if hashlib.sha256((target.mutant_dir / m).read_bytes()).hexdigest() in hashes}
    killed = [m for m in listed("killed.txt") if m not in invalid]
    judge.tested = len(killed) + len(listed("notkilled.txt"))
    return killed, listed("notkilled.txt"), invalid


def judges_for(name, builds):
    """The builds' suites that judge NAME, in the order they run: native,
    Windows, web. A build is configured the first time a file needs it."""
    def build(kind):
        if kind not in builds:
            builds[kind] = Build(kind) if kind != "web" else WebBuild(builds["native"])
            builds[kind].configure()
        return builds[kind]

    if is_web_script(name) or name.startswith("web/"):
        order = ["web"]
    elif name == "host/posix.cpp":
        order = ["native", "web"]
    elif name == "host/windows.cpp":
        order = ["windows"]
    else:
        order = ["native", "windows", "web"]
    return order, build


def run_target(target, order, build, commands, triage):
    chosen = mutate_file(target, commands)
    if not chosen:
        return
    left = chosen
    valid = set()
    for kind in order:
        if not left:
            break
        judge = target.judges[0] if target.judges and target.judges[0].build.kind == kind \
            else build(kind).judge_of(target.name)
        if judge is None:
            continue
        if judge not in target.judges:
            target.judges.append(judge)
        if kind == "web":
            build(kind).keep_tools()
        killed, survived, invalid = judge_mutants(target, judge, left, commands)
        if judge is target.judges[0]:
            # The first suite decides which mutants build at all.
            valid = set(killed) | set(survived)
            left = survived
        else:
            left = [m for m in left if m not in killed]
        target.caught += len(killed)
        del invalid
    target.valid = len(valid)
    for name in left:
        _, old, new = target.changes[name]
        key = (target.name, old, new)
        (target.equivalent if key in triage else target.survivors).append((name, old, new))


def report(targets, triage, started):
    left = 0
    print()
    # mutants: written for code lines; same code: left out as compiled to
    # the original's code; valid: run (built under the warnings).
    print(f"{'file':24} {'judged by':22} {'mutants':>8} {'same code':>10} {'valid':>6} "
          f"{'caught':>7} {'equiv.':>7} {'left':>5} {'s/mutant':>9}")
    for t in targets:
        first = t.judges[0] if t.judges else None
        per = first.seconds / first.tested if first and first.tested else 0
        kinds = "+".join(j.build.kind for j in t.judges)
        print(f"{t.name:24} {kinds:22} {t.generated:8} {t.same_code:10} {t.valid:6} {t.caught:7} "
              f"{len(t.equivalent):7} {len(t.survivors):5} {per:9.0f}")
        left += len(t.survivors)
    for t in targets:
        if t.lines is not None:
            print(f"\n{t.name}: {len(t.conditions)} conditions in and around the change, "
                  f"{len(t.conditions) - len(t.uncovered)} with a mutant tried"
                  + (f" ({t.negated} negated by the run, universalmutator's not building)"
                     if t.negated else ""))
            for c in t.uncovered:
                print(f"  no mutant builds of line {c.segments[0][0]}: {c.text.strip()}")
    for t in targets:
        for name, old, new in t.survivors:
            print(f"\nSURVIVOR {t.name} ({t.mutant_dir.relative_to(ROOT)}/{name})")
            print(f"file: {t.name}\nline: {old}\nmutant: {new}")
    # Entries whose line is gone from a file that was run no longer match.
    run_files = {t.name for t in targets}
    for (name, old, _new) in triage:
        if name not in run_files:
            continue
        text = (ROOT / name).read_text()
        if name.endswith(".js"):
            text = ascii_javascript(text)  # as its mutants show its lines
        if old not in (l.strip() for l in text.splitlines()):
            print(f"\nmutate: {TRIAGE.relative_to(ROOT)} names a line no longer in {name}: {old}")
    print(f"\nmutate: the run took {(time.time() - started) / 60:.1f} minutes")
    if left:
        print(f"\nmutate: {left} survivor(s) neither caught nor in "
              f"{TRIAGE.relative_to(ROOT)}: add a test row that catches each, or an entry "
              "with the reason it makes no observable difference.")
        return 1
    print("\nmutate: every mutant that builds was caught or is judged equivalent")
    return 0


def main():
    started = time.time()
    commands = find_commands()
    changed = os.environ.get("CHANGED", "") not in ("", "0")
    base = os.environ.get("BASE") or "HEAD"
    files = os.environ.get("FILES", "").split()
    if changed and not files:
        files = [f for f in git("diff", "--name-only", base, "--").split() if is_source(f)]
        files += [f for f in git("ls-files", "--others", "--exclude-standard").split()
                  if is_source(f)]
        files = sorted({f for f in files if (ROOT / f).is_file()})
        if not files:
            say(f"no C++ source under disk/, tool/, host/ or web/ and no script of the page "
                f"differs from {base}")
            return 0
    files = files or DEFAULT_CPP + web_scripts()
    for name in files:
        if not (ROOT / name).is_file():
            fail(f"{name}: no such file")
        if not name.endswith(".js") and not (ROOT / name).read_bytes().isascii():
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
        plans = []
        for name in files:
            if is_web_script(name):
                default = SAMPLE_WEB_CHANGED if changed else SAMPLE_WEB
            else:
                default = DEFAULT_SAMPLE.get(name, SAMPLE_OTHERWISE)
            target = Target(name, int(os.environ.get("MUTANTS") or default))
            order, build = judges_for(name, builds)
            # The first suite that compiles the file judges what builds, and
            # gives the compile command that tells same code apart.
            for kind in order:
                judge = build(kind).judge_of(name) if kind != "native" else \
                    builds["native"].judge_of(name)
                if judge is not None:
                    target.judges.append(judge)
                    order = order[order.index(kind):]
                    break
            if not target.judges:
                fail(f"{name} is compiled by no build whose tests exercise it")
            if changed:
                target.lines = changed_lines(name, base)
                if not target.lines:
                    say(f"{name}: no changed line")
                    continue
            targets.append(target)
            plans.append((target, order, build))
        for target, order, build in plans:
            run_target(target, order, build, commands, triage)
    finally:
        for b in builds.values():
            b.stop()
    return report(targets, triage, started)


JOBS = os.environ.get("JOBS") or "2"

if __name__ == "__main__":
    sys.exit(main())

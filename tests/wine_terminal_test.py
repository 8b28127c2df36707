#!/usr/bin/python3
"""What a person sees when the Windows program runs on a terminal under Wine.

Wine gives a program on a terminal a console and draws the console on the
terminal, with cursor movements of its own. This runs the built
d88extract.exe on the pseudo-terminal of script(1), plays what the terminal
received through a terminal emulator (pyte), and compares the screen with
the lines a person must read: the names and both Japanese messages as
Japanese text. It also checks that no C1 control reached the terminal.

It also checks what Wine can show of when the program holds its console
window open: only when Explorer started it, alone on a console of its own.
A program named explorer.exe (explorer_stand_in.cpp) starts it, so that it
finds Explorer's name on its parent process; Wine counts the processes on a
console as Windows does. On a console it shares, and with its streams in
files, the program must neither add a line nor wait; started from the
terminal, by no Explorer, neither either. A console of its own with the
streams on it Wine cannot give without a display: the in-process test of
the Windows host (windows_host_test.cpp) answers for that one.

Usage: wine_terminal_test.py WINE SCRIPT D88EXTRACT.EXE MAKE_SAMPLE_DISK.EXE EXPLORER.EXE
The system's code page follows LANG, which CTest sets.
"""
import os
import subprocess
import sys
import tempfile

import pyte

# The screen of the disk of Japanese names (make_sample_disk --japanese):
# the name column padded by the stored byte count, ESC and BEL as '?', and
# the file whose sector is missing followed by its failure line.
NAMES_SCREEN = [
    "ゲーム.BIN    trk=2    sec= 1  size=  800",
    "ﾃｽﾄ.TXT       trk=2    sec= 5  size=  200",
    "ソフト.DAT    trk=2    sec= 6  size=  200",
    "?[2J?         trk=2    sec= 7  size=  200",
    "?[2J?        : 切り出し失敗",
    "表示          trk=2    sec= 8  size=  400",
    "表示         : 切り出し失敗",
]
OPEN_FAILED_SCREEN = ["ファイルをオープンできません."]

# Long enough for any run here, however loaded the machine; a program that
# waits for a key waits longer.
LONGEST_RUN = 120  # seconds


def terminal_screen(command, cwd, status):
    """The lines a terminal shows after `command` ran on it and ended with
    `status`, without trailing blanks and without the lines script(1) adds."""
    typescript = os.path.join(cwd, "typescript")
    try:
        run = subprocess.run([script, "-qec", command, typescript], cwd=cwd,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             timeout=LONGEST_RUN)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{command} did not end: it waits for a key") from None
    if run.returncode != status:
        raise AssertionError(f"{command} ended with {run.returncode}, not {status}")
    with open(typescript, "rb") as f:
        data = f.read()
    # script(1) writes a line of its own before and after the session.
    data = data[data.index(b"\n") + 1:data.rindex(b"\nScript done")]
    text = data.decode("utf-8")  # strict: a raw Shift_JIS byte fails here
    c1 = [hex(ord(c)) for c in text if 0x80 <= ord(c) <= 0x9F]
    if c1:
        raise AssertionError(f"C1 controls reached the terminal: {c1}")
    screen = pyte.Screen(100, 40)
    pyte.Stream(screen).feed(text)
    lines = [line.rstrip() for line in screen.display]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def check(what, shown, expected):
    if shown != expected:
        print(f"{what}: the terminal shows", file=sys.stderr)
        for line in shown:
            print(f"  |{line}", file=sys.stderr)
        print("expected", file=sys.stderr)
        for line in expected:
            print(f"  |{line}", file=sys.stderr)
        return False
    return True


def streams_in_files(command, cwd, name):
    """The exit status, standard output and standard error of `command`, run
    with both streams in files."""
    out_path = os.path.join(cwd, name + ".out")
    err_path = os.path.join(cwd, name + ".err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        run = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                             timeout=LONGEST_RUN, check=False)
    with open(out_path, "rb") as out, open(err_path, "rb") as err:
        return run.returncode, out.read(), err.read()


wine, script, tool, make_disk, explorer = sys.argv[1:6]
# The program as Explorer's stand-in names it, by its Windows path.
windows_tool = "Z:" + tool
with tempfile.TemporaryDirectory(prefix="wine_terminal_test") as work:
    subprocess.run([wine, make_disk, "--japanese", "names.d88"], cwd=work, check=True,
                   stdin=subprocess.DEVNULL)
    # Wine gives a program started from a terminal a console of its own,
    # with no parent process.
    ok = check("the listing and a failure line",
               terminal_screen(f"'{wine}' '{tool}' names.d88", work, 0), NAMES_SCREEN)
    ok = check("the open failure message",
               terminal_screen(f"'{wine}' '{tool}' missing.d88", work, 1),
               OPEN_FAILED_SCREEN) and ok
    ok = check("started by explorer.exe on a console it shares",
               terminal_screen(f"'{wine}' '{explorer}' shared '{windows_tool}' names.d88", work, 0),
               NAMES_SCREEN) and ok
    # With its streams in files, every byte is what a run from a script gets.
    direct = streams_in_files([wine, tool, "names.d88"], work, "direct")
    started = streams_in_files([wine, explorer, "new-console", windows_tool, "names.d88"], work,
                               "explorer")
    if started != direct:
        print("started by explorer.exe in a console of its own, streams in files:",
              f"{started!r}, not {direct!r}", file=sys.stderr)
        ok = False
sys.exit(0 if ok else 1)

#!/usr/bin/python3
"""What a person sees when the Windows program runs on a terminal under Wine.

Wine gives a program on a terminal a console and draws the console on the
terminal, with cursor movements of its own. This runs the built
d88extract.exe on the pseudo-terminal of script(1), plays what the terminal
received through a terminal emulator (pyte), and compares the screen with
the lines a person must read: the names and both Japanese messages as
Japanese text. It also checks that no C1 control reached the terminal.

Usage: wine_terminal_test.py WINE SCRIPT D88EXTRACT.EXE MAKE_SAMPLE_DISK.EXE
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


def terminal_screen(command, cwd, status):
    """The lines a terminal shows after `command` ran on it and ended with
    `status`, without trailing blanks and without the lines script(1) adds."""
    typescript = os.path.join(cwd, "typescript")
    run = subprocess.run([script, "-qec", command, typescript], cwd=cwd,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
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


wine, script, tool, make_disk = sys.argv[1:5]
with tempfile.TemporaryDirectory(prefix="wine_terminal_test") as work:
    subprocess.run([wine, make_disk, "--japanese", "names.d88"], cwd=work, check=True,
                   stdin=subprocess.DEVNULL)
    ok = check("the listing and a failure line",
               terminal_screen(f"'{wine}' '{tool}' names.d88", work, 0), NAMES_SCREEN)
    ok = check("the open failure message",
               terminal_screen(f"'{wine}' '{tool}' missing.d88", work, 1),
               OPEN_FAILED_SCREEN) and ok
sys.exit(0 if ok else 1)

#!/usr/bin/python3
"""Runs a command on a pseudo-terminal of its own, as in a terminal window
where no one types: its input stays open and empty to the end, unlike
script(1)'s once script's own input has ended. What the command writes to
the terminal goes to standard output; the exit status is the command's.

Usage: on_a_terminal.py COMMAND [ARGUMENT...]
"""
import os
import select
import subprocess
import sys

master, slave = os.openpty()
command = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave,
                           start_new_session=True)
os.close(slave)
out = sys.stdout.buffer
while True:
    ready, _, _ = select.select([master], [], [], 0.1)
    data = b""
    if ready:
        try:
            data = os.read(master, 65536)
        except OSError:  # every program on the terminal has closed it
            break
        out.write(data)
        out.flush()
    if not data and command.poll() is not None:
        break
sys.exit(command.wait())

#!/usr/bin/python3
"""Runs Orca with its debug log written line by line, so that a test reads
what Orca says while it runs (Orca's own file is block-buffered).

    orca_logged.py LOG [orca's arguments]"""

import builtins
import runpy
import sys

log = sys.argv[1]
real_open = builtins.open


def open_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == log:
        buffering = 1
    return real_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv = ["orca", "--debug-file", log] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")

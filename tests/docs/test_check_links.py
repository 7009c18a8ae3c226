#!/usr/bin/env python3
"""The link check finds a link to a missing file and one to a missing
heading in a small fixture, and nothing else: not the links that work, not
the ones in code."""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "..", "..", "tools", "check_links.py")
fixture = os.path.join(here, "fixture")
r = subprocess.run([sys.executable, checker, "--root", fixture, os.path.join(fixture, "page.md")],
                   capture_output=True, text=True)
expected = ["page.md:14: sub/missing.md: no such file",
            "page.md:14: sub/other.md#no-such-heading: no such heading in sub/other.md"]
found = r.stdout.splitlines()
if r.returncode != 1 or found != expected:
    print(f"exit {r.returncode}, found:\n" + "\n".join(found) + "\nexpected:\n" + "\n".join(expected))
    print(r.stderr)
    sys.exit(1)
print("the link check found both broken links and nothing else")

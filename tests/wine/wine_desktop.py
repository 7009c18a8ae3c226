"""The virtual desktop of the end-to-end tests (Xvfb, trayer) with a Wine
prefix around the Windows program. Shared by the Wine tests and the
Windows demo script."""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import Desktop, run, skip_code, wait_for  # noqa: E402,F401
import wine32  # noqa: E402


def wine_loader(prefix):
    return wine32.loader(wine32.folder(prefix))


def wine_env(prefix, display=None):
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               # No prompt for the .NET and HTML engines the program never uses.
               WINEDLLOVERRIDES="mscoree,mshtml=", **wine32.env())
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    return env


WINE_FONTS = "/usr/share/wine/fonts"


def make_prefix(prefix):
    """A fresh prefix (with its loader folder where 32-bit code is
    emulated): wineboot, the system fonts a Windows installation has,
    then Wine's X11 driver left to place the windows itself (no window
    manager here; with one, click positions are off)."""
    remove_prefix(prefix)
    wine32.make_folder(wine32.folder(prefix))
    env = wine_env(prefix)
    subprocess.run([wine_loader(prefix), "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=170, check=True)
    # The registry names sserife.fon for "MS Sans Serif", but Debian's Wine
    # does not always look for it beside itself: without it the font mapper
    # gives DejaVu Sans. Wine's own bitmap faces go where Windows keeps them.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    if os.path.isdir(WINE_FONTS) and os.path.isdir(fonts):
        for name in os.listdir(WINE_FONTS):
            if not os.path.exists(os.path.join(fonts, name)):
                shutil.copy(os.path.join(WINE_FONTS, name), fonts)
    subprocess.run([wine_loader(prefix), "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                    "/d", "N", "/f"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=True)
    stop_wine(prefix)


def stop_wine(prefix):
    """Ends every Wine process of the prefix, the server last."""
    if os.path.isdir(prefix):
        env = wine_env(prefix)
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def remove_prefix(prefix):
    stop_wine(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    wine32.remove_folder(wine32.folder(prefix))


class WineDesktop(Desktop):
    def __init__(self, probe, prefix, workdir=None):
        super().__init__(probe, workdir)
        self.prefix = prefix
        self.loader = wine_loader(prefix)

    def start_x(self):
        super().start_x()
        self.env = wine_env(self.prefix, self.display)
        return self

    def start_program(self, exe, *args):
        print(wine32.how(exe))
        return self.spawn("program", [self.loader, exe, *args])

    def program_pid(self, exe, timeout=10):
        """The process that runs the program: Wine's 64-bit loader runs a
        32-bit program in a process of its own, started by a start.exe
        that waits for it, so the spawned process is not always it."""
        name = os.path.basename(exe).lower()
        mine = ("WINEPREFIX=" + self.prefix).encode()

        def find():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        argv = f.read().decode(errors="replace").lower().split("\0")
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        env = f.read().split(b"\0")
                except OSError:
                    continue
                base = [re.split(r"[\\/]", arg)[-1] for arg in argv]
                if mine in env and name in base and "start.exe" not in base:
                    return int(pid)
        return wait_for("the process of " + name, find, timeout)

    def wine(self, *argv, check=True):
        return self.run(self.loader, *argv, check=check)

    def system_colors(self, helper, *numbers):
        """The system's colours of the numbers (COLOR_BTNFACE is 15) as the
        prefix gives them to any program, each as RGB bytes."""
        lines = self.wine(helper, *map(str, numbers)).split("\n")
        return [bytes(int(v) for v in line.split()) for line in lines if line.strip()][-len(numbers):]

    def close(self):
        # Wine's own processes (explorer.exe holds the tray icons) go first,
        # while their display still exists.
        stop_wine(self.prefix)
        super().close()

    def icons(self, pid=0):
        """Docked icons: Wine's explorer.exe owns them, not the program."""
        return super().icons(0)


def tools_missing():
    tools = ("wine", "wineboot", "wineserver", "Xvfb", "trayer", "xdotool", "xwininfo", "xprop", "import")
    if wine32.mode() == "qemu":
        tools += ("qemu-i386",)
    return [t for t in tools if not shutil.which(t)]


def reg(prefix, *args):
    """Wine's reg tool on the prefix."""
    return subprocess.run([wine_loader(prefix), "reg"] + list(args), env=wine_env(prefix),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)


def main_with_setting(test, read, write, value):
    """The command line of a test that runs the program with a setting of
    the shared prefix changed: `write(prefix, value)` before the
    start, and what `read(prefix)` gave written back once the
    desktop is closed (Wine is down then), so the prefix is left as the
    other tests expect it."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--colors", required=True, help="the helper that prints the system's colours")
    ap.add_argument("--keep", help="folder to keep logs and screenshots in")
    a = ap.parse_args()
    skip = skip_code(tools_missing())
    if skip is not None:
        return skip
    prefix = os.path.abspath(a.prefix)
    if not os.path.isdir(prefix):
        print("no Wine prefix: the wine.prefix test makes it")
        return 1
    before = read(prefix)
    d = WineDesktop(os.path.abspath(a.probe), prefix, a.keep)

    def body():
        write(prefix, value)
        test(d, a)

    try:
        return run(d, body)
    finally:
        write(prefix, before)

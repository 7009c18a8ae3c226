"""The virtual desktop of the end-to-end tests (Xvfb, trayer) with a Wine
prefix around the Windows program. Shared by the Wine tests and the
Windows demo script."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import Desktop, run, skip_code, wait_for  # noqa: E402,F401


def wine_loader(arch):
    """The loader for the prefix's kind. Debian's `wine` script prefers the
    32-bit loader whenever it is installed, even where it cannot run."""
    if arch == "win64" and os.path.exists("/usr/lib/wine/wine64"):
        return "/usr/lib/wine/wine64"
    return "wine"


def wine_env(prefix, arch, display=None):
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all",
               # No prompt for the .NET and HTML engines the program never uses.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    return env


WINE_FONTS = "/usr/share/wine/fonts"


def make_prefix(prefix, arch):
    """A fresh prefix: wineboot, the system fonts a Windows installation has,
    then Wine's X11 driver left to place the windows itself (no window
    manager here; with one, click positions are off)."""
    remove_prefix(prefix, arch)
    env = wine_env(prefix, arch)
    subprocess.run([wine_loader(arch), "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=170, check=True)
    # The registry names sserife.fon for "MS Sans Serif", but Debian's Wine
    # does not always look for it beside itself: without it the font mapper
    # gives DejaVu Sans. Wine's own bitmap faces go where Windows keeps them.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    if os.path.isdir(WINE_FONTS) and os.path.isdir(fonts):
        for name in os.listdir(WINE_FONTS):
            if not os.path.exists(os.path.join(fonts, name)):
                shutil.copy(os.path.join(WINE_FONTS, name), fonts)
    subprocess.run([wine_loader(arch), "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                    "/d", "N", "/f"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=True)
    stop_wine(prefix, arch)


def stop_wine(prefix, arch):
    """Ends every Wine process of the prefix, the server last."""
    if os.path.isdir(prefix):
        env = wine_env(prefix, arch)
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def remove_prefix(prefix, arch):
    stop_wine(prefix, arch)
    shutil.rmtree(prefix, ignore_errors=True)


class WineDesktop(Desktop):
    def __init__(self, probe, prefix, arch, workdir=None):
        super().__init__(probe, workdir)
        self.prefix = prefix
        self.arch = arch

    def start_x(self):
        super().start_x()
        self.env = wine_env(self.prefix, self.arch, self.display)
        return self

    def start_program(self, exe, *args):
        return self.spawn("program", [wine_loader(self.arch), exe, *args])

    def wine(self, *argv, check=True):
        return self.run(wine_loader(self.arch), *argv, check=check)

    def system_colors(self, helper, *numbers):
        """The system's colours of the numbers (COLOR_BTNFACE is 15) as the
        prefix gives them to any program, each as RGB bytes."""
        lines = self.wine(helper, *map(str, numbers)).split("\n")
        return [bytes(int(v) for v in line.split()) for line in lines if line.strip()][-len(numbers):]

    def close(self):
        # Wine's own processes (explorer.exe holds the tray icons) go first,
        # while their display still exists.
        stop_wine(self.prefix, self.arch)
        super().close()

    def icons(self, pid=0):
        """Docked icons: Wine's explorer.exe owns them, not the program."""
        return super().icons(0)


def tools_missing():
    return [t for t in ("wine", "wineboot", "wineserver", "Xvfb", "trayer", "xdotool", "xwininfo", "xprop", "import")
            if not shutil.which(t)]


def reg(prefix, arch, *args):
    """Wine's reg tool on the prefix."""
    return subprocess.run([wine_loader(arch), "reg"] + list(args), env=wine_env(prefix, arch),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)


def main_with_setting(test, read, write, value):
    """The command line of a test that runs the program with a setting of
    the shared prefix changed: `write(prefix, arch, value)` before the
    start, and what `read(prefix, arch)` gave written back once the
    desktop is closed (Wine is down then), so the prefix is left as the
    other tests expect it."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--arch", choices=("win32", "win64"), required=True)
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
    before = read(prefix, a.arch)
    d = WineDesktop(os.path.abspath(a.probe), prefix, a.arch, a.keep)

    def body():
        write(prefix, a.arch, value)
        test(d, a)

    try:
        return run(d, body)
    finally:
        write(prefix, a.arch, before)

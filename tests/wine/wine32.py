"""How Wine runs the 32-bit program on this machine: natively where the
kernel runs i386 code, else Wine's 32-bit loader under qemu-i386. Either
way in a 64-bit prefix, as on 64-bit Windows: the Wine server, the shell
(explorer.exe, which holds the tray icons) and the services stay native
64-bit, and a 64-bit build runs in the same prefix.

TREZ_WINE32=native or TREZ_WINE32=qemu in the environment chooses."""

import functools
import os
import shutil
import struct
import subprocess

LIB = "/usr/lib"
LOADER32 = LIB + "/wine/wine"
LOADER64 = LIB + "/wine/wine64"
SERVER64 = LIB + "/wine/wineserver64"


@functools.lru_cache(None)
def mode():
    forced = os.environ.get("TREZ_WINE32", "")
    if forced in ("native", "qemu"):
        return forced
    native = subprocess.run([LOADER32, "--version"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0 if os.path.exists(LOADER32) else False
    return "native" if native else "qemu"


def folder(prefix):
    """The private loader folder of a prefix, beside it."""
    return prefix + "-loader"


def loader(top, way=None):
    """The 64-bit loader (`top`: the loader folder, used under qemu): it
    runs 64-bit programs itself and starts the 32-bit loader for 32-bit
    ones. Never /usr/bin/wine, which picks the 32-bit loader whenever it is
    installed, even where it cannot run."""
    return os.path.join(top, "lib", "wine", "wine64") if (way or mode()) == "qemu" else LOADER64


def env(way=None):
    """What the loader needs in its environment besides the prefix."""
    # Under qemu the 32-bit loader must not exec itself again through the
    # preloader, which the emulator cannot run.
    return {"WINELOADERNOEXEC": "1"} if (way or mode()) == "qemu" else {}


def make_folder(top, way=None):
    """A copy of Wine's installation made of links, but for the pieces by
    whose real path Wine finds the rest: both loaders and both ntdll.so.
    The 32-bit loader's name, `wine`, is a script that runs the real one
    under qemu-i386; the 64-bit loader starts it for every 32-bit program,
    since it looks for `wine` beside itself."""
    if (way or mode()) != "qemu":
        return
    shutil.rmtree(top, ignore_errors=True)
    bin_dir = os.path.join(top, "lib", "wine")
    os.makedirs(bin_dir)
    shutil.copy(LOADER64, bin_dir)
    shutil.copy(LOADER32, os.path.join(bin_dir, "wine-i386"))
    os.symlink(SERVER64, os.path.join(bin_dir, "wineserver"))
    # Wine's data lies at ../../share/wine from the loaders.
    os.symlink("/usr/share", os.path.join(top, "share"))
    qemu = shutil.which("qemu-i386") or "qemu-i386"
    with open(os.path.join(bin_dir, "wine"), "w") as f:
        f.write('#!/bin/sh\nexec %s -L / -0 "$0" %s "$@"\n' % (qemu, os.path.join(bin_dir, "wine-i386")))
    os.chmod(os.path.join(bin_dir, "wine"), 0o755)
    for triplet, unix in (("x86_64-linux-gnu", "x86_64-unix"), ("i386-linux-gnu", "i386-unix")):
        src = os.path.join(LIB, triplet, "wine")
        dst = os.path.join(top, "lib", triplet, "wine")
        os.makedirs(dst)
        for name in os.listdir(src):
            if name != unix:
                os.symlink(os.path.join(src, name), os.path.join(dst, name))
        os.makedirs(os.path.join(dst, unix))
        for name in os.listdir(os.path.join(src, unix)):
            path = os.path.join(src, unix, name)
            if name == "ntdll.so":
                shutil.copy(path, os.path.join(dst, unix))
            else:
                os.symlink(path, os.path.join(dst, unix, name))


def remove_folder(top):
    shutil.rmtree(top, ignore_errors=True)


def pe_machine(exe):
    """i386 or x86-64, from the file's PE header."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    at = struct.unpack_from("<I", head, 0x3C)[0]
    machine = struct.unpack_from("<H", head, at + 4)[0]
    return {0x14C: "i386", 0x8664: "x86-64"}.get(machine, "machine %#x" % machine)


@functools.lru_cache(None)
def _qemu_version():
    out = subprocess.run(["qemu-i386", "--version"], capture_output=True, text=True).stdout.split()
    return out[2] if len(out) > 2 else "?"


def how(exe):
    """One line for the log: which file runs, and how."""
    kind = pe_machine(exe)
    if kind != "i386":
        way = "natively by Wine's 64-bit loader"
    elif mode() == "qemu":
        way = "by Wine's 32-bit loader under qemu-i386 %s (emulated), through WoW64" % _qemu_version()
    else:
        way = "natively by Wine's 32-bit loader, through WoW64"
    return "running %s (%s) %s in a 64-bit prefix" % (exe, kind, way)


if __name__ == "__main__":
    import sys
    if sys.argv[1] == "--how":
        # For CI's log, ahead of the Wine tests.
        for exe in sys.argv[2:]:
            print(how(os.path.abspath(exe)))
        sys.exit(0)
    # tools/run.sh: the loader to run a program with on the user's own
    # desktop and prefix, and what to put into its environment.
    make_folder(sys.argv[1])
    # Natively, Debian's wine script picks the loader for the prefix's kind.
    print(loader(sys.argv[1]) if mode() == "qemu" else "wine", *("%s=%s" % kv for kv in env().items()))

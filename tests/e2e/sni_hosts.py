"""A session bus and StatusNotifierItem hosts for a Desktop: a private
dbus-daemon, private HOME and XDG folders (nothing is written into the real
home), and lxqt-panel with only its status-notifier plugin."""

import os
import pwd
import shutil
import subprocess

from desktop import Timeout, wait_for

WATCHER = "org.kde.StatusNotifierWatcher"
PANEL_HEIGHT = 36
ICON_SIZE = 32

LXQT_PANEL_CONF = """[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
alignment=-1
panelSize=%d
iconSize=%d
lineCount=1
width=100
width-percent=true
hidable=false

[statusnotifier]
type=statusnotifier
""" % (PANEL_HEIGHT, ICON_SIZE)


def private_home(d):
    """Points HOME and the XDG folders of everything started later into d.dir."""
    home = os.path.join(d.dir, "home")
    runtime = os.path.join(d.dir, "runtime")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    d.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                 XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                 XDG_STATE_HOME=os.path.join(home, ".local", "state"), XDG_RUNTIME_DIR=runtime)
    return home


# The session bus's usual rules, with clients of any user let in: a host may
# run as another user than the program (sway will not run as root).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>%s
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(d, services=None):
    """A session bus of the Desktop's own; its address goes to everything
    started later. `services`: a folder of services it may start on demand."""
    private_home(d)
    config = os.path.join(d.dir, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG % (d.dir, "\n  <servicedir>%s</servicedir>" % services if services else ""))
    r, w = os.pipe()
    log = open(os.path.join(d.dir, "dbus.log"), "wb")
    d.procs["dbus"] = subprocess.Popen(
        ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=%d" % w],
        pass_fds=(w,), env=d.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r, "rb") as f:
        address = f.readline().decode().strip()
    if not address:
        raise AssertionError("dbus-daemon did not start")
    d.env["DBUS_SESSION_BUS_ADDRESS"] = address
    return address


def bus_call(d, *argv):
    return d.run("dbus-send", "--session", "--print-reply", *argv, check=False)


def watcher_has_host(d):
    out = bus_call(d, "--dest=" + WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                   "string:" + WATCHER, "string:IsStatusNotifierHostRegistered")
    return "boolean true" in out


def registered_items(d):
    out = bus_call(d, "--dest=" + WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                   "string:" + WATCHER, "string:RegisteredStatusNotifierItems")
    return [line.strip().split('"')[1] for line in out.splitlines() if line.strip().startswith('string "')]


def reply_value(out):
    """A dbus-send reply without its header line, on one line."""
    return " ".join(out.split("\n", 1)[1].split()) if "\n" in out else ""


def property_of(d, service, path, interface, name):
    return reply_value(bus_call(d, "--dest=" + service, path, "org.freedesktop.DBus.Properties.Get",
                                "string:" + interface, "string:" + name))


def has_owner(d, name):
    return "boolean true" in bus_call(d, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.NameHasOwner", "string:" + name)


def connections_of(d, pid):
    """Unique names on the bus that belong to a process."""
    names = reply_value(bus_call(d, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.ListNames")).split('"')[1::2]
    return [n for n in names if n.startswith(":") and reply_value(bus_call(
        d, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
        "string:" + n)) == "uint32 %d" % pid]


def start_lxqt_panel(d):
    """lxqt-panel at the top of the screen, its own watcher and host."""
    conf = os.path.join(d.env["XDG_CONFIG_HOME"], "lxqt")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "panel.conf"), "w") as f:
        f.write(LXQT_PANEL_CONF)
    d.spawn("lxqt-panel", ["lxqt-panel"])
    try:
        wait_for("lxqt-panel's watcher and host", lambda: watcher_has_host(d), timeout=20)
    except Timeout:
        raise AssertionError("lxqt-panel did not start: " + open(os.path.join(d.dir, "lxqt-panel.log")).read())


def tools_missing(*extra):
    return [t for t in ("dbus-daemon", "dbus-send", "lxqt-panel") + extra if not shutil.which(t)]


# ---- a Wayland session: sway without a screen, waybar, Xwayland ----

NOBODY = 65534


def as_host_user(argv):
    """sway refuses to run as root: then it runs as nobody."""
    if os.geteuid() != 0:
        return argv
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"] + argv


def start_sway(d, width, height, bar_height, xwayland=True, services=None, config=""):
    """sway on its headless backend with waybar's tray; DISPLAY (Xwayland,
    unless `xwayland` is false) and WAYLAND_DISPLAY go to everything started
    later. `services`: as for start_bus; `config`: more lines of sway's
    configuration."""
    if d.env is None:
        d.env = dict(os.environ)
    start_bus(d, services)
    conf = d.env["XDG_CONFIG_HOME"]
    os.makedirs(os.path.join(conf, "sway"), exist_ok=True)
    os.makedirs(os.path.join(conf, "waybar"), exist_ok=True)
    env_file = os.path.join(d.env["XDG_RUNTIME_DIR"], "session.env")
    with open(os.path.join(conf, "sway", "config"), "w") as f:
        f.write("output HEADLESS-1 resolution %dx%d\nxwayland %s\n"
                % (width, height, "enable" if xwayland else "disable"))
        f.write("bar {\n  swaybar_command waybar\n}\n")
        f.write(config)
        # Xwayland lets the tests' own user in; the environment file says
        # the session is ready.
        f.write("exec sh -c '%senv > %s.new; mv %s.new %s'\n"
                % ("xhost +si:localuser:%s; " % pwd.getpwuid(os.geteuid()).pw_name if xwayland else "",
                   env_file, env_file, env_file))
    with open(os.path.join(conf, "waybar", "config"), "w") as f:
        f.write('{"layer": "top", "position": "top", "height": %d, "modules-left": ["tray"],'
                ' "tray": {"icon-size": 24, "spacing": 4}}\n' % bar_height)
    if os.geteuid() == 0:
        for root, dirs, files in os.walk(d.env["HOME"]):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, NOBODY, NOBODY)
        os.chown(d.env["XDG_RUNTIME_DIR"], NOBODY, NOBODY)
        os.chmod(d.dir, 0o755)
        # Xwayland's socket folder, made as an X server run by root makes it.
        try:
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)
        except FileExistsError:
            pass
    d.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
    d.env.pop("DISPLAY", None)
    d.env.pop("WAYLAND_DISPLAY", None)
    d.spawn("sway", as_host_user(["sway"]))

    def session_env():
        if not os.path.exists(env_file):
            return None
        pairs = dict(line.split("=", 1) for line in open(env_file).read().splitlines() if "=" in line)
        return ("DISPLAY" in pairs or not xwayland) and "WAYLAND_DISPLAY" in pairs and pairs
    pairs = wait_for("sway's session", session_env, timeout=20)
    d.env.update(WAYLAND_DISPLAY=pairs["WAYLAND_DISPLAY"], SWAYSOCK=pairs.get("SWAYSOCK", ""))
    if xwayland:
        d.env.update(DISPLAY=pairs["DISPLAY"])
        d.display = pairs["DISPLAY"]
    wait_for("waybar's watcher and host", lambda: watcher_has_host(d), timeout=20)

"""Notification-area hosts for the end-to-end tests, started on a given X
display the way a user's session would run them, but sealed off from the
real one: each host gets its own HOME and XDG folders under a work folder,
and the hosts that want a session bus get a private one.

    host = Host("xfce4-panel", display, workdir)
    host.start()                   # returns once the process runs
    host.stop(signal.SIGKILL)      # the host only; its bus stays, like a session's
    host.start()                   # the same configuration again
    host.close()                   # the host and its bus

Waiting for the host to be ready (it owning the tray selection, or a bus
name) is the caller's business: it knows what it looks for."""

import os
import shutil
import signal
import subprocess
import time

# trayer, xfce4-panel and lxpanel put their tray at the top left; icewm and
# tint2 keep their default places at the bottom.
_ICEWM_PREFS = """TaskBarEnableSystemTray={tray}
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowCPUStatus=0
TaskBarShowNetStatus=0
TaskBarShowMEMStatus=0
"""

_XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

_LXPANEL_PANEL = """Global {
  edge=top
  align=left
  margin=0
  widthtype=percent
  width=100
  height=26
  transparent=0
  background=0
  setdocktype=1
  setpartialstrut=1
}
Plugin {
  type=tray
}
"""

HOSTS = ("trayer", "icewm", "xfce4-panel", "lxpanel", "tint2")


def missing(names=HOSTS):
    """The hosts among `names` whose program is not installed."""
    return [n for n in names if not shutil.which(n)]


def stop_process(p, sig=signal.SIGTERM, timeout=10):
    """Ends a child with `sig` (SIGKILL after `timeout` s); its exit status,
    None for no process."""
    if p is None:
        return None
    if p.poll() is None:
        p.send_signal(sig)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    return p.returncode


class Host:
    """One tray host process (and its private bus) on one display."""

    # Hosts that talk to a session bus, and would start one of their own
    # (that outlives them) or use the real one without it.
    NEEDS_BUS = ("xfce4-panel", "lxpanel")
    # Hosts that wait for a window manager (tint2 polls for one for 15 s
    # before it starts without).
    NEEDS_WM = ("tint2",)

    def __init__(self, name, display, workdir, tray=True):
        """`tray` False: icewm as a window manager only, its tray off."""
        self.name = name
        self.display = display
        self.dir = os.path.join(workdir, "host-" + name + ("" if tray else "-wm"))
        self.tray = tray
        self.proc = None
        self.bus = None
        self.runs = 0
        home = os.path.join(self.dir, "home")
        self.env = dict(os.environ, DISPLAY=display, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                        XDG_RUNTIME_DIR=os.path.join(self.dir, "run"),
                        # No accessibility bus, no dconf or gvfs helpers left behind.
                        NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory", GIO_USE_VFS="local",
                        GDK_BACKEND="x11")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("SESSION_MANAGER", None)
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
            os.makedirs(self.env[key], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.argv = self._configure()

    @property
    def pid(self):
        return self.proc.pid if self.proc else None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def _write(self, relpath, text):
        path = os.path.join(self.env["HOME"], relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def _configure(self):
        n = self.name
        if n == "trayer":
            return ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "34"]
        if n == "icewm":
            # icewm wants the path absolute.
            prefs = self._write("icewm.prefs", _ICEWM_PREFS.format(tray=1 if self.tray else 0))
            return ["icewm", "-c", os.path.abspath(prefs)]
        if n == "xfce4-panel":
            self._write(".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", _XFCE_PANEL)
            return ["xfce4-panel", "--disable-wm-check"]
        if n == "lxpanel":
            self._write(".config/lxpanel/trez/panels/panel", _LXPANEL_PANEL)
            return ["lxpanel", "--profile", "trez"]
        if n == "tint2":
            # The default configuration without its clock, which would change
            # the screen every minute.
            with open("/etc/xdg/tint2/tint2rc") as f:
                rc = f.read().replace("panel_items = LTSC", "panel_items = TS")
            return ["tint2", "-c", os.path.abspath(self._write(".config/tint2/tint2rc", rc))]
        raise ValueError("unknown host " + n)

    def _start_bus(self):
        r, w = os.pipe()
        log = open(os.path.join(self.dir, "dbus.log"), "ab")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=%d" % w],
                                    env=self.env, pass_fds=(w,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        os.close(w)
        data = b""
        deadline = time.monotonic() + 20
        with os.fdopen(r, "rb", buffering=0) as f:
            while not data.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise AssertionError("dbus-daemon did not start")
                chunk = f.read(256)
                if not chunk:
                    raise AssertionError("dbus-daemon exited: see " + log.name)
                data += chunk
        self.env["DBUS_SESSION_BUS_ADDRESS"] = data.decode().strip()

    def start(self):
        if self.running():
            raise AssertionError(self.name + " runs already")
        if self.name in self.NEEDS_BUS and self.bus is None:
            self._start_bus()
        self.runs += 1
        log = open(os.path.join(self.dir, "%s-%d.log" % (self.name, self.runs)), "wb")
        self.proc = subprocess.Popen(self.argv, env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                     cwd=self.env["HOME"])
        return self

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Ends the host with `sig` (SIGKILL after `timeout` s); its exit status."""
        p, self.proc = self.proc, None
        return stop_process(p, sig, timeout)

    def close(self):
        self.stop()
        if self.bus is not None:
            # Services the bus started for the host (xfconfd) end with it.
            self.bus.terminate()
            try:
                self.bus.wait(10)
            except subprocess.TimeoutExpired:
                self.bus.kill()
                self.bus.wait()
            self.bus = None
            self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

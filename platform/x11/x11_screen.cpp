// The screen as desktops describe it: their resolution setting for programs
// and the monitors that share the X screen.
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/posix/loaded_library.h"
#include "platform/x11/x11_backend.h"

namespace trez::x11 {

namespace {

// The monitor extensions matter only when a dialog is first centred: loaded
// then, not at every start.
struct RandrFunctions {
    decltype(&XRRQueryExtension) QueryExtension;
    decltype(&XRRQueryVersion) QueryVersion;
    decltype(&XRRGetMonitors) GetMonitors;
    decltype(&XRRFreeMonitors) FreeMonitors;
};

struct XineramaFunctions {
    decltype(&XineramaQueryExtension) QueryExtension;
    decltype(&XineramaIsActive) IsActive;
    decltype(&XineramaQueryScreens) QueryScreens;
};

std::array<posix::LibrarySlot, 4> Slots(RandrFunctions& fns) {
    return {TREZ_LIBRARY_SLOT("XRR", QueryExtension), TREZ_LIBRARY_SLOT("XRR", QueryVersion),
            TREZ_LIBRARY_SLOT("XRR", GetMonitors), TREZ_LIBRARY_SLOT("XRR", FreeMonitors)};
}

std::array<posix::LibrarySlot, 3> Slots(XineramaFunctions& fns) {
    return {TREZ_LIBRARY_SLOT("Xinerama", QueryExtension), TREZ_LIBRARY_SLOT("Xinerama", IsActive),
            TREZ_LIBRARY_SLOT("Xinerama", QueryScreens)};
}

const RandrFunctions* Randr() {
    return posix::LoadForRun<RandrFunctions>("libXrandr.so.2", "dialogs are centred on the whole screen");
}

const XineramaFunctions* Xinerama() {
    return posix::LoadForRun<XineramaFunctions>("libXinerama.so.1", "dialogs are centred on the whole screen");
}

}  // namespace

int ParseXftDpi(std::string_view resources) {
    int dpi = 96;
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // The resource syntax allows blanks before and after the name.
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (name != "Xft.dpi") continue;
        const std::string value(line.substr(colon + 1));
        char* stop = nullptr;
        const double v = std::strtod(value.c_str(), &stop);
        // A value that is not a plausible resolution is ignored, as if unset;
        // the last valid line wins, as in the resource database.
        if (stop != value.c_str() && std::isfinite(v) && v >= 24 && v <= 960) dpi = static_cast<int>(std::lround(v));
    }
    return dpi;
}

int X11Backend::ScreenPixelsPerInch() {
    // Read from the server once per wake-up, not per form: start-up loads
    // eleven layouts at once, and a change must still apply from the next
    // showing, which only an event can bring. (XResourceManagerString keeps
    // the copy taken when the connection opened.)
    if (pixels_per_inch_) return pixels_per_inch_;
    if (!read_resources_) {
        // Start-up, before the first wait: the copy taken as the connection
        // opened, a moment ago, spares a round trip before the icons dock.
        read_resources_ = true;
        const char* resources = XResourceManagerString(c_.dpy);
        return pixels_per_inch_ = resources ? ParseXftDpi(resources) : 96;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int dpi = 96;
    if (XGetWindowProperty(c_.dpy, c_.root, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                           &format, &count, &after, &data) == Success &&
        data && type == XA_STRING && format == 8)
        dpi = ParseXftDpi(std::string_view(reinterpret_cast<const char*>(data), count));
    if (data) XFree(data);
    return pixels_per_inch_ = dpi;
}

Rect X11Backend::PrimaryMonitor() {
    const Rect screen{0, 0, c_.Width(), c_.Height()};
    auto on_screen = [&](Rect r) {
        r = r.Intersect(screen);
        return r.Empty() ? screen : r;
    };
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const RandrFunctions* xrr = Randr();
    if (xrr && xrr->QueryExtension(c_.dpy, &event_base, &error_base) && xrr->QueryVersion(c_.dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int n = 0;
        if (XRRMonitorInfo* m = xrr->GetMonitors(c_.dpy, c_.root, True, &n)) {
            int pick = -1;
            for (int i = 0; i < n && pick < 0; ++i)
                if (m[i].primary) pick = i;
            Rect r;
            if (pick >= 0) r = {m[pick].x, m[pick].y, m[pick].x + m[pick].width, m[pick].y + m[pick].height};
            xrr->FreeMonitors(m);
            if (pick >= 0) return on_screen(r);
        }
    }
    const XineramaFunctions* xinerama = Xinerama();
    if (xinerama && xinerama->QueryExtension(c_.dpy, &event_base, &error_base) && xinerama->IsActive(c_.dpy)) {
        int n = 0;
        if (XineramaScreenInfo* s = xinerama->QueryScreens(c_.dpy, &n)) {
            Rect r;
            if (n > 0) r = {s[0].x_org, s[0].y_org, s[0].x_org + s[0].width, s[0].y_org + s[0].height};
            XFree(s);
            if (n > 0) return on_screen(r);
        }
    }
    return screen;
}

}  // namespace trez::x11

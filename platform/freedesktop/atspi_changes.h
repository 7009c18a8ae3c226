// Which AT-SPI signals a change of the core's tree means, decided apart from
// sending them, so that the mapping reads (and is tested) without a bus.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/accessible_tree.h"
#include "platform/freedesktop/atspi_object.h"

namespace trez::freedesktop {

// What the clients have been sent so far. It follows the core's tree (which
// owns the truth) one reported change behind: the names and places of
// windows already gone are still needed for their last events.
struct AtspiSentTree {
    struct Shown {
        HWND hwnd;
        std::string name;  // UTF-8, for the events after it has hidden
        int children;
    };
    // The shown windows as last reported, for the index of a removed one.
    std::vector<Shown> shown;
    // Windows clients may still hold, with their number of children: a
    // hidden window's objects stay known (readers look at a window that has
    // just gone) until the window is destroyed.
    std::map<HWND, int> known;
    AtspiObject focus{AtspiObject::kRoot};

    // Starts again from the tree as it is now (a fresh connection).
    void Reset(const AccessibleTree& tree);
};

// One message on the bus.
struct AtspiSignal {
    enum class Kind { Event, CacheAdd, CacheRemove } kind = Kind::Event;
    AtspiObject object;
    // An event: org.a11y.atspi.Event.<interface>.<member> with (detail, d1,
    // d2, any_data); any_data an int 0, a text, a reference or bounds.
    const char* interface = "";
    const char* member = "";
    const char* detail = "";
    int d1 = 0, d2 = 0;
    enum class Data { Zero, Text, Ref, Bounds } data = Data::Zero;
    std::string text;
    AtspiObject ref;
    Rect bounds;
    // An object for the clients' copy of the tree (CacheAdd).
    AccessibleNode node;
    int children = 0;
};

// The signals for one change, in the order they go out; `sent` follows.
std::vector<AtspiSignal> AtspiSignalsFor(const AccessibleEvent& ev, const AccessibleTree& tree, AtspiSentTree& sent);

}  // namespace trez::freedesktop

// The objects' paths and the Accessible and Application interfaces: what
// every reader asks first (name, role, states, parent and children).
#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// What follows the prefix names the object: "root" for the application, "5" for window 5, "5_2"
// for child 2 of window 5.
constexpr std::string_view kPrefix = "/org/a11y/atspi/accessible/";

// AT-SPI's numbers (AtspiRole, AtspiStateType).
constexpr unsigned kRoleAlert = 2, kRoleDialog = 16, kRoleImage = 27, kRoleLabel = 29, kRolePushButton = 43,
                   kRoleApplication = 75;
// These are bit positions, not masks; AtspiStates turns them into bits.
constexpr unsigned kStateActive = 1, kStateEnabled = 8, kStateFocusable = 11, kStateFocused = 12, kStateModal = 16,
                   kStateSensitive = 24, kStateShowing = 25, kStateVisible = 30;

// Takes plain decimal digits only. Leading zeros are refused so that an object has a single
// spelling: "7" passes, "07" does not, "0" does. Ten digits can still exceed 32 bits, so the
// caller must check the range. On failure `out` may hold a partial number.
bool ParseNumber(std::string_view s, unsigned long& out) {
    if (s.empty() || s.size() > 10 || (s[0] == '0' && s.size() > 1)) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

// The pointer is the one the Find functions below hand back to sd-bus, so it must be an
// AtspiServer and nothing else.
AtspiServer& Server(void* userdata) { return *static_cast<AtspiServer*>(userdata); }

// Covers the roles AtspiRole can return; the application role is the default case.
const char* RoleName(unsigned role) {
    switch (role) {
        case kRoleAlert: return "alert";
        case kRoleDialog: return "dialog";
        case kRoleImage: return "image";
        case kRoleLabel: return "label";
        case kRolePushButton: return "push button";
        default: return "application";
    }
}

// ---- Accessible ----

int GetProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o)) return Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such object");
    std::optional<AccessibleNode> node;
    // The root has no node in the window tree, so it goes on with a null one. For the others
    // AtspiNode has already filled in `error`; sd-bus sends that to the client, and -EINVAL merely
    // marks the failure.
    if (o.kind != AtspiObject::kRoot && !(node = AtspiNode(Server(userdata), o, error))) return -EINVAL;
    const AccessibleNode* n = node ? &*node : nullptr;
    std::string_view p = property;
    if (p == "Name") return Sd().message_append(reply, "s", AtspiName(Server(userdata), o, n).c_str());
    if (p == "ChildCount") return Sd().message_append(reply, "i", ChildCount(Server(userdata), o));
    if (p == "Parent") return Server(userdata).AppendParentRef(reply, o);
    if (p == "Locale") return Sd().message_append(reply, "s", "");
    // Description and AccessibleId: nothing beyond the name.
    return Sd().message_append(reply, "s", "");
}

int ReplyRef(sd_bus_message* m, const AtspiServer& server, const AtspiObject& o) {
    return SendReply(m, [&](sd_bus_message* reply) { return server.AppendRef(reply, o); });
}

int OnGetChildAtIndex(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    int index = 0;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    int r = Sd().message_read(m, "i", &index);
    if (r < 0) return r;
    // This check also guards the indexing below. A child object has no children, so any index
    // fails for it, as it does for a window that has since hidden.
    if (index < 0 || index >= ChildCount(Server(userdata), o))
        return Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, "child index out of range");
    AtspiObject child;
    if (o.kind == AtspiObject::kRoot) {
        // The list is the one ChildCount has just measured for the root, so the index still fits.
        child = {AtspiObject::kWindow, Server(userdata).Tree().AccessibleWindows()[static_cast<size_t>(index)], -1};
    } else {
        // A child's number is its index in the window, so no lookup is needed.
        child = {AtspiObject::kChild, o.hwnd, index};
    }
    return ReplyRef(m, Server(userdata), child);
}

// Builds the array in one pass. `r` holds the first failure and the later steps are skipped once
// it is negative, so that failure is what SendReply receives. A child object answers with an empty
// array.
int OnGetChildren(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    return SendReply(m, [&](sd_bus_message* reply) {
        int r = Sd().message_open_container(reply, 'a', "(so)");
        if (o.kind == AtspiObject::kRoot) {
            for (HWND h : Server(userdata).Tree().AccessibleWindows())
                if (r >= 0) r = Server(userdata).AppendRef(reply, {AtspiObject::kWindow, h, -1});
        } else {
            const int n = ChildCount(Server(userdata), o);
            for (int i = 0; i < n && r >= 0; ++i) r = Server(userdata).AppendRef(reply, {AtspiObject::kChild, o.hwnd, i});
        }
        if (r >= 0) r = Sd().message_close_container(reply);
        return r;
    });
}

int OnGetIndexInParent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    return Sd().reply_method_return(m, "i", IndexInParent(Server(userdata), o));
}

int OnGetRelationSet(sd_bus_message* m, void*, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    // The 0 is the element count sd-bus expects for an array: an empty set of relations.
    return SendReply(m, [&](sd_bus_message* reply) { return Sd().message_append(reply, "a(ua(so))", 0); });
}

// One body for the role's number and its name; the template argument picks the reply at compile
// time, because the two differ in D-Bus type. GetLocalizedRoleName shares the name version, so it
// is not translated.
template <bool kName>
int OnGetRole(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    std::optional<AccessibleNode> node;
    if (o.kind != AtspiObject::kRoot && !(node = AtspiNode(Server(userdata), o, error))) return -EINVAL;
    unsigned role = AtspiRole(o, node ? &*node : nullptr);
    if constexpr (kName) return Sd().reply_method_return(m, "s", RoleName(role));
    else return Sd().reply_method_return(m, "u", role);
}

int OnGetState(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    std::optional<AccessibleNode> node;
    if (o.kind != AtspiObject::kRoot && !(node = AtspiNode(Server(userdata), o, error))) return -EINVAL;
    std::uint32_t words[2];
    AtspiStates(o, node ? &*node : nullptr, words);
    return SendReply(m, [&](sd_bus_message* reply) {
        // The size is in bytes: two 32-bit words, 8 bytes, which the client reads as an array of
        // two.
        return Sd().message_append_array(reply, 'u', words, sizeof words);
    });
}

int OnGetAttributes(sd_bus_message* m, void*, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    return Sd().reply_method_return(m, "a{ss}", 0);
}

int OnGetApplication(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    // A default AtspiObject is the root, the same value Parse gives for "root", so each object
    // names the root as its application.
    return ReplyRef(m, Server(userdata), AtspiObject{});
}

int OnGetInterfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return -EINVAL;
    std::optional<AccessibleNode> node;
    if (o.kind != AtspiObject::kRoot && !(node = AtspiNode(Server(userdata), o, error))) return -EINVAL;
    return SendReply(m, [&](sd_bus_message* reply) { return AppendInterfaces(reply, o, node ? &*node : nullptr); });
}

// ---- Application ----

int GetAppProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                   sd_bus_error*) {
    // The path is not looked at: FindApplication offers this interface on the root alone.
    std::string_view p = property;
    if (p == "Id") return Sd().message_append(reply, "i", Server(userdata).AppId());
    if (p == "ToolkitName") return Sd().message_append(reply, "s", "trezvanik");
    if (p == "AtspiVersion") return Sd().message_append(reply, "s", "2.1");
    return Sd().message_append(reply, "s", "1.0");  // Version
}

int SetAppId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
    int id = 0;
    // A value that cannot be read returns before the server is touched, leaving the old id.
    int r = Sd().message_read(value, "i", &id);
    if (r < 0) return r;
    Server(userdata).SetAppId(id);
    return 0;
}

int OnGetLocale(sd_bus_message* m, void*, sd_bus_error*) {
    unsigned category = 0;
    // The category is read but does not affect the answer: LC_MESSAGES and LC_TIME both get "C". A
    // message without it fails.
    int r = Sd().message_read(m, "u", &category);
    if (r < 0) return r;
    // The program's texts carry no locale of their own.
    return Sd().reply_method_return(m, "s", "C");
}

}  // namespace

// Turns a path from a client into an object, and is the inverse of Path. It checks the form alone,
// not whether the window exists; AtspiNode and the lookups do that. `out` is written only on
// success.
bool AtspiObject::Parse(const char* path, AtspiObject& out) {
    if (!path) return false;
    std::string_view p = path;
    if (p.substr(0, kPrefix.size()) != kPrefix) return false;
    p.remove_prefix(kPrefix.size());
    if (p == "root") {
        out = AtspiObject{};
        return true;
    }
    unsigned long hwnd = 0, child = 0;
    size_t sep = p.find('_');
    // Without a separator `sep` is npos and substr takes the whole rest, so this line serves both
    // forms. Window 0 is refused, and so is 4294967296, which would be cut to 0 by a 32-bit
    // handle.
    if (!ParseNumber(p.substr(0, sep), hwnd) || hwnd == 0 || hwnd > 0xFFFFFFFFul) return false;
    if (sep == std::string_view::npos) {
        out = {kWindow, static_cast<HWND>(hwnd), -1};
        return true;
    }
    // "5_" fails here because nothing follows the separator, and "5_1_2" because the second one is
    // not a digit. The bound is the largest int, so the cast below keeps its value.
    if (!ParseNumber(p.substr(sep + 1), child) || child > 0x7FFFFFFFul) return false;
    out = {kChild, static_cast<HWND>(hwnd), static_cast<int>(child)};
    return true;
}

// Must write exactly what Parse accepts, since clients send these paths back: {kChild, 5, 2} ends
// in "5_2". to_string adds no leading zeros, which Parse would refuse.
std::string AtspiObject::Path() const {
    std::string p(kPrefix);
    if (kind == kRoot) return p + "root";
    p += std::to_string(hwnd);
    if (kind == kChild) p += "_" + std::to_string(child);
    return p;
}

// Looks the object up afresh for each request, since a client may hold a path longer than the
// window is shown. Callers deal with the root first and, on an empty result, just return a
// negative number: the error is already set.
std::optional<AccessibleNode> AtspiNode(const AtspiServer& s, const AtspiObject& o, sd_bus_error* error) {
    auto node = s.Tree().AccessibleNodeAt(o.hwnd, o.TreeChild());
    // A window that has hidden since the client looked: its objects are gone.
    if (!node) Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "the window is no longer shown");
    return node;
}

// First step of the method handlers for Accessible: it reads the object from the message's path.
// On false the D-Bus error is set and the handler only has to fail.
bool AtspiTarget(sd_bus_message* m, AtspiObject& out, sd_bus_error* error) {
    if (AtspiObject::Parse(Sd().message_get_path(m), out)) return true;
    Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such object");
    return false;
}

// A null node counts as the application, so callers must have dealt with a failed lookup before
// this. A node role outside the cases is reported as a label.
unsigned AtspiRole(const AtspiObject& o, const AccessibleNode* node) {
    if (o.kind == AtspiObject::kRoot || !node) return kRoleApplication;
    switch (node->role) {
        case AccessibleRole::Dialog: return kRoleDialog;
        case AccessibleRole::Alert: return kRoleAlert;
        case AccessibleRole::Label: return kRoleLabel;
        case AccessibleRole::PushButton: return kRolePushButton;
        case AccessibleRole::Picture: return kRoleImage;
    }
    return kRoleLabel;
}

// Fills the 64-bit state set as two words, low word first. State 30 becomes bit 30 of word 0; a
// state 33 would be bit 1 of word 1. The states used here are all below 32, so the second word
// stays zero, but it is still sent.
void AtspiStates(const AtspiObject& o, const AccessibleNode* node, std::uint32_t out[2]) {
    out[0] = out[1] = 0;
    auto set = [out](unsigned bit) { out[bit / 32] |= 1u << (bit % 32); };
    // Comes after the words are cleared, so the root reports an empty set rather than stray
    // memory.
    if (o.kind == AtspiObject::kRoot || !node) return;
    const unsigned s = node->states;
    if (s & kAccActive) set(kStateActive);
    // One flag of the program maps to two AT-SPI states, which are set together.
    if (s & kAccEnabled) {
        set(kStateEnabled);
        set(kStateSensitive);
    }
    if (s & kAccFocusable) set(kStateFocusable);
    if (s & kAccFocused) set(kStateFocused);
    if (s & kAccModal) set(kStateModal);
    if (s & kAccShowing) set(kStateShowing);
    if (s & kAccVisible) set(kStateVisible);
}

// Writes the interface names as one array. The root gets Accessible and Application; a push button
// with one action gets Accessible, Component and Action. The first two names must agree with what
// FindAccessible and FindApplication accept, or clients would call interfaces the object does not
// answer.
int AppendInterfaces(sd_bus_message* m, const AtspiObject& o, const AccessibleNode* node) {
    int r = Sd().message_open_container(m, 'a', "s");
    auto add = [&](const char* name) {
        if (r >= 0) r = Sd().message_append(m, "s", name);
    };
    add("org.a11y.atspi.Accessible");
    if (o.kind == AtspiObject::kRoot) {
        add("org.a11y.atspi.Application");
    } else if (node) {
        add("org.a11y.atspi.Component");
        if (node->role == AccessibleRole::Label) add("org.a11y.atspi.Text");
        if (node->actions > 0) add("org.a11y.atspi.Action");
    }
    return r < 0 ? r : Sd().message_close_container(m);
}

// Child objects are leaves, so the tree is two levels deep below the root. A window without a
// snapshot counts as having no children instead of failing.
int ChildCount(const AtspiServer& s, const AtspiObject& o) {
    if (o.kind == AtspiObject::kRoot) return static_cast<int>(s.Tree().AccessibleWindows().size());
    if (o.kind == AtspiObject::kChild) return 0;
    auto w = s.Tree().AccessibleSnapshot(o.hwnd);
    return w ? static_cast<int>(w->children.size()) : 0;
}

// A window's index is its position in AccessibleWindows, the list OnGetChildAtIndex uses, so the
// two calls agree: with windows 4, 9 and 12 shown, 9 has index 1. It can change as windows come
// and go. The root, and a window not in the list, give -1.
int IndexInParent(const AtspiServer& s, const AtspiObject& o) {
    if (o.kind == AtspiObject::kChild) return o.child;
    if (o.kind == AtspiObject::kRoot) return -1;
    const auto shown = s.Tree().AccessibleWindows();
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == o.hwnd) return static_cast<int>(i);
    return -1;
}

// The root, or a null node, takes the application's name. Both names go through AccessibleUtf8
// because D-Bus strings must be valid UTF-8.
std::string AtspiName(const AtspiServer& s, const AtspiObject& o, const AccessibleNode* node) {
    if (o.kind == AtspiObject::kRoot || !node) return AccessibleUtf8(s.Tree().AccessibleApplicationName());
    return AccessibleUtf8(node->name);
}

// The lookups: which objects have which interface. The server itself is
// what the handlers get; they read the object from the path.
int FindAccessible(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*) {
    // Returning 0 tells sd-bus that there is no such object here, and 1 that `found` holds the
    // handlers' userdata. A window that is no longer shown is therefore turned away before a
    // handler runs.
    AtspiObject o;
    if (!AtspiObject::Parse(path, o)) return 0;
    if (o.kind != AtspiObject::kRoot && !Server(server).Tree().AccessibleNodeAt(o.hwnd, o.TreeChild())) return 0;
    *found = server;
    return 1;
}

// Same contract as FindAccessible, but it accepts the root alone. No tree lookup is needed, as the
// root does not depend on a window.
int FindApplication(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o) || o.kind != AtspiObject::kRoot) return 0;
    *found = server;
    return 1;
}

// The signatures here must match what the handlers read and append: sd-bus checks a call against
// them before the handler runs, and a reply of another type would break the client. The
// unprivileged flag spares callers sd-bus's own privilege check.
const sd_bus_vtable kAtspiAccessible[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_PROPERTY("Name", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Description", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", GetProperty, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", GetProperty, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", OnGetChildAtIndex, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetChildren", "", "a(so)", OnGetChildren, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetIndexInParent", "", "i", OnGetIndexInParent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", OnGetRelationSet, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRole", "", "u", OnGetRole<false>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRoleName", "", "s", OnGetRole<true>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", OnGetRole<true>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetState", "", "au", OnGetState, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", OnGetAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetApplication", "", "(so)", OnGetApplication, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetInterfaces", "", "as", OnGetInterfaces, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Id is the one property a client may write, so it is not marked constant like the others, which a
// client may cache.
const sd_bus_vtable kAtspiApplication[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_PROPERTY("ToolkitName", "s", GetAppProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", GetAppProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", GetAppProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", GetAppProperty, SetAppId, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocale", "u", "s", OnGetLocale, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace trez::freedesktop

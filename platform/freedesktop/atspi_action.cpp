// The Action interface of buttons: one action, "press", which is a click.
#include <errno.h>

#include <string>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// Answers a client's questions about an object's actions and passes a request to perform one on to
// the tree. FindAction decides whether an object has the interface at all; the table then leads to
// a handler, which gets the server back as its userdata. Handlers that take an index go through
// NamedAction, which reads it, finds the object with Target and looks up the name. The node is
// fetched again for each call, so an object that has gone or changed since the last one is
// noticed.
AtspiServer& Server(void* userdata) { return *static_cast<AtspiServer*>(userdata); }

struct Acting {
    AtspiObject object;
    AccessibleNode node;
};

// On false `out` may hold an object without its node, so callers return at once and use neither.
bool Target(sd_bus_message* m, void* userdata, Acting& out, sd_bus_error* error) {
    if (!AtspiTarget(m, out.object, error)) return false;
    auto node = AtspiNode(Server(userdata), out.object, error);
    if (!node) return false;
    out.node = *node;
    return true;
}

// The action's name, or false with the reply's error when there is none.
bool NamedAction(sd_bus_message* m, void* userdata, Acting& a, int& index, std::string& name, sd_bus_error* error) {
    // The argument is a signed integer, so a client can send a negative index; the range is
    // checked below, once the node's count is known.
    if (Sd().message_read(m, "i", &index) < 0) {
        Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, "an action index is expected");
        return false;
    }
    if (!Target(m, userdata, a, error)) return false;
    name = Server(userdata).Tree().AccessibleActionName(a.object.hwnd, a.object.TreeChild(), index);
    // With one action, index 0 passes while -1 and 1 are refused; an action without a name counts
    // as missing too.
    if (index < 0 || index >= a.node.actions || name.empty()) {
        Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such action");
        return false;
    }
    return true;
}

// With kName the answer is the action's name, without it an empty string. The index is checked
// either way, so a bad one gets an error and not an empty text.
template <bool kName>
int OnName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Acting a;
    int index = 0;
    std::string name;
    if (!NamedAction(m, userdata, a, index, name, error)) return -EINVAL;
    return Sd().reply_method_return(m, "s", kName ? name.c_str() : "");
}

int OnGetActions(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Acting a;
    if (!Target(m, userdata, a, error)) return -EINVAL;
    return SendReply(m, [&](sd_bus_message* reply) {
        int r = Sd().message_open_container(reply, 'a', "(sss)");
        // The first failed append ends the loop and its error is returned; a node without actions
        // gives an empty array.
        for (int i = 0; i < a.node.actions && r >= 0; ++i) {
            std::string name = Server(userdata).Tree().AccessibleActionName(a.object.hwnd, a.object.TreeChild(), i);
            r = Sd().message_append(reply, "(sss)", name.c_str(), "", "");
        }
        if (r >= 0) r = Sd().message_close_container(reply);
        return r;
    });
}

int OnDoAction(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Acting a;
    int index = 0;
    std::string name;
    if (!NamedAction(m, userdata, a, index, name, error)) return -EINVAL;
    // A disabled button (under a stacked box) does nothing, as for a click.
    const bool enabled = (a.node.states & kAccEnabled) != 0;
    // Answered first: the click may end the program or open a modal box,
    // and the client must have its answer before either.
    int r = Sd().reply_method_return(m, "b", enabled);
    // Sent on whether or not the reply went out: `r` is only handed back to the bus library.
    if (enabled) Server(userdata).Tree().RequestAccessibleAction(a.object.hwnd, a.object.TreeChild(), index);
    return r;
}

// A property getter is given the path and not the call's message, so it parses the path itself
// instead of going through Target.
int GetNActions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o)) return Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such object");
    auto node = AtspiNode(Server(userdata), o, error);
    if (!node) return -EINVAL;
    return Sd().message_append(reply, "i", node->actions);
}

}  // namespace

// Returning 0 tells the bus library that the object lacks this interface, which is no error; 1
// makes `*found` the handlers' userdata.
int FindAction(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o) || o.kind == AtspiObject::kRoot) return 0;
    auto node = Server(server).Tree().AccessibleNodeAt(o.hwnd, o.TreeChild());
    if (!node || node->actions <= 0) return 0;
    *found = server;
    return 1;
}

const sd_bus_vtable kAtspiAction[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_PROPERTY("NActions", "i", GetNActions, 0, 0),
    SD_BUS_METHOD("GetDescription", "i", "s", OnName<false>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetName", "i", "s", OnName<true>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", OnName<true>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", OnName<false>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActions", "", "a(sss)", OnGetActions, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DoAction", "i", "b", OnDoAction, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace trez::freedesktop

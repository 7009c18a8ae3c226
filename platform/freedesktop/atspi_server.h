// The core's accessible tree served on the accessibility bus: objects under
// /org/a11y/atspi/accessible (the application is "root", a window is its
// handle, a window's child "<handle>_<index>"), the registry told of the
// application, and the tree's changes sent as the events readers follow.
#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/core_events.h"

namespace trez::freedesktop {

// One object of the tree as its path names it.
struct AtspiObject {
    enum Kind { kRoot, kWindow, kChild } kind = kRoot;
    HWND hwnd = 0;
    int child = -1;  // kChild only

    static bool Parse(const char* path, AtspiObject& out);
    std::string Path() const;
    int TreeChild() const { return kind == kChild ? child : -1; }
    bool operator==(const AtspiObject&) const = default;
};

class AtspiServer {
public:
    // The tree is read, and actions asked for, through the backend's door.
    explicit AtspiServer(CoreEvents& core) : core_(core) {}
    ~AtspiServer() { Detach(); }
    AtspiServer(const AtspiServer&) = delete;
    AtspiServer& operator=(const AtspiServer&) = delete;

    // Puts the objects on a fresh connection; the registry is told once the
    // connection is up (Process).
    void Attach(sd_bus* bus);
    void Detach();
    // After the connection was processed: registers with the registry when
    // the bus has given us our name. True once the registry has answered.
    bool Process();

    // A change in the core's tree, as events on the bus.
    void Changed(const AccessibleEvent& ev);

    // For the interfaces' handlers.
    int AppendRef(sd_bus_message* m, const AtspiObject& o) const;
    int AppendParentRef(sd_bus_message* m, const AtspiObject& o) const;
    const std::string& Name() const { return name_; }
    void SetAppId(int id) { app_id_ = id; }
    int AppId() const { return app_id_; }
    CoreEvents& Core() const { return core_; }

private:
    static int OnEmbedded(sd_bus_message* m, void* self, sd_bus_error* error);
    // One event: (detail, detail1, detail2, any_data, properties), any_data
    // appended by `data`.
    template <typename Data>
    void Emit(const AtspiObject& o, const char* interface, const char* member, const char* detail, int d1, int d2,
              const char* data_type, Data data);
    void EmitState(const AtspiObject& o, const char* state, bool on);
    void EmitString(const AtspiObject& o, const char* interface, const char* member, const char* detail,
                    const std::string& s);
    void EmitChildren(const char* what, int index, HWND hwnd);
    void StateChanged(const AtspiObject& o, unsigned state, bool on);
    void CacheAdd(const AccessibleWindow& w);
    void CacheRemove(HWND hwnd, int children);

    CoreEvents& core_;
    sd_bus* bus_ = nullptr;
    std::vector<sd_bus_slot*> slots_;
    sd_bus_slot* embed_call_ = nullptr;
    bool embed_sent_ = false, embedded_ = false;
    std::string name_;  // our unique name on the bus
    std::string desktop_name_, desktop_path_;  // the registry's desktop: the application's parent
    int app_id_ = 0;
    // The shown windows as last reported, for the index of a removed one;
    // and the node that holds the focus.
    struct Shown {
        HWND hwnd;
        std::string name;  // UTF-8, for the events after it has hidden
        int children;
    };
    std::vector<Shown> shown_;
    // Windows clients may still hold, with their number of children: a
    // hidden window's objects stay known (readers look at a window that has
    // just gone) until the window is destroyed.
    std::map<HWND, int> known_;
    AtspiObject focus_{AtspiObject::kRoot};
};

// The interfaces' tables (atspi_accessible.cpp, atspi_component.cpp,
// atspi_text.cpp, atspi_action.cpp, atspi_cache.cpp), each with the lookup
// that says which objects have it.
extern const sd_bus_vtable kAtspiAccessible[];
extern const sd_bus_vtable kAtspiApplication[];
extern const sd_bus_vtable kAtspiComponent[];
extern const sd_bus_vtable kAtspiText[];
extern const sd_bus_vtable kAtspiAction[];
extern const sd_bus_vtable kAtspiCache[];
int FindAccessible(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*);
int FindApplication(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*);
int FindComponent(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*);
int FindText(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*);
int FindAction(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*);

// What the interfaces share (atspi_accessible.cpp).
// The node behind an object, with the reply's error set when it is gone.
std::optional<AccessibleNode> AtspiNode(const AtspiServer& s, const AtspiObject& o, sd_bus_error* error);
// The object named by a message's path; false (error set) when none.
bool AtspiTarget(sd_bus_message* m, AtspiObject& out, sd_bus_error* error);
unsigned AtspiRole(const AtspiObject& o, const AccessibleNode* node);
// The state set as AT-SPI's two 32-bit words.
void AtspiStates(const AtspiObject& o, const AccessibleNode* node, std::uint32_t out[2]);
int AppendInterfaces(sd_bus_message* m, const AtspiObject& o, const AccessibleNode* node);
int ChildCount(const AtspiServer& s, const AtspiObject& o);
int IndexInParent(const AtspiServer& s, const AtspiObject& o);
std::string AtspiName(const AtspiServer& s, const AtspiObject& o, const AccessibleNode* node);
// One object as the Cache interface gives it (atspi_cache.cpp).
int AppendCacheItem(sd_bus_message* m, const AtspiServer& server, const AtspiObject& o, const AccessibleNode* node,
                    int children);

}  // namespace trez::freedesktop

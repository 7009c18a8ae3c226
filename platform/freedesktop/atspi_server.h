// The core's accessible tree served on the accessibility bus: objects under
// /org/a11y/atspi/accessible (the application is "root", a window is its
// handle, a window's child "<handle>_<index>"), the registry told of the
// application, and the tree's changes sent as the events readers follow.
#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/accessible_tree.h"
#include "platform/freedesktop/atspi_changes.h"
#include "platform/freedesktop/atspi_object.h"

namespace trez::freedesktop {

class AtspiServer {
public:
    // The tree is read, and actions asked for, through the backend's door.
    explicit AtspiServer(AccessibleTree& tree) : tree_(tree) {}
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
    AccessibleTree& Tree() const { return tree_; }

private:
    static int OnEmbedded(sd_bus_message* m, void* self, sd_bus_error* error);
    void Send(const AtspiSignal& signal);
    // Readers can know of us once the registry has been asked to list us.
    bool Telling() const { return embed_sent_; }

    AccessibleTree& tree_;
    sd_bus* bus_ = nullptr;
    std::vector<sd_bus_slot*> slots_;
    sd_bus_slot* embed_call_ = nullptr;
    bool embed_sent_ = false, embedded_ = false;
    std::string name_;  // our unique name on the bus
    std::string desktop_name_, desktop_path_;  // the registry's desktop: the application's parent
    int app_id_ = 0;
    AtspiSentTree sent_;  // what the clients have heard of the tree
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
// An object's node and the origin its coordinates are given from, for an
// AT-SPI coordinate type; false with the reply's error set when the object or
// the type is unknown (atspi_component.cpp).
struct Located {
    AtspiObject object;
    AccessibleNode node;
    Rect origin;  // what the coordinates are counted from
};
bool AtspiLocate(sd_bus_message* m, const AtspiServer& server, unsigned coords, Located& out, sd_bus_error* error);
// A client's point, counted from `origin`, on the screen. Any 32-bit point
// may come: one past the screen's range stays there rather than wrapping.
int AtspiOnScreen(int value, int origin);
// One object as the Cache interface gives it (atspi_cache.cpp).
int AppendCacheItem(sd_bus_message* m, const AtspiServer& server, const AtspiObject& o, const AccessibleNode* node,
                    int children);

}  // namespace trez::freedesktop

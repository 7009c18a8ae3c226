// StatusNotifierItems: the watcher is followed on a control connection; each
// item lives on a connection of its own, at the protocol's standard path.
#include "platform/freedesktop/sni_tray.h"

#include <algorithm>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/freedesktop/sd_bus_library.h"
#include "platform/freedesktop/bus_poll.h"

namespace trez::freedesktop {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// A watcher that does not answer must not hold up the start for long.
constexpr std::uint64_t kCallTimeoutUs = 3'000'000;

}  // namespace

struct SniTray::Item : TrayRecord {
    Item(const TrayIconInfo& info, const IconMessage& post, ActivationToken* tokens)
        : TrayRecord(info), post(post), tokens(tokens) {}
    const IconMessage& post;
    ActivationToken* tokens;
    std::string item_id;  // the protocol's Id, stable between runs
    std::string title;    // UTF-8
    std::string tip_utf8;  // empty for none
    std::vector<Image> pictures;  // one per kSizes
    sd_bus* bus = nullptr;
    sd_bus_slot* object = nullptr;
    std::string name;             // the connection's unique name
    std::string registered_with;  // the watcher that was told of it

    ~Item() {
        Sd().slot_unref(object);
        // Closing the connection is what tells the watcher the item is gone.
        if (bus) Sd().flush_close_unref(bus);
    }

    void Click(UINT down, UINT up) const {
        if (tokens) tokens->Clicked(hwnd, id);
        Send(post, down);
        Send(post, up);
    }
};

namespace {

using Item = SniTray::Item;

int AppendPixmaps(sd_bus_message* reply, const std::vector<Image>& pictures) {
    int r = Sd().message_open_container(reply, 'a', "(iiay)");
    for (const Image& img : pictures) {
        if (r < 0) return r;
        auto bytes = SniTray::ArgbBytes(img);
        r = Sd().message_open_container(reply, 'r', "iiay");
        if (r >= 0) r = Sd().message_append(reply, "ii", img.width, img.height);
        if (r >= 0) r = Sd().message_append_array(reply, 'y', bytes.data(), bytes.size());
        if (r >= 0) r = Sd().message_close_container(reply);
    }
    return r < 0 ? r : Sd().message_close_container(reply);
}

int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    const Item& item = *static_cast<const Item*>(userdata);
    std::string_view p = property;
    if (p == "Category") return Sd().message_append(reply, "s", "ApplicationStatus");
    if (p == "Id") return Sd().message_append(reply, "s", item.item_id.c_str());
    if (p == "Title") return Sd().message_append(reply, "s", item.title.c_str());
    if (p == "Status") return Sd().message_append(reply, "s", "Active");
    if (p == "WindowId") return Sd().message_append(reply, "i", 0);
    if (p == "ItemIsMenu") return Sd().message_append(reply, "b", 0);
    if (p == "IconPixmap") return AppendPixmaps(reply, item.pictures);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return AppendPixmaps(reply, {});
    if (p == "ToolTip") {
        int r = Sd().message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) r = Sd().message_append(reply, "s", "");
        if (r >= 0) r = AppendPixmaps(reply, {});
        if (r >= 0) r = Sd().message_append(reply, "ss", item.tip_utf8.c_str(), "");
        return r < 0 ? r : Sd().message_close_container(reply);
    }
    // The icon, overlay, attention and movie names: none, the pixmaps say it all.
    return Sd().message_append(reply, "s", "");
}

// Activate, ContextMenu and SecondaryActivate: a click of the left, right
// or middle button, as a docked icon would report it.
template <UINT Down, UINT Up>
int OnClick(sd_bus_message* m, void* userdata, sd_bus_error*) {
    static_cast<const Item*>(userdata)->Click(Down, Up);
    return Sd().reply_method_return(m, "");
}

int OnScroll(sd_bus_message* m, void*, sd_bus_error*) { return Sd().reply_method_return(m, ""); }

// A host's focus token for the click it is about to send. Where it has no
// use it is taken and forgotten, as a host needs no answer but success.
int OnProvideToken(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto& item = *static_cast<const Item*>(userdata);
    const char* token = nullptr;
    if (int r = Sd().message_read(m, "s", &token); r < 0) return r;
    if (item.tokens && !item.tokens->Offer(item.hwnd, item.id, token ? token : ""))
        return Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, "an empty or overlong activation token");
    return Sd().reply_method_return(m, "");
}

// The item's interface; the tooltip only where there is a tip, so that a
// host has nothing to show for the others.
const sd_bus_vtable* ItemVtable(bool with_tooltip) {
    static const auto build = [](bool tooltip) {
        constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
        // Every property is constant and read by GetProperty.
        static const std::pair<const char*, const char*> kProperties[] = {
            {"Category", "s"},
            {"Id", "s"},
            {"Title", "s"},
            {"Status", "s"},
            {"WindowId", "i"},
            {"IconName", "s"},
            {"IconPixmap", "a(iiay)"},
            {"OverlayIconName", "s"},
            {"OverlayIconPixmap", "a(iiay)"},
            {"AttentionIconName", "s"},
            {"AttentionIconPixmap", "a(iiay)"},
            {"AttentionMovieName", "s"},
            {"ItemIsMenu", "b"},
        };
        // The first entry as SD_BUS_VTABLE_START makes it, pointing into the
        // library loaded at run time rather than one linked.
        sd_bus_vtable start{};
        start.type = _SD_BUS_VTABLE_START;
        start.x.start.element_size = sizeof(sd_bus_vtable);
        start.x.start.features = _SD_BUS_VTABLE_PARAM_NAMES;
        start.x.start.vtable_format_reference = Sd().object_vtable_format;
        std::vector<sd_bus_vtable> v = {start};
        for (auto [name, signature] : kProperties) v.push_back(SD_BUS_PROPERTY(name, signature, GetProperty, 0, kConst));
        v.insert(v.end(), {
            SD_BUS_METHOD("ContextMenu", "ii", "", (OnClick<WM_RBUTTONDOWN, WM_RBUTTONUP>), SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Activate", "ii", "", (OnClick<WM_LBUTTONDOWN, WM_LBUTTONUP>), SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("SecondaryActivate", "ii", "", (OnClick<WM_MBUTTONDOWN, WM_MBUTTONUP>),
                          SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Scroll", "is", "", OnScroll, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("ProvideXdgActivationToken", "s", "", OnProvideToken, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("NewTitle", "", 0),
            SD_BUS_SIGNAL("NewIcon", "", 0),
            SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
            SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
            SD_BUS_SIGNAL("NewToolTip", "", 0),
            SD_BUS_SIGNAL("NewStatus", "s", 0),
        });
        if (tooltip) v.push_back(SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, kConst));
        v.push_back(SD_BUS_VTABLE_END);
        return v;
    };
    static const std::vector<sd_bus_vtable> plain = build(false), tipped = build(true);
    return (with_tooltip ? tipped : plain).data();
}

}  // namespace

std::vector<std::uint8_t> SniTray::ArgbBytes(const Image& img) {
    std::vector<std::uint8_t> out;
    out.reserve(img.pixels.size() * 4);
    for (Pixel p : img.pixels)
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(p >> shift));
    return out;
}

std::unique_ptr<SniTray> SniTray::Connect(IconMessage post, ActivationToken* tokens) {
    if (!SdBus()) return nullptr;
    sd_bus* bus = nullptr;
    if (Sd().open_user(&bus) < 0) return nullptr;
    Sd().set_method_call_timeout(bus, kCallTimeoutUs);
    std::unique_ptr<SniTray> tray(new SniTray(bus, std::move(post), tokens));
    // Only the watcher's own name: any other client coming and going on the
    // bus must not wake the program.
    const std::string owner_match = std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                                "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                                    kWatcherName + "'";
    const std::string host_match =
        std::string("type='signal',interface='") + kWatcherInterface + "',member='StatusNotifierHostRegistered'";
    const std::string host_gone_match =
        std::string("type='signal',interface='") + kWatcherInterface + "',member='StatusNotifierHostUnregistered'";
    for (auto [rule, handler] : {std::pair{owner_match.c_str(), &SniTray::OnNameOwnerChanged},
                                 std::pair{host_match.c_str(), &SniTray::OnHostChanged},
                                 std::pair{host_gone_match.c_str(), &SniTray::OnHostChanged}}) {
        sd_bus_slot* slot = nullptr;
        if (Sd().add_match(bus, &slot, rule, handler, tray.get()) < 0)
            return nullptr;
        tray->matches_.push_back(slot);
    }

    // Asked once, waiting: the icons are added right after and should go
    // straight to the protocol that shows them.
    sd_bus_message* reply = nullptr;
    if (Sd().call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           nullptr, &reply, "s", kWatcherName) >= 0) {
        const char* owner = nullptr;
        if (Sd().message_read(reply, "s", &owner) >= 0 && owner) tray->watcher_ = owner;
        Sd().message_unref(reply);
    }
    if (!tray->watcher_.empty()) {
        int registered = 0;
        if (Sd().get_property_trivial(bus, tray->watcher_.c_str(), kWatcherPath, kWatcherInterface,
                                        "IsStatusNotifierHostRegistered", nullptr, 'b', &registered) >= 0)
            tray->host_registered_ = registered != 0;
    }
    return tray;
}

SniTray::SniTray(sd_bus* control, IconMessage post, ActivationToken* tokens)
    : control_(control), post_(std::move(post)), tokens_(tokens) {}

SniTray::~SniTray() {
    items_.clear();
    Sd().slot_unref(host_query_);
    for (sd_bus_slot* s : matches_) Sd().slot_unref(s);
    Sd().flush_close_unref(control_);
}

int SniTray::OnNameOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (Sd().message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || !new_owner) return 0;
    static_cast<SniTray*>(self)->WatcherChanged(new_owner);
    return 0;
}

int SniTray::OnHostChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* tray = static_cast<SniTray*>(self);
    // Only the watcher we follow speaks for the hosts.
    const char* sender = Sd().message_get_sender(m);
    if (sender && sender == tray->watcher_) tray->QueryHost();
    return 0;
}

int SniTray::OnHostQueried(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* tray = static_cast<SniTray*>(self);
    tray->host_query_ = Sd().slot_unref(tray->host_query_);
    int registered = 0;
    if (Sd().message_is_method_error(m, nullptr) || Sd().message_enter_container(m, 'v', "b") < 0 ||
        Sd().message_read(m, "b", &registered) < 0)
        registered = 0;
    tray->host_registered_ = registered != 0;
    if (tray->host_registered_)
        for (auto& item : tray->items_)
            if (item->registered_with != tray->watcher_) tray->RegisterWithWatcher(*item);
    return 0;
}

void SniTray::WatcherChanged(const char* owner) {
    if (watcher_ == owner) return;
    watcher_ = owner;
    host_registered_ = false;
    host_query_ = Sd().slot_unref(host_query_);
    if (!watcher_.empty()) QueryHost();
}

void SniTray::QueryHost() {
    // Asked without waiting: the watcher may be busy asking our items.
    Sd().slot_unref(host_query_);
    host_query_ = nullptr;
    if (Sd().call_method_async(control_, &host_query_, watcher_.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties",
                                 "Get", OnHostQueried, this, "ss", kWatcherInterface,
                                 "IsStatusNotifierHostRegistered") < 0)
        host_query_ = nullptr;
}

void SniTray::RegisterWithWatcher(Item& item) {
    // Sent from the control connection so that the watcher hears of the
    // items in the order they were added.
    item.registered_with = watcher_;
    Sd().call_method_async(control_, nullptr, watcher_.c_str(), kWatcherPath, kWatcherInterface,
                             "RegisterStatusNotifierItem", nullptr, nullptr, "s", item.name.c_str());
}

bool SniTray::Add(const TrayIconInfo& info) {
    auto item = std::make_unique<Item>(info, post_, tokens_);
    // The same icon keeps its Id when it comes back, so hosts that remember
    // an item's settings find them again.
    item->item_id = "trezvanik-" + std::to_string(info.hwnd) + "-" + std::to_string(info.id);
    item->title = Cp1252ToUtf8(info.app_title);
    item->tip_utf8 = Cp1252ToUtf8(item->tip);
    if (!item->image.Empty())
        for (int side : kSizes) item->pictures.push_back(ScaleIcon(item->image, side));

    if (Sd().open_user(&item->bus) < 0) {
        item->bus = nullptr;
        return false;
    }
    const char* unique = nullptr;
    if (Sd().add_object_vtable(item->bus, &item->object, kItemPath, kItemInterface, ItemVtable(!item->tip_utf8.empty()),
                                 item.get()) < 0 ||
        Sd().get_unique_name(item->bus, &unique) < 0 || !unique)
        return false;
    item->name = unique;
    items_.push_back(std::move(item));
    if (Available()) RegisterWithWatcher(*items_.back());
    return true;
}

void SniTray::Delete(HWND hwnd, UINT id) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](auto& i) { return i->Is(hwnd, id); });
    if (it != items_.end()) items_.erase(it);
}

void SniTray::Clear() { items_.clear(); }

void SniTray::AppendFds(std::vector<pollfd>& fds) const {
    AppendBusPollFd(control_, fds);
    for (const auto& item : items_) AppendBusPollFd(item->bus, fds);
}

int SniTray::TimeoutMs() const {
    std::uint64_t earliest = UINT64_MAX;
    LowerToBusTimeout(control_, earliest);
    for (const auto& item : items_) LowerToBusTimeout(item->bus, earliest);
    return MsUntil(earliest);
}

void SniTray::Dispatch(std::span<const pollfd>) {
    DrainBus(control_);
    if (!Sd().is_open(control_)) {
        // The bus itself is gone: no watcher can be reached any more.
        watcher_.clear();
        host_registered_ = false;
    }
    // Item handlers only post messages, so the list stays as it is.
    for (const auto& item : items_) DrainBus(item->bus);
}

}  // namespace trez::freedesktop

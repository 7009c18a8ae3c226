// What the two notification-area protocols share: the interface the backend
// talks to, the icon as both keep it, and where its mouse messages go.
#pragma once
#include <functional>
#include <string>

#include "platform/core/backend.h"

namespace trez::freedesktop {

// Posts an icon's callback message: (hwnd, callback, id, mouse message).
using IconMessage = std::function<void(HWND hwnd, UINT callback, UINT id, UINT mouse_message)>;

// An icon as the core added it, with only what its flags make valid.
struct TrayRecord {
    explicit TrayRecord(const TrayIconInfo& info);
    HWND hwnd = 0;
    UINT id = 0;
    UINT callback = 0;  // 0: the icon sends no messages
    std::string tip;    // Windows-1252, empty for none
    Image image;        // empty for none

    bool Is(HWND h, UINT i) const { return hwnd == h && id == i; }
    void Send(const IconMessage& post, UINT mouse_message) const {
        if (callback) post(hwnd, callback, id, mouse_message);
    }
};

class TrayArea {
public:
    virtual ~TrayArea() = default;
    // False if the area refuses the icon.
    virtual bool Add(const TrayIconInfo& icon) = 0;
    virtual void Delete(HWND hwnd, UINT id) = 0;
    virtual void Clear() = 0;
    // Whether every icon added is in the host's area by now.
    virtual bool AllShown() const = 0;
};

// An icon fitted to a square slot: whole ratios by nearest neighbour, other
// sizes by area averaging with on/off transparency.
Image ScaleIcon(const Image& src, int side);

}  // namespace trez::freedesktop

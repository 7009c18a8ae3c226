// The freedesktop system tray: each icon a small window of ours that the
// tray embeds (XEmbed docking), followed as trays come, go and replace each
// other.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/x11/tooltip.h"
#include "platform/freedesktop/tray_area.h"
#include "platform/x11/x11_display.h"

namespace trez::x11 {

class XembedTray final : public freedesktop::TrayArea {
public:
    XembedTray(const Connection& c, freedesktop::IconMessage post);
    ~XembedTray() override;
    XembedTray(const XembedTray&) = delete;
    XembedTray& operator=(const XembedTray&) = delete;

    bool Add(const TrayIconInfo& icon) override;
    void Delete(HWND hwnd, UINT id) override;
    void Clear() override;
    bool AllShown() const override;

    // Handles the events of the tray, its icons and the tooltip; false for
    // any other.
    bool HandleEvent(XEvent& ev);
    // Milliseconds until RunTimers has work (-1: none).
    int TimeoutMs() const;
    void RunTimers();

private:
    struct Icon;

    Icon* FindIcon(Window xid);
    bool FollowTrayOwner();
    void UseTrayVisual(Window owner);
    void CreateIconWindow(Icon& icon);
    void DropIconWindow(Icon& icon, bool destroy);
    void RequestDock(Icon& icon);
    void IconHandedBack(Icon& icon);
    void Redock(Icon& icon);
    std::int64_t NextRedock() const;
    void PaintIcon(Icon& icon);
    void HandleIconEvent(Icon& icon, XEvent& ev);
    void ShowTooltip(Icon& icon);

    const Connection& c_;
    freedesktop::IconMessage post_;
    std::vector<std::unique_ptr<Icon>> icons_;  // in the order of adding
    Window manager_ = 0;
    // The visual the icon windows are made in: the tray's own when it
    // advertises one with alpha, else the screen's with a parent-relative
    // background.
    Visual* icon_visual_;
    int icon_depth_;
    Colormap icon_colormap_ = 0;  // ours, for an alpha visual only
    GC icon_gc_ = 0;              // for that depth
    Tooltip tooltip_;
    std::int64_t repaint_due_ = -1;  // icons painted once more after a compositing tray maps them
};

}  // namespace trez::x11

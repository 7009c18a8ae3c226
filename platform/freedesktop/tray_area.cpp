// The icon record both protocols keep, and the pictures they hand to hosts.
#include "platform/freedesktop/tray_area.h"

#include "platform/core/image.h"

namespace trez::freedesktop {

TrayRecord::TrayRecord(const TrayIconInfo& info)
    : hwnd(info.hwnd),
      id(info.id),
      callback((info.flags & NIF_MESSAGE) ? info.callback : 0),
      tip((info.flags & NIF_TIP) ? info.tip : std::string()) {
    if ((info.flags & NIF_ICON) && info.icon) image = *info.icon;
}

// Tray slots and the status-notifier sizes share the dialogs' resizer.
Image ScaleIcon(const Image& src, int side) { return ResizeImage(src, side, side); }

}  // namespace trez::freedesktop

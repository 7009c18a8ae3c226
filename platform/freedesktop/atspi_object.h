// One object of the served tree as its path names it: the application is
// "root", a window is its handle, a window's child "<handle>_<index>".
#pragma once
#include <string>

#include "platform/core/wintypes.h"

namespace trez::freedesktop {

struct AtspiObject {
    enum Kind { kRoot, kWindow, kChild } kind = kRoot;
    HWND hwnd = 0;
    int child = -1;  // kChild only

    // Parse and Path are in atspi_accessible.cpp.
    static bool Parse(const char* path, AtspiObject& out);
    std::string Path() const;
    int TreeChild() const { return kind == kChild ? child : -1; }
    bool operator==(const AtspiObject&) const = default;
};

}  // namespace trez::freedesktop

#include "platform/core/internal.h"

#include <stdexcept>

#include "platform/core/system_colors.h"

namespace trez {
namespace {
Backend* g_backend = nullptr;
}  // namespace

Backend& CurrentBackend() {
    if (!g_backend) throw std::logic_error("no window system backend");
    return *g_backend;
}
void SetBackend(Backend* backend) {
    g_backend = backend;
    ForgetSystemColors();
}
bool HasBackend() { return g_backend != nullptr; }

Pixel ClassicSystemColor(TColor named) {
    switch (named) {
        case clBtnFace: return Rgb(212, 208, 200);
        case clBtnHighlight: return Rgb(255, 255, 255);
        case clBtnShadow: return Rgb(128, 128, 128);
        default: return Rgb(0, 0, 0);  // texts, the dark edge, the frame
    }
}

Pixel Backend::SystemColor(TColor named) { return ClassicSystemColor(named); }

FrameMetrics MetricsFor(FrameKind kind) {
    switch (kind) {
        case FrameKind::Borderless: return {0, 0, 0, 0};
        case FrameKind::Dialog: return {3, 22, 3, 3};
        case FrameKind::Sizeable: return {4, 23, 4, 4};
    }
    return {};
}

}  // namespace trez

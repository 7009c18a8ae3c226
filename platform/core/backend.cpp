#include "platform/core/internal.h"

#include <stdexcept>

namespace trez {
namespace {
Backend* g_backend = nullptr;
}  // namespace

Backend& CurrentBackend() {
    if (!g_backend) throw std::logic_error("no window system backend");
    return *g_backend;
}
void SetBackend(Backend* backend) { g_backend = backend; }

FrameMetrics MetricsFor(FrameKind kind) {
    switch (kind) {
        case FrameKind::Borderless: return {0, 0, 0, 0};
        case FrameKind::Dialog: return {3, 22, 3, 3};
        case FrameKind::Sizeable: return {4, 23, 4, 4};
    }
    return {};
}

}  // namespace trez

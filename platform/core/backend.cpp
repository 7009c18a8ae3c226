#include "platform/core/internal.h"

#include <stdexcept>

namespace trez {
namespace {

Backend* g_backend = nullptr;

// The door's one implementation: the core's own queue and end of session.
class Door final : public CoreEvents {
public:
    void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override { ::PostMessage(hwnd, msg, wParam, lParam); }
    void RequestAppClose() override { PostAppCloseRequest(); }
    int EndSession() override { return trez::EndSession(); }
    bool QueueEmpty() const override { return trez::QueueEmpty(); }
};

Door g_door;

}  // namespace

CoreEvents& Backend::Core() const {
    if (!core_) throw std::logic_error("backend not attached to the core");
    return *core_;
}

Backend& CurrentBackend() {
    if (!g_backend) throw std::logic_error("no window system backend");
    return *g_backend;
}
void SetBackend(Backend* backend) {
    if (backend) backend->Attach(g_door);
    g_backend = backend;
}
bool HasBackend() { return g_backend != nullptr; }

FrameMetrics MetricsFor(FrameKind kind) {
    switch (kind) {
        case FrameKind::Borderless: return {0, 0, 0, 0};
        case FrameKind::Dialog: return {3, 22, 3, 3};
        case FrameKind::Sizeable: return {4, 23, 4, 4};
    }
    return {};
}

}  // namespace trez

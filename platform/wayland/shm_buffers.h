// A window's pixels as the compositor takes them: two buffers in shared
// memory, each written again only once the compositor has let go of it, and
// a spare for a new size that must not wait for them. Their memory grows
// with the window and is kept for the window's life, so a paint at an
// unchanged size makes nothing new.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/wayland/wayland_library.h"

namespace trez::wayland {

class ShmBuffers {
public:
    struct Buffer {
        ShmBuffers* owner = nullptr;
        int fd = -1;
        std::size_t capacity = 0;  // bytes mapped at `memory`
        void* memory = nullptr;
        wl_shm_pool* pool = nullptr;
        wl_buffer* buffer = nullptr;
        int width = 0, height = 0;
        std::uint32_t format = 0;
        bool held = false;  // attached, not yet released by the compositor
    };

    // `released` runs when the compositor gives a buffer back.
    ShmBuffers(wl_shm* shm, std::function<void()> released);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // A buffer of this size and format (WL_SHM_FORMAT_*) the compositor
    // does not hold, for the caller to fill and attach; with `spare`, the
    // third one when both others are held. Null when none is free, or when
    // memory cannot be had (said on stderr once for each kind of failure).
    Buffer* Take(int width, int height, std::uint32_t format, bool spare = false);
    // The last Take found no memory: nothing but trying again tells when
    // there is some.
    bool Starved() const { return failing_; }
    // Attached to a surface: the compositor has it until it says so.
    static void MarkHeld(Buffer& b) { b.held = true; }
    // The surface is gone, and with it every claim on the buffers.
    void Forget();
    // wl_buffer.release.
    static void Released(void* data, wl_buffer* buffer);

private:
    bool Fit(Buffer& b, int width, int height, std::uint32_t format);

    wl_shm* shm_;
    std::function<void()> released_;
    Buffer slots_[3];  // the last one is the spare
    bool failing_ = false;
};

}  // namespace trez::wayland

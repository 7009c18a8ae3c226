/*
 * Keeps a window's pixel buffers in memory shared with the compositor. Take picks the first slot
 * that is not held and has Fit give it a wl_buffer of the wanted size and format; the compositor's
 * release event reaches Released, which frees the slot and tells the owner. A slot keeps its
 * descriptor, mapping and pool from one size to the next, so only growth past its capacity asks
 * for more memory.
 */
#include "platform/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace trez::wayland {

namespace {

// Grown in steps, so that a window that grows by a few rows at a time (the
// About box unrolling) does not remap its memory at every step.
constexpr std::size_t kGrowStep = 64 * 1024;

// A window that cannot have its memory is tried again at every paint, which
// the About box's roll makes dozens a second: each kind of failure (the
// call and its error) is said once in the run, for every window.
void ReportOnce(const char* call, int error, int width, int height) {
    struct Kind {
        const char* call;
        int error;
    };
    static Kind said[16];
    static std::size_t count = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (said[i].error == error && std::strcmp(said[i].call, call) == 0) return;
    // With the table full, a new kind is still printed, but every time it occurs. Only the pointer
    // to the call's name is kept, so it has to outlive the run, as a string literal does.
    if (count < std::size(said)) said[count++] = {call, error};
    std::fprintf(stderr, "trezvanik: no memory for a %dx%d window (%s: %s); it is not painted until there is\n",
                 width, height, call, std::strerror(error));
}

}  // namespace

ShmBuffers::ShmBuffers(wl_shm* shm, std::function<void()> released) : shm_(shm), released_(std::move(released)) {
    // The release event carries only the Buffer, which needs this pointer to reach the callback.
    for (Buffer& b : slots_) b.owner = this;
}

ShmBuffers::~ShmBuffers() {
    for (Buffer& b : slots_) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        if (b.pool) wl_shm_pool_destroy(b.pool);
        if (b.memory) munmap(b.memory, b.capacity);
        if (b.fd >= 0) close(b.fd);
    }
}

void ShmBuffers::Released(void* data, wl_buffer*) {
    auto* b = static_cast<Buffer*>(data);
    b->held = false;
    if (b->owner->released_) b->owner->released_();
}

void ShmBuffers::Forget() {
    for (Buffer& b : slots_) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b.buffer = nullptr;
        // A destroyed wl_buffer delivers no more release events, so the slot has to be freed here.
        // Its memory and pool stay for the next Fit.
        b.held = false;
    }
}

ShmBuffers::Buffer* ShmBuffers::Take(int width, int height, std::uint32_t format, bool spare) {
    for (std::size_t i = 0; i < std::size(slots_); ++i) {
        Buffer& b = slots_[i];
        // The last slot is given out only when the caller sets spare. A failed Fit ends the search
        // without trying another slot.
        if (b.held || (i + 1 == std::size(slots_) && !spare)) continue;
        if (!Fit(b, width, height, format)) return nullptr;
        return &b;
    }
    return nullptr;
}

namespace {
const wl_buffer_listener kBufferListener = {.release = ShmBuffers::Released};
}  // namespace

bool ShmBuffers::Fit(Buffer& b, int width, int height, std::uint32_t format) {
    if (b.buffer && b.width == width && b.height == height && b.format == format) return true;
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b.buffer = nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const char* failed = nullptr;
    if (bytes > b.capacity) {
        // Rounded up to whole steps: 300 by 100 pixels need 120000 bytes and get 131072.
        const std::size_t capacity = (bytes + kGrowStep - 1) / kGrowStep * kGrowStep;
        void* memory = MAP_FAILED;
        // The protocol carries a pool's size as a signed 32-bit number. No system call fails here,
        // so errno is set by hand for the report below.
        if (capacity > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            errno = EOVERFLOW;
            failed = "size";
        } else if (b.fd < 0 && (b.fd = memfd_create("trezvanik-pixels", MFD_CLOEXEC)) < 0) {
            failed = "memfd_create";
        } else if (ftruncate(b.fd, static_cast<off_t>(capacity)) != 0) {
            failed = "ftruncate";
        } else if ((memory = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0)) == MAP_FAILED) {
            failed = "mmap";
        }
        if (!failed) {
            // The old mapping goes only once the new one exists, so a failure leaves the slot's
            // memory and capacity as they were.
            if (b.memory) munmap(b.memory, b.capacity);
            b.memory = memory;
            // A pool can only be enlarged, which holds here because capacity never shrinks.
            if (b.pool) wl_shm_pool_resize(b.pool, static_cast<std::int32_t>(capacity));
            else b.pool = wl_shm_create_pool(shm_, b.fd, static_cast<std::int32_t>(capacity));
            b.capacity = capacity;
        }
    }
    if (failed) {
        ReportOnce(failed, errno, width, height);
        failing_ = true;
        return false;
    }
    failing_ = false;
    b.buffer = wl_shm_pool_create_buffer(b.pool, 0, width, height, width * 4, format);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    b.width = width;
    b.height = height;
    b.format = format;
    return true;
}

}  // namespace trez::wayland

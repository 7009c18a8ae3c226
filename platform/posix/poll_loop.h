// Everything a Unix backend waits on (the display's connection, a bus, a
// signal pipe, a timer) is a source of the one wait: descriptors, a timeout
// and what to do after the wait.
#pragma once
#include <poll.h>

#include <functional>
#include <span>
#include <vector>

namespace trez::posix {

class PollSource {
public:
    virtual ~PollSource() = default;
    // What the wait watches for this source, appended to `fds`.
    virtual void AppendFds(std::vector<pollfd>& fds) const = 0;
    // Milliseconds until the source needs to run even if its descriptors
    // stay quiet; -1 for never.
    virtual int TimeoutMs() const { return -1; }
    // Runs after every wait, ready or not, with the descriptors it appended
    // as the wait left them. Never blocks.
    virtual void Dispatch(std::span<const pollfd> polled) = 0;
};

// The earlier of two timeouts in poll()'s terms, where -1 is none.
int EarlierTimeout(int a, int b);

// One descriptor and what to do when it becomes readable.
class FdNotifier final : public PollSource {
public:
    FdNotifier(int fd, std::function<void()> on_ready) : fd_(fd), on_ready_(std::move(on_ready)) {}
    void AppendFds(std::vector<pollfd>& fds) const override { fds.push_back({fd_, POLLIN, 0}); }
    void Dispatch(std::span<const pollfd> polled) override;

private:
    int fd_;
    std::function<void()> on_ready_;
};

// The wait loop: one poll() over every source's descriptors, then each source
// in the order it was added. The sources are their owners'; an owner removes
// its source before it goes, and never while a round runs.
class PollLoop {
public:
    void Add(PollSource* source) { sources_.push_back(source); }
    void Remove(PollSource* source);
    // Waits until a descriptor is ready or the earliest timeout passes (one
    // of the sources', or `limit_ms` when not -1), and not at all when
    // `block` is false; a signal ends the wait early.
    void Round(bool block, int limit_ms = -1);

private:
    std::vector<PollSource*> sources_;
    // Kept between rounds: no allocation once warm.
    std::vector<pollfd> fds_;
    std::vector<std::size_t> ends_;  // where each source's descriptors end in fds_
};

}  // namespace trez::posix

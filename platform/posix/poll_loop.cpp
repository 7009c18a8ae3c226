#include "platform/posix/poll_loop.h"

#include <algorithm>

namespace trez::posix {

int EarlierTimeout(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

void FdNotifier::Dispatch(std::span<const pollfd> polled) {
    for (const pollfd& p : polled)
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) return on_ready_();
}

void PollLoop::Remove(PollSource* source) { std::erase(sources_, source); }

void PollLoop::Round(bool block, int limit_ms) {
    fds_.clear();
    ends_.clear();
    int timeout = limit_ms;
    for (PollSource* s : sources_) {
        s->AppendFds(fds_);
        ends_.push_back(fds_.size());
        if (block) timeout = EarlierTimeout(timeout, s->TimeoutMs());
    }
    // Timeout or a signal: the descriptors report nothing, and every source
    // still runs, so that its timers are looked at.
    if (poll(fds_.data(), fds_.size(), block ? timeout : 0) <= 0)
        for (pollfd& p : fds_) p.revents = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        sources_[i]->Dispatch(std::span<const pollfd>(fds_.data() + begin, ends_[i] - begin));
        begin = ends_[i];
    }
}

}  // namespace trez::posix

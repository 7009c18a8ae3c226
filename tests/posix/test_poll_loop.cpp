// The one wait of the Unix backends: each source sees its own descriptors,
// every source runs after every wait, and the earliest timeout ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/poll_loop.h"

namespace {

using trez::posix::EarlierTimeout;
using trez::posix::FdNotifier;
using trez::posix::PollLoop;
using trez::posix::PollSource;

TEST(PollLoop, EarlierTimeoutTreatsMinusOneAsNone) {
    struct Case {
        int a, b, earlier;
    } cases[] = {{-1, -1, -1}, {-1, 5, 5}, {5, -1, 5}, {3, 5, 3}, {5, 3, 3}, {0, -1, 0}, {0, 7, 0}};
    for (const Case& c : cases) EXPECT_EQ(EarlierTimeout(c.a, c.b), c.earlier) << c.a << " " << c.b;
}

struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

// Watches the read ends of its pipes and keeps what each dispatch saw.
struct Recorder final : PollSource {
    std::vector<int> fds;
    int timeout = -1;
    std::vector<std::vector<pollfd>> seen;
    void AppendFds(std::vector<pollfd>& out) const override {
        for (int fd : fds) out.push_back({fd, POLLIN, 0});
    }
    int TimeoutMs() const override { return timeout; }
    void Dispatch(std::span<const pollfd> polled) override { seen.emplace_back(polled.begin(), polled.end()); }
};

TEST(PollLoop, EverySourceRunsWithItsOwnDescriptors) {
    Pipe a, b, c;
    Recorder first, second, none;
    first.fds = {a.fds[0], b.fds[0]};
    second.fds = {c.fds[0]};
    PollLoop loop;
    loop.Add(&first);
    loop.Add(&none);
    loop.Add(&second);
    b.Write();
    loop.Round(true);
    ASSERT_EQ(first.seen.size(), 1u);
    ASSERT_EQ(first.seen[0].size(), 2u);
    EXPECT_EQ(first.seen[0][0].fd, a.fds[0]);
    EXPECT_EQ(first.seen[0][0].revents, 0);
    EXPECT_EQ(first.seen[0][1].fd, b.fds[0]);
    EXPECT_TRUE(first.seen[0][1].revents & POLLIN);
    ASSERT_EQ(none.seen.size(), 1u);
    EXPECT_TRUE(none.seen[0].empty());
    ASSERT_EQ(second.seen.size(), 1u);
    ASSERT_EQ(second.seen[0].size(), 1u);
    EXPECT_EQ(second.seen[0][0].revents, 0);

    // Removed: neither waited on nor run.
    loop.Remove(&first);
    loop.Round(false);
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST(PollLoop, TheEarliestTimeoutEndsABlockingWaitAndEverySourceStillRuns) {
    Pipe quiet;
    Recorder never, soon;
    never.fds = {quiet.fds[0]};
    soon.timeout = 1;
    PollLoop loop;
    loop.Add(&never);
    loop.Add(&soon);
    loop.Round(true);  // would hang here if the timeout were lost
    ASSERT_EQ(never.seen.size(), 1u);
    EXPECT_EQ(never.seen[0][0].revents, 0);
    EXPECT_EQ(soon.seen.size(), 1u);
}

TEST(PollLoop, ANotifierRunsOnlyWhenItsDescriptorIsReadable) {
    Pipe p;
    int runs = 0;
    FdNotifier notifier(p.fds[0], [&runs] { ++runs; });
    PollLoop loop;
    loop.Add(&notifier);
    loop.Round(false);
    EXPECT_EQ(runs, 0);
    p.Write();
    loop.Round(false);
    EXPECT_EQ(runs, 1);
    close(p.fds[1]);  // a hung-up pipe counts as ready too: the owner reads the end
    p.fds[1] = -1;
    char byte;
    ASSERT_EQ(read(p.fds[0], &byte, 1), 1);
    loop.Round(false);
    EXPECT_EQ(runs, 2);
}

}  // namespace

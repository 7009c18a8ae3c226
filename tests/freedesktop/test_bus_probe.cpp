// What is asked of the session bus on a plain socket, before the bus
// library is loaded, against a private dbus-daemon: whether a
// status-notifier watcher is there (before the icons dock), and whether the
// desktop's accessibility switch is on.
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/freedesktop/atspi_status_watch.h"
#include "platform/freedesktop/bus_probe.h"

namespace {

using trez::freedesktop::BusProbe;
using State = BusProbe::State;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// Only a unix path or an abstract name gives a socket. The path is found wherever it stands among
// the keys, %20 is decoded to a blank, and an abstract name gets the leading NUL byte the kernel
// expects. A tcp entry is passed over for the unix one after it; where no entry fits, the result
// is empty.
TEST(BusProbe, SocketPathOfABusAddress) {
    struct Case {
        const char* address;
        std::string path;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
        {"unix:path=/tmp/dbus-x,guid=0123", "/tmp/dbus-x"},
        {"unix:guid=0123,path=/tmp/with%20blank", "/tmp/with blank"},
        {"unix:abstract=/tmp/dbus-abc,guid=9", std::string(1, '\0') + "/tmp/dbus-abc"},
        {"tcp:host=localhost,port=1;unix:path=/second", "/second"},
        {"tcp:host=localhost,port=1", ""},
        {"unix:tmpdir=/tmp", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trez::freedesktop::RawBus::SocketPath(c.address), c.path) << c.address;
}

// A dbus-daemon of the test's own, ended with it.
class PrivateBus : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/trez-probe-XXXXXX";
        // mkdtemp writes the final name into the array itself, so the template must be writable
        // storage and not a string literal.
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        // The stream is a temporary, flushed and closed at the end of this statement, so the
        // configuration is complete on disk before the daemon starts.
        std::ofstream(dir_ + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << dir_ << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        daemon_ = fork();
        if (daemon_ == 0) {
            // The daemon prints its address on standard output, which is the pipe from here on.
            dup2(out[1], 1);
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + dir_ + "/bus.conf").c_str(), "--nofork",
                   "--print-address", static_cast<char*>(nullptr));
            // Reached only if the daemon could not be started. The pipe then closes with nothing
            // written, and the parent's read returns 0.
            _exit(127);
        }
        // The parent's copy of the write end must go first, or the read below would never see the
        // end of the pipe when the child dies.
        close(out[1]);
        char buf[512] = {};
        // This read is also the wait for the daemon: it blocks until an address has been printed.
        ssize_t n = read(out[0], buf, sizeof buf - 1);
        close(out[0]);
        if (n <= 0) GTEST_SKIP() << "no dbus-daemon";
        address_ = std::string(buf, static_cast<size_t>(n));
        address_.erase(address_.find_last_not_of("\n") + 1);
        // Both the probe and sd_bus_open_user find the private bus through this variable, so it
        // has to be set before either connects.
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    void TearDown() override {
        if (owner_) sd_bus_flush_close_unref(owner_);
        // The test matters beyond a failed start: kill with -1 would signal every process the user
        // may signal. Waiting afterwards leaves no zombie behind.
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            waitpid(daemon_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void OwnWatcherName() {
        ASSERT_GE(sd_bus_open_user(&owner_), 0);
        ASSERT_GE(sd_bus_request_name(owner_, kWatcher, 0), 0);
    }
    // Leaves the loop as soon as the state is no longer Unowned, so Answer must have settled on
    // Unowned first. Each try waits at most 100 ms, 5 seconds in all by default. poll also reports
    // a hang-up, which is how Process gets to see a lost bus.
    static State WaitForChange(BusProbe& probe, int tries = 50) {
        for (int i = 0; i < tries && probe.state() == State::Unowned; ++i) {
            pollfd p{probe.fd(), POLLIN, 0};
            if (poll(&p, 1, 100) > 0) probe.Process();
        }
        return probe.state();
    }
    std::string dir_, address_;
    pid_t daemon_ = -1;
    sd_bus* owner_ = nullptr;
};

TEST_F(PrivateBus, NoWatcherThenOneComes) {
    auto probe = BusProbe::Start(kWatcher);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Answer(3000), State::Unowned);
    // The name is taken only after the probe has answered, so the change must reach it as a signal
    // and not in its first reply.
    OwnWatcherName();
    EXPECT_EQ(WaitForChange(*probe), State::Changed);
}

TEST_F(PrivateBus, WatcherAlreadyThere) {
    OwnWatcherName();
    auto probe = BusProbe::Start(kWatcher);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Answer(3000), State::Owned);
}

// Another name coming and going is no change for the icons.
TEST_F(PrivateBus, OtherNamesAreNoChange) {
    auto probe = BusProbe::Start(kWatcher);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(probe->Answer(3000), State::Unowned);
    ASSERT_GE(sd_bus_open_user(&owner_), 0);
    ASSERT_GE(sd_bus_request_name(owner_, "org.example.Other", 0), 0);
    // Closing the connection makes the daemon release the name, so the probe's bus sees it both
    // come and go.
    sd_bus_flush_close_unref(owner_);
    // TearDown closes whatever owner_ still holds; without the reset it would release the same
    // connection twice.
    owner_ = nullptr;
    // No change is expected, so the tries run out here; ten of them keep that to about a second.
    EXPECT_EQ(WaitForChange(*probe, 10), State::Unowned);
}

TEST_F(PrivateBus, BusGoneIsAFailure) {
    auto probe = BusProbe::Start(kWatcher);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(probe->Answer(3000), State::Unowned);
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    // The process is already reaped, and TearDown must not signal a number that may by now belong
    // to another.
    daemon_ = -1;
    EXPECT_EQ(WaitForChange(*probe), State::Failed);
}

// The desktop's accessibility launcher, as far as the switch is concerned.
struct Launcher {
    sd_bus* bus = nullptr;
    sd_bus_slot* object = nullptr;
    int enabled = 0, screen_reader = 0;

    // One getter serves both properties and tells them apart by name. The fields are int because
    // sd-bus takes a "b" argument as an int.
    static int Get(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                   sd_bus_error*) {
        auto* l = static_cast<Launcher*>(self);
        return sd_bus_message_append(reply, "b", std::string_view(property) == "IsEnabled" ? l->enabled : l->screen_reader);
    }
    static const sd_bus_vtable* Table() {
        // Static, because sd-bus keeps using the table for as long as the object is registered.
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("IsEnabled", "b", Get, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("ScreenReaderEnabled", "b", Get, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_VTABLE_END,
        };
        return table;
    }
    // The object is registered before the name is requested, so whoever sees the name appear can
    // already ask for the properties. `this` is handed to the getter, so a started launcher must
    // stay where it is.
    bool Start(int on, int reader) {
        enabled = on;
        screen_reader = reader;
        return sd_bus_open_user(&bus) >= 0 &&
               sd_bus_add_object_vtable(bus, &object, "/org/a11y/bus", "org.a11y.Status", Table(), this) >= 0 &&
               sd_bus_request_name(bus, "org.a11y.Bus", 0) >= 0;
    }
    void Set(int on) {
        // Set before the signal is emitted: sd-bus calls Get to put the new value into it.
        enabled = on;
        sd_bus_emit_properties_changed(bus, "/org/a11y/bus", "org.a11y.Status", "IsEnabled", nullptr);
    }
    ~Launcher() {
        sd_bus_slot_unref(object);
        if (bus) sd_bus_flush_close_unref(bus);
    }
};

// Serves the launcher (if any) and lets the switch read, until it says `on`
// or a second has passed; what it says then.
bool SwitchSays(trez::freedesktop::AtspiStatusWatch& s, Launcher* launcher, bool on) {
    for (int i = 0; i < 100 && s.On() != on; ++i) {
        // Launcher and switch share this one thread, so the switch's questions are answered only
        // while the launcher's queue is worked off here.
        if (launcher)
            while (sd_bus_process(launcher->bus, nullptr) > 0) {
            }
        pollfd p{s.fd(), POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            EXPECT_TRUE(s.Process());
        }
    }
    return s.On();
}

TEST_F(PrivateBus, AccessibilitySwitchFollowedWithoutTheBusLibrary) {
    using trez::freedesktop::AtspiStatusWatch;
    {
        // No launcher: off; one that comes with a screen reader on: on.
        auto s = AtspiStatusWatch::Start();
        ASSERT_NE(s, nullptr);
        // Asking for true and expecting false waits the whole second, which shows that the switch
        // stays off and is not merely late.
        EXPECT_FALSE(SwitchSays(*s, nullptr, true));
        Launcher launcher;
        // IsEnabled is 0 and ScreenReaderEnabled is 1: the screen reader alone is enough to turn
        // the switch on.
        ASSERT_TRUE(launcher.Start(0, 1));
        EXPECT_TRUE(SwitchSays(*s, &launcher, true));
    }
    {
        // Off, then turned on, then off again.
        Launcher launcher;
        ASSERT_TRUE(launcher.Start(0, 0));
        auto s = AtspiStatusWatch::Start();
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(SwitchSays(*s, &launcher, true));
        launcher.Set(1);
        EXPECT_TRUE(SwitchSays(*s, &launcher, true));
        launcher.Set(0);
        EXPECT_FALSE(SwitchSays(*s, &launcher, false));
    }
}

// No probe where no bus answers; the bus library is worth loading only
// where one might still be there, in a form the probe cannot speak to.
TEST(BusProbe, NoBusNoProbe) {
    struct Case {
        const char *address, *runtime;
        bool none;
    } cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "/nonexistent", true},
        {"unix:path=/nonexistent/bus", nullptr, true},
        {"unix:abstract=/trez-test-no-such-bus", "/run/user/0", true},
        {"tcp:host=localhost,port=1", nullptr, false},
        {"unix:tmpdir=/tmp", nullptr, false},
    };
    for (const auto& c : cases) {
        for (auto [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", c.address}, std::pair{"XDG_RUNTIME_DIR", c.runtime}}) {
            // A null value means the variable is unset, which is a different case from an empty
            // one.
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        // Starts as the opposite of what is expected, so the check fails if Start leaves it
        // untouched.
        bool none = !c.none;
        EXPECT_EQ(BusProbe::Start(kWatcher, &none), nullptr) << (c.address ? c.address : "-");
        EXPECT_EQ(none, c.none) << (c.address ? c.address : "-") << " " << (c.runtime ? c.runtime : "-");
    }
}

}  // namespace

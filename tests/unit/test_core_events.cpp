// The door a backend's events come up through, and what comes down to a
// backend with a tray icon, seen from a backend's side.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/core/internal.h"
#include "platform/core/resources.h"
#include "platform/sim/sim.h"

namespace {

class TDoorProbe : public TForm {
public:
    const char* ClassName() const override { return "TDoorProbe"; }
    const char* LayoutName() const override { return "door_probe.layout"; }
};

TDoorProbe* Probe = nullptr;
// RunProgram takes Entry as a bare function, which can capture nothing, so Run leaves the test's
// lambda here for Entry to call once the form exists.
std::function<void()> g_body;

int Entry() {
    Application->CreateForm(Probe);
    g_body();
    return 0;
}

class Door : public ::testing::Test {
protected:
    trez::sim::SimBackend sim;
    void SetUp() override {
        trez::OverrideResource("door_probe.layout",
                               "object Probe: TDoorProbe\n  ClientWidth = 100\n  ClientHeight = 50\nend\n");
        trez::SetBackend(&sim);
    }
    // The sim belongs to the fixture and dies after TearDown, so the core is detached from it
    // while it is still alive.
    void TearDown() override { trez::SetBackend(nullptr); }
    void Run(std::function<void()> body) {
        g_body = std::move(body);
        trez::RunProgram("/usr/bin/DoorProbe", &Entry);
    }
    static std::vector<MSG> Queued() {
        std::vector<MSG> out;
        // Takes messages in posting order until none is left, so the queue is empty afterwards;
        // the test's last QueueEmpty check counts on that.
        for (MSG m; trez::TakeMessage(m);) out.push_back(m);
        return out;
    }
};

TEST(DoorUnattached, ABackendNotYetSetHasNoDoor) {
    trez::sim::SimBackend fresh;
    EXPECT_THROW(fresh.Core(), std::logic_error);
}

TEST_F(Door, PostsForTheCoresWindowsAndTheApplicationAndDropsTheRest) {
    Run([&] {
        trez::CoreEvents& core = sim.Core();
        // Starting up and creating the form may queue messages of their own; without this the
        // count of two below would take them in.
        trez::ClearQueue();
        EXPECT_TRUE(core.QueueEmpty());
        core.Post(Probe->Handle(), WM_LBUTTONDOWN, 1, MakeLParam(3, 4));
        core.Post(Probe->Handle() + 1000, WM_LBUTTONUP, 0, 0);  // no such window: dropped
        core.RequestAppClose();
        EXPECT_FALSE(core.QueueEmpty());
        std::vector<MSG> q = Queued();
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(q[0].hwnd, Probe->Handle());
        EXPECT_EQ(q[0].message, WM_LBUTTONDOWN);
        EXPECT_EQ(q[0].wParam, 1u);
        EXPECT_EQ(q[0].lParam, MakeLParam(3, 4));
        EXPECT_EQ(q[1].hwnd, 0u) << "the application's own window";
        EXPECT_EQ(q[1].message, WM_CLOSE);
        EXPECT_TRUE(core.QueueEmpty());
    });
}

TEST_F(Door, ATrayIconCarriesTheProgramsTitleDownToTheBackend) {
    Run([&] {
        NOTIFYICONDATA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = Probe->Handle();
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE;
        nid.uCallbackMessage = WM_USER + 1;
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
        ASSERT_EQ(sim.tray.size(), 1u);
        // Derived from the path Run passes: the directory goes, the first letter stays and the
        // rest is lowered, so DoorProbe becomes Doorprobe.
        EXPECT_EQ(sim.tray[0].app_title, "Doorprobe");
        Application->Title = "Renamed";
        // A new uID makes this a second icon rather than a repeat of the first, so it lands in
        // tray[1].
        nid.uID = 2;
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
        EXPECT_EQ(sim.tray[1].app_title, "Renamed") << "the title as it is when the icon is added";
    });
}

}  // namespace

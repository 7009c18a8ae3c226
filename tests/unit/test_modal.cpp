// The class library's modal waits, driven on the headless backend without
// the program: a probe form, and input scripted at the moments the core
// would block.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/core/internal.h"
#include "platform/core/resources.h"
#include "platform/sim/sim.h"

namespace {

class TModalProbe : public TForm {
public:
    const char* ClassName() const override { return "TModalProbe"; }
    const char* LayoutName() const override { return "modal_probe.layout"; }
};

TModalProbe* Under = nullptr;   // a visible window the waits must disable
TModalProbe* Dialog = nullptr;  // shown modally

// Each test's body runs as the program entry; the fixture runs it on the sim.
std::function<void()> g_body;
int Entry() {
    Application->CreateForm(Under);
    Application->CreateForm(Dialog);
    Under->Show();
    g_body();
    return 0;
}

class ModalWait : public ::testing::Test {
protected:
    trez::sim::SimBackend sim;
    void SetUp() override {
        trez::OverrideResource("modal_probe.layout",
                               "object Probe: TModalProbe\n  ClientWidth = 100\n  ClientHeight = 50\n"
                               "  BorderStyle = bsDialog\nend\n");
        trez::SetBackend(&sim);
    }
    void TearDown() override { trez::SetBackend(nullptr); }
    int Run(std::function<void()> body) {
        g_body = std::move(body);
        return trez::RunProgram("/usr/bin/probe", &Entry);
    }
    // The first visible error box, or nullptr.
    static TForm* ErrorBox() {
        for (TForm* f : Application->Forms())
            if (std::string(f->ClassName()) == "TErrorBox" && f->Visible()) return f;
        return nullptr;
    }
};

TEST_F(ModalWait, ErrorBoxTakesTheQuitMessageAndPostsItAgainForTheLoopOutside) {
    int blocks = 0;
    sim.on_block = [&] { ++blocks; };
    bool box_shown = false;
    EXPECT_EQ(Run([&] {
                  PostQuitMessage(0);
                  sim.on_poll = [&] { box_shown = box_shown || ErrorBox() != nullptr; };
                  Application->ShowException("Non");
                  EXPECT_FALSE(Application->Terminated) << "the box does not end the application itself";
                  EXPECT_TRUE(Under->Enabled());
                  Application->Run();  // ends on the quit message the box put back
                  EXPECT_TRUE(Application->Terminated);
              }),
              0);
    EXPECT_TRUE(box_shown);
    EXPECT_EQ(blocks, 0);
}

TEST_F(ModalWait, AnExceptionUnwindingTheWaitEnablesTheWindowsAgain) {
    // The window system fails while the program waits.
    sim.on_block = [] { throw std::runtime_error("display lost"); };
    Run([&] {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "ShowModal" : "error box");
            try {
                if (kind == 0) Dialog->ShowModal();
                else Application->ShowException("Non");
                ADD_FAILURE() << "the wait ended normally";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "display lost");
            }
            EXPECT_TRUE(Under->Enabled());
            EXPECT_TRUE(sim.windows.at(Under->Handle()).enabled);
            EXPECT_FALSE(Dialog->Visible());
            EXPECT_FALSE(Dialog->IsModal());
            EXPECT_EQ(ErrorBox(), nullptr);
            EXPECT_EQ(Application->Forms().size(), 2u) << "the error box is forgotten";
        }
    });
}

TEST_F(ModalWait, ACloseRequestEndsEitherKindOfWait) {
    // Whatever waits modally when the program blocks gets the window
    // system's close request.
    sim.on_block = [] {
        TForm* target = ErrorBox();
        if (!target) target = Dialog;
        PostMessage(target->Handle(), WM_CLOSE, 0, 0);
    };
    Run([&] {
        EXPECT_EQ(Dialog->ShowModal(), mrCancel);
        EXPECT_FALSE(Dialog->Visible());
        Application->ShowException("Non");
        EXPECT_EQ(ErrorBox(), nullptr);
        EXPECT_TRUE(Under->Enabled());
        EXPECT_FALSE(Application->Terminated);
    });
}

TEST_F(ModalWait, InvalidationIsAPaintMessageThatEndsATerminatedWait) {
    int blocks = 0;
    sim.on_block = [&] { ++blocks; };
    Run([&] {
        // Told to end while the dialog shows; only a repaint is pending.
        Dialog->OnActivate = [](TObject*) {
            Application->Terminate();
            Application->ProcessMessages();
            Dialog->SetClientHeight(40);
        };
        EXPECT_EQ(Dialog->ShowModal(), mrCancel);
        EXPECT_EQ(sim.windows.at(Dialog->Handle()).canvas.height(), 40) << "painted before it hid";
    });
    EXPECT_EQ(blocks, 0);
}

}  // namespace

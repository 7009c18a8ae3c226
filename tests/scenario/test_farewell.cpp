#include <algorithm>

#include "src/TrayIcon.h"
#include "tests/scenario/scenario.h"

using scenario::Program;

namespace {

// Position of an entry in the log, or -1.
int At(const std::vector<std::string>& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

}  // namespace

SCENARIO(Farewell, SmalinRemovesTheCommandIconFirstAndEndsWithCodeZero) {
    Program p;
    p.Start();
    // Two tray windows shown by hand make the closes after the main window visible.
    Form3->Show();
    Form1->Show();
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    EXPECT_EQ(p.Win(soviet).params.caption, "      ");
    EXPECT_EQ(p.Win(soviet).params.frame, trez::FrameKind::Dialog);
    EXPECT_TRUE(p.Win(soviet).params.stay_on_top);
    EXPECT_FALSE(Form3->Enabled()) << "visible windows are disabled under the dialog";
    size_t before = p.sim().log.size();
    p.Press(soviet, soviet->Button1);
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    auto log = p.Log();
    log.erase(log.begin(), log.begin() + static_cast<long>(before));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "tray- Form1") << "the command icon goes before any window closes";
    EXPECT_LT(At(log, "hide Form3"), At(log, "hide Form1"));
    EXPECT_LT(At(log, "hide Form1"), At(log, "hide soviet")) << "Form1 is closed after the main window";
    // The message icons stay until the program has ended.
    for (const char* form : {"Form2", "Form5", "Form8"})
        EXPECT_GT(At(log, std::string("tray- ") + form), At(log, "hide soviet")) << form;
    EXPECT_TRUE(p.sim().tray.empty());
    EXPECT_FALSE(p.sim().app_present);
}

SCENARIO(Farewell, OverTheMessageBoxItEndsFirstThenTheBox) {
    Program p;
    p.Start();
    p.Left(Form5);
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    EXPECT_FALSE(Form88->Enabled());
    p.Press(soviet, soviet->Button1);
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    auto log = p.Log();
    EXPECT_LT(At(log, "hide soviet"), At(log, "hide Form88"));
    EXPECT_TRUE(p.sim().tray.empty());
}

SCENARIO(Farewell, OverTheOpenAboutBoxTheBoxHidesWithoutRollingUp) {
    Program p;
    p.Start();
    p.Left(Form1);
    p.Left(Form6);  // the message box too, between them
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    p.Press(soviet, soviet->Button1);
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(AboutHeight, 152);
    EXPECT_EQ(p.sim().windows.size(), 0u);
    auto log = p.Log();
    int s = At(log, "hide soviet"), m = At(log, "hide Form88"), a = At(log, "hide about");
    EXPECT_LT(s, m);
    EXPECT_LT(m, a);
}

SCENARIO(Farewell, QuitDuringTheRollDownLetsItFinishThenEndsWithoutFurtherInput) {
    Program p;
    p.Start();
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([] { return about && about->ClientHeight() >= 40; });
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    EXPECT_EQ(about->ClientHeight(), 40);
    p.Press(soviet, soviet->Button1);
    // The roll-down does not look at the end of the program; painting its
    // last step is the message that ends the box's wait, so the program ends
    // without waiting for input.
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(AboutHeight, 152);
    auto log = p.Log();
    EXPECT_LT(At(log, "hide soviet"), At(log, "hide about"));
    EXPECT_TRUE(p.sim().tray.empty());
}

SCENARIO(Farewell, QuitDuringTheRollUpLetsItFinishAndCloseAsUsual) {
    Program p;
    p.Start();
    p.Left(Form1);
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil([] { return about->ClientHeight() <= 100; });
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    p.Press(soviet, soviet->Button1);
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(AboutHeight, 0);
}

SCENARIO(Farewell, SecondRightClickCloseRequestAndAboutBoxOverIt) {
    Program p;
    p.Start();
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    trez::Rect place = p.Win(soviet).client;
    EXPECT_EQ(soviet->Left(), (1024 - soviet->Width()) / 2);
    EXPECT_EQ(soviet->Top(), (768 - soviet->Height()) / 2);

    // Again while open: the error box, the dialog unchanged.
    p.Right(Form1);
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(p.ErrorText(boxes[0]), "Ne peut rendre modale une fen\xEAtre visible.");
    p.DismissError(boxes[0]);
    EXPECT_TRUE(p.Shown(soviet));

    // A left click opens the About box over it; the dialog is unusable meanwhile.
    p.Left(Form1);
    ASSERT_TRUE(p.Shown(about));
    EXPECT_FALSE(soviet->Enabled());
    p.Press(soviet, soviet->Button1);
    EXPECT_FALSE(p.Exited());
    EXPECT_NE(p.sim().FindTrayIcon(Form1->Handle(), 1), nullptr);
    p.Press(about, about->da);
    EXPECT_TRUE(soviet->Enabled());

    // The window system's close request hides it without quitting.
    p.CloseRequest(soviet->Handle());
    EXPECT_FALSE(p.Shown(soviet));
    EXPECT_FALSE(p.Exited());
    EXPECT_EQ(p.sim().tray.size(), 8u);
    p.Right(Form1);
    EXPECT_EQ(p.Win(soviet).client, place);
    // The menu item is never shown: no window ever carried its caption.
    for (const auto& [h, caption] : p.sim().created_captions) EXPECT_EQ(caption.find("Fermer"), std::string::npos);
}

SCENARIO(Farewell, ClosingTheTaskBarEntryClosesTheMainWindow) {
    Program p;
    p.Start();
    p.Left(Form4);
    ASSERT_TRUE(p.Shown(Form88));
    // The window system closes the application's own window: the main form
    // is closed, the open box ends cancelled, the program ends.
    p.CloseAppRequest();
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_TRUE(p.sim().tray.empty());
    EXPECT_FALSE(p.sim().app_present);
}

SCENARIO(Farewell, OtherCallbacksOnTheCommandIconDoNothing) {
    Program p;
    p.Start();
    for (UINT l : {WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0x00010204u}) {
        p.Tray(Form1->Handle(), static_cast<LPARAM>(l));
        EXPECT_FALSE(about->Visible() || soviet->Visible()) << std::hex << l;
    }
    EXPECT_TRUE(p.ErrorBoxes().empty());
}

SCENARIO(Farewell, PaintsEightLinesInTheFallbackFaceOnWhite) {
    Program p;
    p.Start();
    p.Right(Form1);
    const auto& c = p.Win(soviet).canvas;
    ASSERT_EQ(c.width(), 309);
    ASSERT_EQ(c.height(), 230);
    TLabel* labels[] = {soviet->Label1, soviet->Label2, soviet->Label3, soviet->Label4,
                        soviet->Label5, soviet->Label6, soviet->Label7, soviet->Label8};
    auto font = labels[0]->FontObject();
    EXPECT_EQ(font->CellHeight(), 15) << "the stand-in face keeps the designed pixel height";
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(labels[i]->Left, 16);
        EXPECT_EQ(labels[i]->Top, 32 + 16 * i);
        EXPECT_EQ(labels[i]->Height, font->CellHeight());
        EXPECT_EQ(labels[i]->Width, font->TextWidth(labels[i]->Caption()));
        int ink = 0;
        for (int y = labels[i]->Top; y < labels[i]->Top + 15; ++y)
            for (int x = 16; x < 309; ++x) ink += scenario::IsDark(c.At(x, y));
        EXPECT_GT(ink, 40);
    }
    EXPECT_EQ(soviet->Label4->Caption().back(), ' ');
    // White everywhere left of the labels and between the last label and the button.
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(c.At(x, y), trez::Rgb(255, 255, 255));
    for (int y = 160; y < 176; ++y)
        for (int x = 0; x < 309; ++x) ASSERT_EQ(c.At(x, y), trez::Rgb(255, 255, 255));
    EXPECT_TRUE(scenario::IsDark(c.At(112, 176 + 24)));  // the button's shadow
    ASSERT_TRUE(c.SavePng(TREZ_BINARY_DIR "/farewell.png"));
}

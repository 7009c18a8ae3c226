/*
 * Exercises the seven message icons, the one dialog they share and the error boxes that stack over
 * it, against a simulated tray and window system. Each scenario starts its own program, feeds it
 * tray callbacks, clicks or keys, then checks both the form objects and what the simulated windows
 * hold. A click sets the dialog's text and then shows it modally, so clicking while it is open
 * changes the text and ends in a refusal box. The dialog keeps its window and position between
 * showings, which is why later scenarios look for leftovers.
 */
#include "tests/scenario/scenario.h"

using scenario::Program;

namespace {
// The escape \xEA is one byte, ê in Windows-1252. It ends before the t, which is no hexadecimal
// digit, so the literal needs no split.
const std::string kRefusal = "Ne peut rendre modale une fen\xEAtre visible.";
}

SCENARIO(MessageIcons, OnlyAWholeLeftPressOpensTheBox) {
    Program p;
    p.Start();
    // The last values but one carry 0x0201, the code of a left press, in their low word with other
    // bits above it. They must be ignored too, so the handler has to compare the whole value and
    // not only the low word.
    const LPARAM ignored[] = {WM_MOUSEMOVE, WM_LBUTTONUP,  WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                              WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, 0x00010201, static_cast<LPARAM>(0xFFFF0201), 0};
    for (LPARAM l : ignored) {
        p.Tray(Form5->Handle(), l);
        // Form88 has no system window until it is first needed, so HandleAllocated is false here
        // and Visible is not consulted.
        EXPECT_FALSE(Form88->HandleAllocated() && Form88->Visible()) << std::hex << l;
    }
    EXPECT_TRUE(p.ErrorBoxes().empty());
    // The same icon then reacts to the plain press, which proves that the silence above did not
    // come from a dead icon.
    p.Tray(Form5->Handle(), WM_LBUTTONDOWN);
    EXPECT_TRUE(Form88->Visible());
}

SCENARIO(MessageIcons, EachIconShowsItsOwnText) {
    struct Case {
        TMessageIconForm* form;
        std::string text;
    };
    Program p;
    p.Start();
    // The table copies the form pointers, so it must be built after Start has created the forms.
    // In the last text the literal is split after \xE9 because the following d would be read as
    // another hexadecimal digit.
    const Case cases[] = {
        {Form2, "Ia proksimititski adekwat clik !"},
        {Form3, "Ni\xE9 kharratcho smalin iconitski."},
        {Form4, "Fransouskii invektivitski trioutzk mierditski\xE9 !!!"},
        {Form5, "Dava\xEF smalin di\xE9tchisk koumaniesk..."},
        {Form6, "Bouzti\xE9kda boudiett ni\xE9va..."},
        {Form7, "Vinzdiouchiou biartch zakdifsko\xEF ?"},
        {Form8, "Bolj\xE9mo\xEF ! Ni\xE9 popup menu kradzniavi\xE9" "di\xE9 !"},
    };
    // Byte counts of the expected texts, with each accented letter as one byte. They catch an
    // escape that swallowed a neighbouring letter in the table itself.
    const size_t lengths[] = {32, 32, 50, 36, 28, 34, 42};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].form->Name);
        EXPECT_EQ(cases[i].text.size(), lengths[i]);
        p.Left(cases[i].form);
        ASSERT_TRUE(p.Shown(Form88));
        EXPECT_TRUE(Form88->IsModal());
        EXPECT_EQ(Form88->Label1->Caption(), cases[i].text);
        EXPECT_EQ(p.Win(Form88).params.caption, "Trezvanik sovi\xE9tique !");
        EXPECT_TRUE(p.Win(Form88).params.stay_on_top);
        EXPECT_EQ(p.Win(Form88).params.frame, trez::FrameKind::Dialog);
        EXPECT_EQ(p.Win(Form88).client.Width(), 224);
        EXPECT_EQ(p.Win(Form88).client.Height(), 92);
        EXPECT_TRUE(p.sim().app_present);
        EXPECT_EQ(p.sim().app_title, "trezvanik");
        // The box must be closed before the next round, or the next icon's click would be refused
        // with an error box.
        p.Press(Form88, Form88->Button1);
        EXPECT_FALSE(Form88->Visible());
        EXPECT_FALSE(p.Win(Form88).visible);
        EXPECT_FALSE(p.sim().app_present);
    }
    EXPECT_FALSE(p.Exited());
}

SCENARIO(MessageIcons, BoxButtonAnswersMouseAndKeyboardLikeAButton) {
    Program p;
    p.Start();
    p.Left(Form6);
    HWND h = Form88->Handle();
    TButton* b = Form88->Button1;
    // Pressed over the button, released elsewhere: no click.
    p.trez::sim::Session::Press(h, b->Left + 5, b->Top + 5);
    // The qualified Press above only pushes the mouse button down; p.Press with a control, used
    // elsewhere, makes the whole click.
    EXPECT_TRUE(b->Pressed());
    // The 1 says that the left mouse button is still held during the move.
    p.Post(h, WM_MOUSEMOVE, 1, MakeLParam(5, 5));
    p.Release(h, 5, 5);
    EXPECT_TRUE(Form88->Visible());
    // A click on the label does nothing.
    p.Click(h, 12, 28);
    EXPECT_TRUE(Form88->Visible());
    // Space presses on release.
    p.Post(h, WM_KEYDOWN, VK_SPACE, 0);
    p.Run();
    EXPECT_TRUE(Form88->Visible());
    // Key down only arms the button; the box closes on key up, just as a mouse click completes on
    // release.
    EXPECT_TRUE(b->Pressed());
    p.Post(h, WM_KEYUP, VK_SPACE, 0);
    p.Run();
    EXPECT_FALSE(Form88->Visible());
    // Enter presses at once.
    p.Left(Form6);
    p.Key(Form88->Handle(), VK_RETURN);
    EXPECT_FALSE(Form88->Visible());
    // So does the window system's close request.
    p.Left(Form6);
    p.CloseRequest(Form88->Handle());
    EXPECT_FALSE(Form88->Visible());
    EXPECT_FALSE(p.Exited());
}

SCENARIO(MessageIcons, ClicksUnderTheOpenBoxChangeItsTextAndStackErrorBoxes) {
    Program p;
    p.Start();
    p.Left(Form5);
    ASSERT_TRUE(Form88->Visible());

    // Same icon again: refusal, same text.
    p.Left(Form5);
    // The list is a snapshot, oldest box first, so it has to be fetched again after each click
    // that may add one.
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(p.ErrorText(boxes[0]), kRefusal);
    EXPECT_EQ(boxes[0]->Caption, "trezvanik");
    EXPECT_EQ(Form88->Label1->Caption(), Form5->Text());
    EXPECT_FALSE(Form88->Enabled()) << "the error box is modal over the message box";

    // Another icon under the error box: new text, a second error box on top.
    p.Left(Form2);
    boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The new text is there although the showing was refused, so the label is set before the box
    // is shown.
    EXPECT_EQ(Form88->Label1->Caption(), Form2->Text());
    EXPECT_FALSE(boxes[0]->Enabled());
    EXPECT_TRUE(boxes[1]->Enabled());
    // The covered error box ignores its button.
    p.DismissError(boxes[0]);
    EXPECT_EQ(p.ErrorBoxes().size(), 2u);

    // Newest first: the older box is disabled until the one above it has gone.
    p.DismissError(boxes[1]);
    p.DismissError(boxes[0]);
    EXPECT_TRUE(p.ErrorBoxes().empty());
    EXPECT_TRUE(Form88->Visible());
    EXPECT_TRUE(Form88->Enabled());
    EXPECT_TRUE(Form88->IsModal());
    EXPECT_EQ(Form88->Label1->Caption(), Form2->Text());
    EXPECT_TRUE(p.sim().app_present);

    p.Press(Form88, Form88->Button1);
    EXPECT_FALSE(Form88->Visible());
    EXPECT_FALSE(p.sim().app_present);
}

SCENARIO(MessageIcons, BoxIsCentredAtItsFirstShowingOnly) {
    Program p;
    p.Start();
    p.Left(Form7);
    // 224 x 92 client in a dialog frame, on a 1024 x 768 screen.
    EXPECT_EQ(Form88->Left(), (1024 - Form88->Width()) / 2);
    EXPECT_EQ(Form88->Top(), (768 - Form88->Height()) / 2);
    EXPECT_EQ(p.Win(Form88).client, Form88->ClientRectOnScreen());
    // The user drags it away.
    p.Post(Form88->Handle(), WM_MOVE, 0, MakeLParam(40, 60));
    p.Press(Form88, Form88->Button1);
    p.Left(Form4);
    // WM_MOVE carries the corner of the client area, not of the frame, so 40 and 60 can be
    // compared with the client rectangle directly. A second centring would have overwritten them.
    EXPECT_EQ(p.Win(Form88).client.left, 40);
    EXPECT_EQ(p.Win(Form88).client.top, 60);
}

// Form8 is the main form, so closing it has to end the program even while the box's modal wait is
// still running.
SCENARIO(MessageIcons, TheProgramToldToEndWhileTheBoxIsOpenExitsWithZero) {
    Program p;
    p.Start();
    p.Left(Form4);
    ASSERT_TRUE(Form88->Visible());
    // The application's close request reaches the main window.
    p.CloseRequest(Form8->Handle());
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_TRUE(p.sim().tray.empty());
}

SCENARIO(MessageIcons, LongTextIsCutAtTheClientEdgeAndAmpersandsMarkKeys) {
    Program p;
    p.Start();
    p.Left(Form4);
    TLabel* label = Form88->Label1;
    auto font = label->FontObject();

    label->SetCaption(std::string(60, 'W'));
    p.Run();
    const auto& canvas = p.Win(Form88).canvas;
    ASSERT_EQ(canvas.width(), 224);
    // The label starts at x = 10, so 224 - 10 = 214 pixels are left for it. A greater width means
    // that the text really passes the edge.
    EXPECT_GT(label->Width, 214);
    EXPECT_EQ(label->Height, 13);
    bool ink_at_edge = false;
    // Rows 24 to 36 are the 13 rows of the label, and 223 is the last column of the client area.
    for (int y = 24; y < 37; ++y) ink_at_edge |= scenario::IsDark(canvas.At(223, y));
    EXPECT_TRUE(ink_at_edge) << "the text runs to the client edge";
    EXPECT_EQ(p.Win(Form88).client.Width(), 224) << "the box does not grow";

    struct Case {
        std::string caption, shown;
    };
    // A single ampersand is dropped, a doubled one shows as one, and one at the end of the text
    // disappears.
    for (const Case& c : {Case{"&Da", "Da"}, Case{"A&&B", "A&B"}, Case{"x&", "x"}}) {
        label->SetCaption(c.caption);
        EXPECT_EQ(label->Width, font->TextWidth(c.shown)) << c.caption;
    }
    // The marked letter is underlined; the rest of the line is not.
    label->SetCaption("&Wa");
    p.Run();
    const auto& marked = p.Win(Form88).canvas;
    int w_width = font->TextWidth("W");
    int underline_row = -1;
    // The search starts at the baseline, below the body of the W, so a row that is dark across the
    // letter's width can only be the underline.
    for (int y = 24 + font->Ascent(); y < 24 + 13 && underline_row < 0; ++y) {
        bool full = true;
        for (int x = 10; x < 10 + w_width - 1; ++x) full &= scenario::IsDark(marked.At(x, y));
        if (full) underline_row = y;
    }
    ASSERT_GE(underline_row, 0) << "no underline under the marked letter";
    // One column is skipped after the W, so its own edge is not taken for an underline running on
    // under the a.
    for (int x = 10 + w_width + 1; x < 10 + label->Width; ++x)
        EXPECT_FALSE(scenario::IsDark(marked.At(x, underline_row))) << x;
}

SCENARIO(MessageIcons, ALaterShowingLeavesNothingOfTheEarlierText) {
    Program p;
    p.Start();
    p.Left(Form4);  // the longest text
    p.Press(Form88, Form88->Button1);
    p.Left(Form6);  // a short one
    const auto& canvas = p.Win(Form88).canvas;
    // The short text ends here. Any dark pixel further right would be left over from the longer
    // text painted before.
    int right = 10 + Form88->Label1->Width;
    for (int y = 24; y < 37; ++y)
        for (int x = right; x < 224; ++x) ASSERT_FALSE(scenario::IsDark(canvas.At(x, y))) << x << "," << y;
    ASSERT_TRUE(canvas.SavePng(TREZ_BINARY_DIR "/message_box.png"));
}

SCENARIO(ErrorBox, ACloseRequestAnswersItLikeOk) {
    Program p;
    p.Start();
    p.Left(Form5);
    ASSERT_TRUE(p.Shown(Form88));
    // A second round shows that the first left no modal wait or disabled window behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        p.Left(Form6);  // refused: the box is open
        auto boxes = p.ErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "no loop left behind by an earlier round";
        EXPECT_TRUE(p.Win(boxes[0]).params.close_box) << "the window system offers closing it";
        EXPECT_FALSE(Form88->Enabled());
        p.CloseRequest(boxes[0]->Handle());
        EXPECT_TRUE(p.ErrorBoxes().empty());
        EXPECT_TRUE(Form88->Enabled()) << "the box under it is usable again";
    }
    // Unlike the error box, the message box is created without a close box, though it does answer
    // a close request.
    EXPECT_FALSE(p.Win(Form88).params.close_box);
    p.Key(Form88->Handle(), VK_RETURN);
    EXPECT_FALSE(p.Shown(Form88));
    EXPECT_FALSE(p.sim().app_present) << "no window and no task-bar entry stays";
}

SCENARIO(ErrorBox, ClosedAtStartUpTheProgramFinishesCreatingItsWindows) {
    Program p;
    p.sim().fail_window_creation_at = 2;  // Form7's system window
    p.Start();
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    p.CloseRequest(boxes[0]->Handle());
    ASSERT_FALSE(p.Exited());
    EXPECT_TRUE(p.ErrorBoxes().empty());
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(p.sim().tray.size(), 7u) << "every icon but the failed window's";
    p.Left(Form3);
    EXPECT_TRUE(p.Shown(Form88));
}

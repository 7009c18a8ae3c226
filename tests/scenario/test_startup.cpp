/*
 * Checks what the program builds at start-up, in which order, and what it does when a step fails.
 * Forms are created one after another and each tray form adds its icon as it is created, so the
 * order of creation is also the order of the icons. A form that cannot be built stops start-up and
 * ends the program with code 1, while an error in a creation handler is reported and start-up
 * continues. Faults and broken resources are set before Start, because the forms are created and
 * their resources read during it.
 */
#include <cstring>

#include "platform/core/resources.h"
#include "platform/core/test_access.h"
#include "tests/scenario/scenario.h"

using scenario::Program;

namespace {
const std::string kTip = "Zdrazvou\xEFsti\xE9 !";
}

SCENARIO(Startup, ShowsNoWindowAndAddsEightIconsCommandIconLast) {
    Program p;
    p.Start();
    ASSERT_FALSE(p.Exited());
    for (TForm* f : Application->Forms()) EXPECT_FALSE(f->Visible()) << f->Name;
    for (auto& [h, w] : p.sim().windows) EXPECT_FALSE(w.visible);
    EXPECT_FALSE(p.sim().app_present);
    // Zero changes is stricter than an absent entry at the end: the task-bar entry did not even
    // appear for a moment.
    EXPECT_EQ(p.sim().presence_changes, 0);
    EXPECT_EQ(Application->MainForm, Form8);
    EXPECT_EQ(Application->Title, "trezvanik");

    std::vector<TForm*> order{Form8, Form7, Form6, Form5, Form4, Form3, Form2, Form1};
    ASSERT_EQ(p.sim().tray.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& icon = p.sim().tray[i];
        SCOPED_TRACE(order[i]->Name);
        EXPECT_EQ(icon.hwnd, order[i]->Handle());
        EXPECT_EQ(icon.id, 1u);
        // 7 is NIF_MESSAGE, NIF_ICON and NIF_TIP together (1 + 2 + 4). The tip flag is set on the
        // message icons too, although their tip is empty.
        EXPECT_EQ(icon.flags, 7u);
        // WM_USER + 1, that is 0x0400 + 1.
        EXPECT_EQ(icon.callback, 0x0401u);
        EXPECT_EQ(icon.tip, order[i] == Form1 ? kTip : std::string());
        EXPECT_EQ(icon.image, order[i]->Icon->image);
        EXPECT_FALSE(icon.image.Empty());
    }
}

SCENARIO(Startup, CreatesTheElevenWindowsInOrderWithTheirRecords) {
    Program p;
    p.Start();
    // The three dialogs come between Form2 and Form1. They add no icon, so Form1's still directly
    // follows Form2's in the tray.
    std::vector<TForm*> expected{Form8, Form7, Form6, Form5, Form4, Form3, Form2, about, Form88, soviet, Form1};
    ASSERT_EQ(Application->Forms(), expected);
    EXPECT_EQ(about->Height(), 1);
    EXPECT_EQ(AboutHeight, 0);

    // The records the shell was handed.
    const NOTIFYICONDATA& cmd = Form1->IconData;
    // Six fields of 4 bytes and a tip of 64 bytes: 24 + 64 = 88.
    EXPECT_EQ(cmd.cbSize, 88u);
    EXPECT_EQ(cmd.hWnd, Form1->Handle());
    EXPECT_EQ(cmd.hIcon, Form1->Icon->Handle());
    // All 64 bytes are compared, so what follows the terminating zero counts as well, which a
    // string comparison would miss.
    EXPECT_EQ(std::memcmp(cmd.szTip, TrayTip, 64), 0);
    EXPECT_EQ(std::strlen(TrayTip), 15u);
    for (TMessageIconForm* f : Program::MessageForms()) {
        const char zero[64] = {};
        EXPECT_EQ(std::memcmp(f->IconData.szTip, zero, 64), 0) << f->Name;
        EXPECT_EQ(f->IconData.uFlags, 7u);
        EXPECT_EQ(f->IconData.hWnd, f->Handle());
    }
    // The dialogs have not needed a system window yet.
    EXPECT_FALSE(Form88->HandleAllocated());
    EXPECT_EQ(Form1->Fermer1->Caption, "&Fermer");
    EXPECT_EQ(Form1->PopupMenu1->Items.size(), 1u);
}

SCENARIO(Startup, ClosingTrayWindowsOtherThanTheMainOneKeepsTheProgramRunning) {
    Program p;
    p.Start();
    // The forms have different classes, and a braced list in a loop needs one common type, hence
    // the casts.
    for (TForm* f : {static_cast<TForm*>(Form3), static_cast<TForm*>(Form1), static_cast<TForm*>(Form2)}) {
        p.CloseRequest(f->Handle());
        EXPECT_FALSE(p.Exited());
        EXPECT_FALSE(f->Visible());
    }
    // Their icons still work.
    p.Left(Form3);
    EXPECT_TRUE(Form88->Visible());
    EXPECT_EQ(Form88->Label1->Caption(), Form3->Text());

    p.Press(Form88, Form88->Button1);
    // Form8 is the main form, so this same request, harmless on the other forms, ends the program.
    p.CloseRequest(Form8->Handle());
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_TRUE(p.sim().tray.empty()) << "icons must not outlive the program";
    EXPECT_TRUE(p.sim().windows.empty());
}

SCENARIO(Startup, AWindowThatCannotBeBuiltEndsTheProgramWithCodeOne) {
    // A broken layout: the box cannot be built at all.
    trez::OverrideResource("Unit88.layout", "object Form88: TForm88\n  ClientWidth = 224\n  Colour = clRed\nend\n");
    // The unknown property stands on the third line of the replaced layout, which is the line
    // number the error text has to give.
    Program p;
    p.Start();
    ASSERT_FALSE(p.Exited());
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    std::string text = p.ErrorText(boxes[0]);
    EXPECT_NE(text.find("Unit88.layout"), std::string::npos) << text;
    EXPECT_NE(text.find("ligne 3"), std::string::npos) << text;
    EXPECT_NE(text.find("Colour"), std::string::npos) << text;
    // about is created before Form88 and soviet after it, so the three pointers show exactly where
    // start-up stopped.
    EXPECT_EQ(Form88, nullptr) << "the reference goes back to empty";
    EXPECT_NE(about, nullptr);
    EXPECT_EQ(soviet, nullptr) << "nothing after the failure is created";

    p.DismissError(boxes[0]);
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 1);
    EXPECT_TRUE(p.sim().tray.empty());
}

SCENARIO(Startup, ACreationHandlerErrorIsReportedAndStartUpGoesOn) {
    Program p;
    p.sim().fail_window_creation_at = 2;  // Form7's system window
    p.Start();
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The literal is split because the a after \xE9 is a hexadecimal digit and would become part
    // of the escape.
    EXPECT_EQ(p.ErrorText(boxes[0]), "Erreur lors de la cr\xE9" "ation de la fen\xEAtre.");
    EXPECT_EQ(boxes[0]->Caption, "trezvanik");
    EXPECT_TRUE(p.sim().app_present) << "an open error box is a visible window";

    // A click while start-up is held up waits for start-up to end.
    p.Left(Form8);
    // Start-up is held at Form7 by the open error box, and Form88 comes later in the order, so
    // there is no box yet that the click could show.
    EXPECT_EQ(Form88, nullptr);
    EXPECT_EQ(p.ErrorBoxes().size(), 1u);

    p.DismissError(boxes[0]);
    ASSERT_FALSE(p.Exited());
    ASSERT_NE(Form88, nullptr);
    EXPECT_NE(Form7, nullptr) << "the window exists, without its icon";
    // Eight tray forms less Form7, whose window failed before its icon was added.
    EXPECT_EQ(p.sim().tray.size(), 7u);
    EXPECT_TRUE(Form88->Visible()) << "the held click is handled once start-up has ended";
    EXPECT_EQ(Form88->Label1->Caption(), Form8->Text());
}

SCENARIO(Startup, RefusedIconsAreNotReported) {
    Program p;
    p.sim().refuse_tray_icons = true;
    p.Start();
    EXPECT_FALSE(p.Exited());
    EXPECT_TRUE(p.ErrorBoxes().empty());
    EXPECT_TRUE(p.sim().tray.empty());
    // The list kept on the program's side must agree with the shell: a refused icon is not to be
    // remembered as registered.
    EXPECT_TRUE(trez::RegisteredTrayIcons().empty());
}

SCENARIO(Startup, TheShellKeysIconsByWindowAndIdentifier) {
    Program p;
    p.Start();
    // Called from the test while the program waits, as a handler would.
    NOTIFYICONDATA again = Form5->IconData;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &again)) << "a second add of the same icon";
    again.uID = 2;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &again)) << "same window, another identifier";
    // The eight icons from start-up plus the one with identifier 2.
    EXPECT_EQ(p.sim().tray.size(), 9u);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &again));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &again)) << "a delete of an unknown icon";
    NOTIFYICONDATA stranger = Form5->IconData;
    stranger.hWnd = 0x7FFFFFF0;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &stranger)) << "no such window";
    NOTIFYICONDATA small = Form5->IconData;
    // 40 is less than the 88 bytes of a full record, so the call fails although the window and
    // identifier name an existing icon.
    small.cbSize = 40;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &small)) << "a record too small to be ours";

    // The rest still work on their own, all with identifier 1.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &Form5->IconData));
    // 8 + 1 - 1 - 1 = 7: the extra icon has come and gone, and Form5's own is now deleted.
    EXPECT_EQ(p.sim().tray.size(), 7u);
    p.Left(Form4);
    EXPECT_EQ(Form88->Label1->Caption(), Form4->Text());
}

// The one error box a start with `name` replaced by `bytes` shows.
static std::string StartWith(const char* name, const std::string& bytes) {
    trez::OverrideResource(name, bytes);
    Program p;
    p.Start();
    auto boxes = p.ErrorBoxes();
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(boxes.size(), 1u);
    // With no box the empty text makes the caller's comparison fail, instead of an access past the
    // end.
    return boxes.empty() ? "" : p.ErrorText(boxes[0]);
}

SCENARIO(Startup, AMalformedIconIsReportedInWindows1252) {
    // The length 6 is given because the bytes contain zeros, at the first of which a plain C
    // string would end. The second 16-bit word, low byte first, is the type 2 quoted in the
    // message.
    EXPECT_EQ(StartWith("Form3.ico", std::string("\0\0\2\0\1\0", 6)),  // a cursor file, not an icon
              "Unit3.layout ligne 12 : ic\xF4ne Form3.ico illisible : Ic\xF4ne non valide : ce n'est pas un fichier "
              "d'ic\xF4ne (en-t\xEAte 0, type 2) (Form3)");
}

// Pictures are decoded when first shown, but checked when loaded.
SCENARIO(Startup, AMalformedPictureIsReportedAtStartNotWhenFirstShown) {
    const auto file = trez::FindResource("Image2.bmp");
    // One byte is enough: the full file has 54 + 14688 = 14742 bytes, and the cut one the 14741
    // that the message reports.
    const std::string cut(file.begin(), file.end() - 1);  // its last pixel row short
    EXPECT_EQ(StartWith("Image2.bmp", cut),
              "about1.layout ligne 38 : image Image2.bmp illisible : Image bitmap non valide : fichier tronqu\xE9 "
              "(pixels : 14688 octets attendus \xE0 la position 54, le fichier en compte 14741) (Image2)");
}

// The faces are looked for once the icons are in the tray, not while the
// tray docks them (the search would take a processor it needs).
SCENARIO(Startup, FacesAreLookedForOnceTheIconsAreDocked) {
    Program p;
    p.sim().tray_icons_shown = false;
    p.Start();
    // The icons are already registered with the shell at this point, just not shown yet.
    // Registration alone must not start the search.
    EXPECT_EQ(p.sim().tray.size(), 8u);
    EXPECT_FALSE(trez::CoreAccess::FacesFound());
    p.sim().tray_icons_shown = true;
    // The program has to run again to notice that the icons are shown; changing the flag does
    // nothing by itself.
    p.Run();
    EXPECT_TRUE(trez::CoreAccess::FacesFound());
}

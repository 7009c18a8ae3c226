// The accessible tree as a screen reader's client would read it, and its
// actions pressed the way a client presses them.
#include <algorithm>
#include <functional>

#include "platform/core/accessible_internal.h"
#include "platform/core/widgets.h"
#include "src/TrayIcon.h"
#include "tests/scenario/scenario.h"

using scenario::Program;
using namespace trez;

namespace {

// ExpectNode compares state masks for equality, so one extra bit fails a node just as a missing
// one does.
constexpr unsigned kOnScreen = kAccEnabled | kAccVisible | kAccShowing;
// The states of a box that has the input. Once another box covers it, it loses kAccEnabled and
// kAccActive but keeps kAccModal.
constexpr unsigned kBoxWindow = kOnScreen | kAccModal | kAccActive;
// A button in a covered box keeps kAccFocusable while losing kAccEnabled and kAccFocused, which is
// why "can take the focus" and "has it" are separate bits.
constexpr unsigned kFocusButton = kOnScreen | kAccFocusable | kAccFocused;

// One expected row of a tree. The tables fill it by position, so the order of the fields matters
// to each braced list below.
struct NodeCase {
    AccessibleRole role;
    std::string name;
    std::string text;
    unsigned states;
    Rect bounds;  // in the client area
    // The number of actions, which is 1 for the push buttons and 0 for windows, labels and
    // pictures. The valid action index for a button is therefore 0.
    int actions;
};

Rect ClientRect(const TControl* c) { return c->BoundsRect(); }

// Node rectangles are on the screen while the table's are in the client area, so the client origin
// is added to all four edges. With the client at (30, 40), a button at {80, 56, 155, 81} is
// expected at {110, 96, 185, 121}.
void ExpectNode(const AccessibleNode& n, const NodeCase& c, const Rect& client, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(n.role, c.role);
    EXPECT_EQ(n.name, c.name);
    EXPECT_EQ(n.text, c.text);
    EXPECT_EQ(n.states, c.states) << std::hex << n.states << " != " << c.states;
    const Rect b = c.bounds;
    EXPECT_EQ(n.bounds, (Rect{b.left + client.left, b.top + client.top, b.right + client.left, b.bottom + client.top}));
    EXPECT_EQ(n.actions, c.actions);
}

// The window's tree against its table: the window first, then its children.
void ExpectTree(TForm* f, const NodeCase& window, const std::vector<NodeCase>& children) {
    // One snapshot serves the whole comparison, so the window and its children are read at the
    // same moment. A failed ASSERT here leaves only this helper, and the calling scenario goes on.
    auto w = AccessibleSnapshot(f->Handle());
    ASSERT_TRUE(w.has_value());
    const Rect client = f->ClientRectOnScreen();
    EXPECT_EQ(w->hwnd, f->Handle());
    ExpectNode(w->window, window, client, "window");
    // The counts must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(w->children.size(), children.size());
    for (size_t i = 0; i < children.size(); ++i)
        ExpectNode(w->children[i], children[i], client, "child " + std::to_string(i));
}

// Turns an event into text so that lists of events compare with == and a failure prints something
// readable. A focus on child 1 of window 7 gives "focus 7 1".
std::string Describe(const AccessibleEvent& e) {
    // Indexed by the enumerator's value, so these words must stay in the order of
    // AccessibleChange, and a new kind of change needs its word here.
    static const char* const kinds[] = {"shown", "hidden", "focus", "name", "bounds", "state", "destroyed", "caret"};
    std::string s = kinds[static_cast<int>(e.change)];
    s += " " + std::to_string(e.hwnd) + " " + std::to_string(e.child);
    // The bit and its direction are added for state changes alone. For other kinds they take no
    // part in the comparison.
    if (e.change == AccessibleChange::State) s += " " + std::to_string(e.state) + (e.on ? " on" : " off");
    return s;
}

// The expected side goes through Describe as well, so both sides always share one format. Child -1
// means the window itself. The form must still exist, since its handle is read here.
std::string Ev(AccessibleChange c, TForm* f, int child = -1, unsigned state = 0, bool on = false) {
    return Describe(AccessibleEvent{c, f->Handle(), child, state, on});
}

// The events reported since `mark`.
std::vector<std::string> EventsSince(Program& p, size_t mark) {
    // A mark is the length of the log when it was taken. Being an index, it stays good while the
    // log grows.
    std::vector<std::string> out;
    const auto& all = p.sim().accessible_events;
    for (size_t i = mark; i < all.size(); ++i) out.push_back(Describe(all[i]));
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A client's press, through the backend's door as a backend asks: then
// handled when the program runs again.
void PressThroughTree(Program& p, TForm* f, int child) {
    ASSERT_TRUE(p.sim().Tree().RequestAccessibleAction(f->Handle(), child, 0));
    p.Run();
}

}  // namespace

SCENARIO(Accessible, MessageBoxReadsAsItsCaptionLineAndButton) {
    Program p;
    p.Start();
    EXPECT_TRUE(AccessibleWindows().empty()) << "the tray windows are never shown";
    EXPECT_TRUE(p.sim().accessible_events.empty()) << "start-up reports nothing";
    size_t mark = p.sim().accessible_events.size();
    p.Left(Form3);
    ASSERT_TRUE(p.Shown(Form88));
    // Form3 was clicked, yet only the message box is listed: the form behind the icon stays
    // hidden.
    EXPECT_EQ(AccessibleWindows(), std::vector<HWND>{Form88->Handle()});
    ExpectTree(Form88, {AccessibleRole::Dialog, "Trezvanik sovi\xE9tique !", "", kBoxWindow, {0, 0, 224, 92}, 0},
               {
                   {AccessibleRole::Label, Form3->Text(), Form3->Text(), kOnScreen, ClientRect(Form88->Label1), 0},
                   {AccessibleRole::PushButton, "Da !", "", kFocusButton, {80, 56, 155, 81}, 1},
               });
    EXPECT_EQ(AccessibleActionName(Form88->Handle(), 1, 0), "press");
    // Shown, active, and the focus on the button, in that order.
    auto ev = EventsSince(p, mark);
    const std::vector<std::string> expected{Ev(AccessibleChange::WindowShown, Form88),
                                            Ev(AccessibleChange::State, Form88, -1, kAccActive, true),
                                            Ev(AccessibleChange::Focus, Form88, 1)};
    EXPECT_EQ(ev, expected);

    // The client's press is posted, never done inside its call.
    ASSERT_TRUE(RequestAccessibleAction(Form88->Handle(), 1, 0));
    // The request was accepted, but the box is still open until Run takes the posted message.
    EXPECT_TRUE(p.Shown(Form88));
    mark = p.sim().accessible_events.size();
    p.Run();
    EXPECT_FALSE(p.Shown(Form88));
    EXPECT_TRUE(AccessibleWindows().empty());
    // The form outlives its closing and keeps its handle. A hidden window simply has no snapshot.
    EXPECT_FALSE(AccessibleSnapshot(Form88->Handle()).has_value());
    ev = EventsSince(p, mark);
    // The window stops being active before it is reported hidden, and the whole list is compared,
    // so no other event may slip in.
    EXPECT_EQ(ev, (std::vector<std::string>{Ev(AccessibleChange::State, Form88, -1, kAccActive, false),
                                            Ev(AccessibleChange::WindowHidden, Form88)}));

    // Another icon: the line's new name is reported, then the box shows.
    mark = p.sim().accessible_events.size();
    // The same Form88 is used again with another icon's text, so its label changes its name in
    // place.
    p.Left(Form6);
    ev = EventsSince(p, mark);
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[0], Ev(AccessibleChange::Name, Form88, 0));
    EXPECT_TRUE(Has(ev, Ev(AccessibleChange::Focus, Form88, 1)));
    EXPECT_EQ(AccessibleNodeAt(Form88->Handle(), 0)->text, Form6->Text());
}

SCENARIO(Accessible, LabelsAndButtonsReadAsDrawnWithoutAcceleratorMarks) {
    Program p;
    p.Start();
    p.Left(Form3);
    // A single & is a mark and disappears, and a doubled one stands for one real &. In "&&&Co" the
    // first two give "&" and the third only marks the C, which leaves "&Co".
    Form88->Label1->SetCaption("&Fichier && &&&Co");
    Form88->Button1->Caption = "&Da !";
    // The captions were changed with no Run in between, so the snapshot has to read the controls
    // as they are now.
    auto w = AccessibleSnapshot(Form88->Handle());
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->children[0].name, "Fichier & &Co");
    EXPECT_EQ(w->children[0].text, "Fichier & &Co");
    EXPECT_EQ(w->children[1].name, "Da !");
    // Texts stay Windows-1252 in the tree; backends convert with the one table.
    EXPECT_EQ(AccessibleUtf8(w->window.name), "Trezvanik sovi\xC3\xA9tique !");
    // These two bytes are the euro sign and the oe ligature in Windows-1252 but control codes in
    // Latin-1, so a plain Latin-1 conversion would fail here.
    EXPECT_EQ(AccessibleUtf8("\x80\x9C"), "\xE2\x82\xAC\xC5\x93");
    EXPECT_EQ(AccessibleApplicationName(), "trezvanik");
}

SCENARIO(Accessible, AboutBoxUncoversItsButtonAsItRolls) {
    Program p;
    p.Start();
    size_t mark = p.sim().accessible_events.size();
    // Posted by hand rather than through Left, which runs the roll to its end. RunUntil can then
    // stop it half way.
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    // The pointer is tested first so that the condition can be evaluated before the box exists.
    p.RunUntil([] { return about && about->ClientHeight() >= 40; });
    ASSERT_EQ(about->ClientHeight(), 40);
    // Visible but not showing: the control is not hidden, it only lies below the client area's
    // present bottom edge. At height 40 that covers the controls whose top is 80 or 112, while the
    // first picture, starting at 0, already shows in part.
    const unsigned covered = kAccEnabled | kAccVisible;
    // The button holds the focus before it is uncovered; pictures have no name.
    ExpectTree(about, {AccessibleRole::Dialog, "About...", "", kBoxWindow, {0, 0, 214, 40}, 0},
               {
                   {AccessibleRole::Picture, "", "", kOnScreen, {10, 0, 203, 81}, 0},
                   {AccessibleRole::Picture, "", "", covered, {8, 80, 81, 153}, 0},
                   {AccessibleRole::Picture, "", "", covered, {144, 80, 209, 153}, 0},
                   {AccessibleRole::PushButton, "Da !", "", covered | kAccFocusable | kAccFocused, {80, 112, 134, 137}, 1},
               });
    auto ev = EventsSince(p, mark);
    // The height grows by 2 a step, and 2, 4, ... 40 makes 20 changes of bounds.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), Ev(AccessibleChange::Bounds, about)), 20) << "one per step from 2";
    EXPECT_TRUE(Has(ev, Ev(AccessibleChange::Focus, about, 3)));

    mark = p.sim().accessible_events.size();
    p.RunUntil([] { return about->ClientHeight() >= 114; });
    ev = EventsSince(p, mark);
    // The search ends at the event itself, so the count below takes only the bounds changes
    // reported before the button showed, the one for height 114 included.
    const auto uncovered = std::find(ev.begin(), ev.end(), Ev(AccessibleChange::State, about, 3, kAccShowing, true));
    ASSERT_NE(uncovered, ev.end());
    // Steps 42 to 114: the button's first row shows at 114.
    EXPECT_EQ(std::count(ev.begin(), uncovered, Ev(AccessibleChange::Bounds, about)), 37);
    EXPECT_TRUE(Has(ev, Ev(AccessibleChange::State, about, 1, kAccShowing, true)));

    p.Run();
    // The roll is finished by Run and stops at 152. The lower pictures reach 153, and one row cut
    // off does not stop them from counting as showing.
    ASSERT_EQ(AboutHeight, 152);
    ExpectTree(about, {AccessibleRole::Dialog, "About...", "", kBoxWindow, {0, 0, 214, 152}, 0},
               {
                   {AccessibleRole::Picture, "", "", kOnScreen, {10, 0, 203, 81}, 0},
                   {AccessibleRole::Picture, "", "", kOnScreen, {8, 80, 81, 153}, 0},
                   {AccessibleRole::Picture, "", "", kOnScreen, {144, 80, 209, 153}, 0},
                   {AccessibleRole::PushButton, "Da !", "", kFocusButton, {80, 112, 134, 137}, 1},
               });
    // Pictures and the window have no action; the button has one.
    EXPECT_FALSE(RequestAccessibleAction(about->Handle(), 0, 0));
    EXPECT_FALSE(RequestAccessibleAction(about->Handle(), -1, 0));
    PressThroughTree(p, about, 3);
    EXPECT_FALSE(p.Shown(about));
    // Closing puts the height back to 0, so the next opening rolls down from the start.
    EXPECT_EQ(AboutHeight, 0);
}

SCENARIO(Accessible, PressedDuringTheRollDownTheAboutBoxEndsOpenAsAfterAClick) {
    Program p;
    p.Start();
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([] { return about && about->ClientHeight() >= 40; });
    // The button is still covered at this height, yet the request is accepted, because it is
    // enabled and visible. The press is handled while the roll goes on, and the box still ends up
    // open and modal at its full height.
    PressThroughTree(p, about, 3);
    EXPECT_TRUE(p.Shown(about));
    EXPECT_TRUE(about->IsModal());
    EXPECT_EQ(AboutHeight, 152);
    // With the roll over, the same press closes the box.
    PressThroughTree(p, about, 3);
    EXPECT_FALSE(p.Shown(about));
}

SCENARIO(Accessible, FarewellDialogHasNoNameItsLinesInOrderAndSmalinEndsTheProgram) {
    Program p;
    p.Start();
    p.Right(Form1);
    ASSERT_TRUE(p.Shown(soviet));
    // This order is the order of the children in the tree: the labels are children 0 to 7 and the
    // button comes after them as child 8.
    TLabel* const labels[] = {soviet->Label1, soviet->Label2, soviet->Label3, soviet->Label4,
                              soviet->Label5, soviet->Label6, soviet->Label7, soviet->Label8};
    std::vector<NodeCase> children;
    // A raw caption can stand for the expected name only as long as it holds no &, since the tree
    // strips accelerator marks.
    for (TLabel* l : labels)
        children.push_back({AccessibleRole::Label, l->Caption(), l->Caption(), kOnScreen, ClientRect(l), 0});
    children.push_back({AccessibleRole::PushButton, "Smalin", "", kFocusButton, ClientRect(soviet->Button1), 1});
    // Six spaces of caption: no name rather than an invented one.
    ExpectTree(soviet, {AccessibleRole::Dialog, "", "", kBoxWindow, {0, 0, 309, 230}, 0}, children);
    EXPECT_EQ(AccessibleNodeAt(soviet->Handle(), 0)->text, "Ni\xE9 protestskou ia ni\xE9 poni\xE9mai");
    EXPECT_EQ(AccessibleNodeAt(soviet->Handle(), 4)->text, "davaz y smalin xc di\xE9tchisk koumaniesk");

    // Pressed twice before the program runs: the second finds the quit begun.
    ASSERT_TRUE(RequestAccessibleAction(soviet->Handle(), 8, 0));
    // Accepted as well, since nothing has handled the first press yet and the dialog still takes
    // input.
    ASSERT_TRUE(RequestAccessibleAction(soviet->Handle(), 8, 0));
    p.Run();
    ASSERT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), 0);
    // Quitting must also have taken the icons out of the tray.
    EXPECT_TRUE(p.sim().tray.empty());
}

SCENARIO(Accessible, APressThatFindsItsWindowCoveredByAnErrorBoxIsDroppedLikeAClick) {
    Program p;
    p.Start();
    p.Left(Form5);
    // Asked while the box took input; its turn comes under the error box.
    p.Post(Form5->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    // The tray click is ahead of this press in the queue, so the error box is already up when the
    // press is handled.
    ASSERT_TRUE(RequestAccessibleAction(Form88->Handle(), 1, 0));
    p.Run();
    ASSERT_EQ(p.ErrorBoxes().size(), 1u);
    p.DismissError(p.ErrorBoxes()[0]);
    // The press was dropped, not kept for later: the box is still open after the error box has
    // gone.
    EXPECT_TRUE(p.Shown(Form88));
}

SCENARIO(Accessible, ErrorBoxIsAnAlertStackedOnTheMessageBox) {
    Program p;
    p.Start();
    p.Left(Form5);
    size_t mark = p.sim().accessible_events.size();
    p.Left(Form5);  // the box is open: refused with an error box
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    TForm* box = boxes[0];
    auto* text = dynamic_cast<TLabel*>(box->FindComponent("Label1"));
    auto* ok = dynamic_cast<TButton*>(box->FindComponent("Button1"));
    ExpectTree(box, {AccessibleRole::Alert, "trezvanik", "", kBoxWindow, {0, 0, box->ClientWidth(), box->ClientHeight()}, 0},
               {
                   {AccessibleRole::Picture, "", "", kOnScreen, {11, 11, 43, 43}, 0},
                   {AccessibleRole::Label, text->Caption(), text->Caption(), kOnScreen, ClientRect(text), 0},
                   {AccessibleRole::PushButton, "OK", "", kFocusButton, ClientRect(ok), 1},
               });
    EXPECT_EQ(text->Caption(), "Ne peut rendre modale une fen\xEAtre visible.");
    // The box beneath is disabled, no longer active, and keeps no focus.
    EXPECT_EQ(AccessibleWindows(), (std::vector<HWND>{Form88->Handle(), box->Handle()}));
    auto under = AccessibleSnapshot(Form88->Handle());
    ASSERT_TRUE(under.has_value());
    // kBoxWindow without kAccEnabled and kAccActive.
    EXPECT_EQ(under->window.states, kAccVisible | kAccShowing | kAccModal);
    EXPECT_EQ(under->children[1].states, kAccVisible | kAccShowing | kAccFocusable);
    auto ev = EventsSince(p, mark);
    const std::vector<std::string> order{Ev(AccessibleChange::State, Form88, -1, kAccActive, false),
                                         Ev(AccessibleChange::WindowShown, box),
                                         Ev(AccessibleChange::State, box, -1, kAccActive, true),
                                         Ev(AccessibleChange::Focus, box, 2)};
    // Each search starts where the last one matched, so the four events must come in this order
    // but others may lie between them. Once one is missing, the search stays at the end and the
    // rest fail too.
    auto at = ev.begin();
    for (const auto& e : order) {
        at = std::find(at, ev.end(), e);
        EXPECT_NE(at, ev.end()) << e;
    }

    // The covered box's button is refused.
    EXPECT_FALSE(RequestAccessibleAction(Form88->Handle(), 1, 0));
    EXPECT_TRUE(p.Shown(Form88));

    // OK through the tree: the box goes, the focus returns to "Da !".
    const HWND gone = box->Handle();
    // The handle is copied before the press because the error box is destroyed by it, and the
    // checks after that must not touch the form.
    mark = p.sim().accessible_events.size();
    PressThroughTree(p, box, 2);
    EXPECT_TRUE(p.ErrorBoxes().empty());
    ev = EventsSince(p, mark);
    EXPECT_TRUE(Has(ev, Ev(AccessibleChange::Focus, Form88, 1)));
    // Built without Ev, which would read the handle from a form that no longer exists.
    EXPECT_TRUE(Has(ev, Describe({AccessibleChange::Destroyed, gone, -1, 0, false})));
    EXPECT_FALSE(AccessibleSnapshot(gone).has_value());
    EXPECT_FALSE(RequestAccessibleAction(gone, 2, 0)) << "a stale handle";
    // Child -1 is the window node. It has its enabled and active states back.
    EXPECT_EQ(AccessibleNodeAt(Form88->Handle(), -1)->states, kBoxWindow);
    PressThroughTree(p, Form88, 1);
    EXPECT_FALSE(p.Shown(Form88));
}

SCENARIO(Accessible, BadRequestsDoNothing) {
    Program p;
    p.Start();
    p.Left(Form3);
    const HWND h = Form88->Handle();
    struct Case {
        HWND hwnd;
        int child, action;
    };
    // In turn: a child past the end, one below -1, an action past the end, a negative action, a
    // label that has no action, a huge index, then handles that are null, unknown or of hidden
    // tray windows.
    const Case bad[] = {{h, 2, 0},  {h, -2, 0}, {h, 1, 1}, {h, 1, -1}, {h, 0, 0},         {h, 1 << 30, 0},
                        {0, 1, 0},  {1, 1, 0},  {Form1->Handle(), 0, 0}, {Form3->Handle(), 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const Case& c : bad) {
        EXPECT_FALSE(RequestAccessibleAction(c.hwnd, c.child, c.action)) << c.hwnd << " " << c.child << " " << c.action;
        EXPECT_EQ(AccessibleActionName(c.hwnd, c.child, c.action), "");
    }
    EXPECT_FALSE(AccessibleNodeAt(h, 2).has_value());
    EXPECT_FALSE(AccessibleNodeAt(h, -2).has_value());
    EXPECT_FALSE(AccessibleSnapshot(Form1->Handle()).has_value()) << "hidden windows are not in the tree";
    // Posted by hand, bad actions are dropped when their turn comes.
    for (const Case& c : bad) p.Post(h, WM_ACCESSIBLE_ACTION, static_cast<WPARAM>(c.child), c.action);
    // All of them go to the open box, whatever handle the case names. For {0, 1, 0} that leaves
    // the real button and its real action, and the box must stay open even so: a child and an
    // action alone do not make a press.
    p.Run();
    EXPECT_TRUE(p.Shown(Form88));
    // A press whose window has hidden and shown again since does nothing.
    p.Post(h, WM_KEYDOWN, VK_RETURN, 0);
    // The queue runs in order: Return closes the box, this click opens it again with Form4's line,
    // and only then comes the press. Handle and button are the same as when it was asked, but the
    // showing is a new one.
    p.Post(Form4->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    ASSERT_TRUE(RequestAccessibleAction(h, 1, 0));
    p.Run();
    EXPECT_TRUE(p.Shown(Form88));
    // Form4's line proves that the box did close and open again. Had it stayed open, the click
    // would have been refused with an error box.
    EXPECT_EQ(Form88->Label1->Caption(), Form4->Text());
    EXPECT_TRUE(p.ErrorBoxes().empty());
}

SCENARIO(Accessible, TheFocusGoesBackToTheWindowBeneathWhenABoxCloses) {
    Program p;
    p.Start();
    p.Left(Form1);
    ASSERT_EQ(AboutHeight, 152);
    size_t mark = p.sim().accessible_events.size();
    p.Left(Form3);
    ASSERT_TRUE(p.Shown(Form88));
    auto ev = EventsSince(p, mark);
    // The About box stops taking input before the message box shows.
    const std::vector<std::string> opening{Ev(AccessibleChange::State, about, -1, kAccEnabled, false),
                                           Ev(AccessibleChange::State, about, -1, kAccActive, false),
                                           Ev(AccessibleChange::State, about, 3, kAccEnabled, false),
                                           Ev(AccessibleChange::WindowShown, Form88)};
    ASSERT_GE(ev.size(), opening.size());
    EXPECT_EQ(ev[0], opening[0]);
    EXPECT_EQ(ev[1], opening[1]);
    // A missing third event would make this fail, but a missing WindowShown would let it pass, as
    // the search then gives the end. The next check covers that case.
    EXPECT_LT(std::find(ev.begin(), ev.end(), opening[2]), std::find(ev.begin(), ev.end(), opening[3]));
    EXPECT_TRUE(Has(ev, opening[3]));
    EXPECT_FALSE(Has(ev, Ev(AccessibleChange::Focus, about, 3)));

    mark = p.sim().accessible_events.size();
    p.Press(Form88, Form88->Button1);
    ev = EventsSince(p, mark);
    ASSERT_FALSE(ev.empty());
    // The focus comes last, after the window beneath is enabled and active again, so a reader
    // hears the button once it can be used.
    EXPECT_EQ(ev.back(), Ev(AccessibleChange::Focus, about, 3));
    EXPECT_TRUE(Has(ev, Ev(AccessibleChange::State, about, -1, kAccActive, true)));
    EXPECT_EQ(AccessibleWindows(), std::vector<HWND>{about->Handle()});
}

SCENARIO(Accessible, AWindowDraggedByTheUserReportsItsNewPlace) {
    Program p;
    p.Start();
    p.Left(Form3);
    const size_t mark = p.sim().accessible_events.size();
    // The parameter holds the new client origin, x = 30 and y = 40. Moving the window moves its
    // children on the screen too, so each of them reports new bounds after the window does.
    p.Post(Form88->Handle(), WM_MOVE, 0, MakeLParam(30, 40));
    p.Run();
    EXPECT_EQ(EventsSince(p, mark), (std::vector<std::string>{Ev(AccessibleChange::Bounds, Form88),
                                                               Ev(AccessibleChange::Bounds, Form88, 0),
                                                               Ev(AccessibleChange::Bounds, Form88, 1)}));
    // 80 + 30, 56 + 40, 155 + 30 and 81 + 40.
    EXPECT_EQ(AccessibleNodeAt(Form88->Handle(), 1)->bounds, (Rect{110, 96, 185, 121}));
}

SCENARIO(Accessible, AWindowTheSystemPlacedElsewhereReadsWhereItIsAndShowsAgainWhereAsked) {
    Program p;
    p.Start();
    p.Left(Form3);
    const HWND box = Form88->Handle();
    // Both rectangles are kept from before the move, as they serve twice: shifted by 8 for where
    // the box is now, and unshifted for where it shows again.
    const Rect asked = p.Win(Form88).client;
    const Rect button = AccessibleNodeAt(box, 1)->bounds;
    // A compositor centring the box in its work area, below a 34-pixel bar.
    const size_t mark = p.sim().accessible_events.size();
    // The first parameter tells this move from a user's drag, which passes 0 there.
    p.Post(box, WM_MOVE, kMovePlacedBySystem, MakeLParam(asked.left, asked.top + 8));
    p.Run();
    EXPECT_TRUE(Has(EventsSince(p, mark), Ev(AccessibleChange::Bounds, Form88, 1)));
    EXPECT_EQ(AccessibleNodeAt(box, -1)->bounds, (Rect{asked.left, asked.top + 8, asked.right, asked.bottom + 8}));
    EXPECT_EQ(AccessibleNodeAt(box, 1)->bounds, (Rect{button.left, button.top + 8, button.right, button.bottom + 8}));
    const auto chars = AccessibleCharacterBoxes(box, 0);
    ASSERT_FALSE(chars.empty());
    // The character boxes must follow the move like the nodes, or a reader would point beside the
    // text.
    EXPECT_EQ(chars[0].top, AccessibleNodeAt(box, 0)->bounds.top);
    // Not the user's drag: the program's place stays, and the next showing
    // asks for it and is read there until the system says otherwise.
    p.Key(box, VK_RETURN);
    p.Left(Form3);
    EXPECT_EQ(p.Win(Form88).client, asked);
    EXPECT_EQ(AccessibleNodeAt(box, 1)->bounds, button);
}

SCENARIO(Accessible, OnlyTheButtonOfTheWindowTakingInputTakesTheFocus) {
    Program p;
    p.Start();
    p.Left(Form5);
    const HWND box = Form88->Handle();
    // Counts the log lines that start with "focus ". The whole log is read each time, so the count
    // adds up over the scenario.
    auto focus_asked = [&p] { return std::count_if(p.sim().log.begin(), p.sim().log.end(),
                                                   [](const std::string& s) { return s.rfind("focus ", 0) == 0; }); };
    // The window, its label, a child past the end and an unknown window: no.
    for (int child : {-1, 0, 2, 99}) EXPECT_FALSE(RequestAccessibleFocus(box, child)) << child;
    EXPECT_FALSE(RequestAccessibleFocus(box + 4000, 1));
    EXPECT_EQ(focus_asked(), 0);
    // The button: the window is given the keys, and Return then presses it.
    ASSERT_TRUE(RequestAccessibleFocus(box, 1));
    EXPECT_EQ(p.sim().log.back(), "focus " + std::to_string(box));
    EXPECT_TRUE(AccessibleNodeAt(box, 1)->states & kAccFocused);
    // Under an error box, the box beneath cannot take the keys.
    p.Left(Form5);
    ASSERT_EQ(p.ErrorBoxes().size(), 1u);
    EXPECT_FALSE(RequestAccessibleFocus(box, 1));
    EXPECT_TRUE(RequestAccessibleFocus(p.ErrorBoxes()[0]->Handle(), 2));
    // One for the message box and one for the error box. The refused request between them never
    // reached the system.
    EXPECT_EQ(focus_asked(), 2);
    p.DismissError(p.ErrorBoxes()[0]);
    p.Key(box, VK_RETURN);
    EXPECT_FALSE(p.Shown(Form88));
    EXPECT_FALSE(RequestAccessibleFocus(box, 1)) << "a hidden window's button";
}

SCENARIO(Accessible, TheButtonAnswersNoWhereTheSystemCannotBeAskedForTheKeys) {
    Program p;
    p.Start();
    // Set before the box opens, so it holds for the whole of its showing.
    p.sim().focus_askable = false;
    p.Left(Form5);
    const HWND box = Form88->Handle();
    EXPECT_FALSE(RequestAccessibleFocus(box, 1));
    // The refusal comes before any attempt: the log holds no request for this window.
    EXPECT_EQ(std::count(p.sim().log.begin(), p.sim().log.end(), "focus " + std::to_string(box)), 0);
    // Nothing else changed: the button keeps the box's focus.
    EXPECT_TRUE(AccessibleNodeAt(box, 1)->states & kAccFocused);
}

SCENARIO(Accessible, ALabelsCharactersSitWhereTheyAreDrawnAndItsCaretWhereAReaderPutsIt) {
    Program p;
    p.Start();
    p.Left(Form3);
    const HWND box = Form88->Handle();
    TLabel* label = Form88->Label1;
    // The tree's text has no accelerator marks, so they are stripped here too before counting. The
    // text is Windows-1252, one byte to a character, so its size is the number of boxes.
    const std::string text = StripAccelerators(label->Caption());
    const auto boxes = AccessibleCharacterBoxes(box, 0);
    ASSERT_EQ(boxes.size(), text.size());
    const Rect drawn = AccessibleNodeAt(box, 0)->bounds;
    // Side by side, left to right, filling the label's width exactly.
    EXPECT_EQ(boxes.front().left, drawn.left);
    // Together with the left edge above and the joins checked in the loop, this shows that the
    // widths add up to the label's width with no gap or rounding left over.
    EXPECT_EQ(boxes.back().right, drawn.right);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].top, drawn.top);
        EXPECT_EQ(boxes[i].bottom, drawn.bottom);
        if (i) {
            EXPECT_EQ(boxes[i].left, boxes[i - 1].right) << i;
        }
        EXPECT_GT(boxes[i].Width(), 0) << i;
    }
    EXPECT_TRUE(AccessibleCharacterBoxes(box, 1).empty()) << "a button has no text";
    EXPECT_TRUE(AccessibleCharacterBoxes(box, 7).empty());

    // The caret: anywhere from the start to the end of the text; reported.
    const int n = static_cast<int>(text.size());
    struct Case {
        int child, offset;
        bool taken;
    } cases[] = {{0, n, true}, {0, 3, true}, {0, 0, true}, {0, n + 1, false}, {0, -1, false}, {1, 0, false}, {-1, 0, false}};
    // An offset of n is valid, since the caret may stand after the last character, while n + 1 is
    // not. The accepted offsets go n, 3, 0 from a caret at 0, so each one really moves it and must
    // report exactly one event. A refused one leaves the caret alone and reports nothing.
    for (const Case& c : cases) {
        const size_t mark = p.sim().accessible_events.size();
        const int before = AccessibleNodeAt(box, 0)->caret;
        EXPECT_EQ(SetAccessibleCaret(box, c.child, c.offset), c.taken) << c.child << " " << c.offset;
        const int now = AccessibleNodeAt(box, 0)->caret;
        EXPECT_EQ(now, c.taken && c.child == 0 ? c.offset : before);
        EXPECT_EQ(EventsSince(p, mark).size(), now != before ? 1u : 0u);
    }
    // Set away from 0, so that the return to 0 below can be seen.
    ASSERT_TRUE(SetAccessibleCaret(box, 0, 5));
    // A new showing (with another line) starts the caret again.
    p.Key(box, VK_RETURN);
    p.Left(Form6);
    EXPECT_EQ(AccessibleNodeAt(box, 0)->caret, 0);
}

SCENARIO(Accessible, AClientsQuestionBuildsAtMostTheWindowItNames) {
    Program p;
    p.Start();
    p.Left(Form5);
    // Each refused click adds a box. With 31 windows open, a question that built all of them would
    // stand out clearly in the count.
    for (int i = 0; i < 30; ++i) p.Left(Form5);  // error boxes stacked on the box
    ASSERT_EQ(AccessibleWindows().size(), 31u);
    AccessibleTree& tree = p.sim().Tree();
    const HWND box = Form88->Handle(), top = p.ErrorBoxes().back()->Handle();
    struct Case {
        const char* what;
        std::function<void()> ask;
        // How many windows the question may build. An unknown child still costs 1, as the window
        // has to be built to find out it has no such child, while a hidden window is turned down
        // before any building.
        long long builds;
    } cases[] = {
        {"the windows", [&] { tree.AccessibleWindows(); }, 0},
        {"a window", [&] { tree.AccessibleSnapshot(box); }, 1},
        {"a node", [&] { tree.AccessibleNodeAt(top, 2); }, 1},
        {"an unknown node", [&] { tree.AccessibleNodeAt(box, 9); }, 1},
        {"a hidden window", [&] { tree.AccessibleNodeAt(Form1->Handle(), -1); }, 0},
        {"an action's name", [&] { tree.AccessibleActionName(top, 2, 0); }, 1},
        {"a press", [&] { tree.RequestAccessibleAction(top, 2, 0); }, 1},
        {"the focus", [&] { tree.RequestAccessibleFocus(top, 2); }, 1},
        {"characters", [&] { tree.AccessibleCharacterBoxes(box, 0); }, 0},
        {"the caret", [&] { tree.SetAccessibleCaret(top, 1, 2); }, 1},
    };
    // The program is not run between the cases, so the press on the top box stays in the queue and
    // the box is still there for the questions after it.
    for (const Case& c : cases) {
        // The counter keeps a running total, so only the difference across one question counts.
        const long long before = AccessibleWindowsBuilt();
        c.ask();
        EXPECT_EQ(AccessibleWindowsBuilt() - before, c.builds) << c.what;
    }
}

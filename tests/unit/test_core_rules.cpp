// Rules of the class library that no scenario reaches directly.
#include <gtest/gtest.h>

#include "platform/core/layout.h"
#include "platform/core/resources.h"
#include "platform/core/test_access.h"
#include "platform/core/ticks.h"

// A tie moves away from zero on either side: 5 * -1 / 2 is -2.5 and gives -3, while 152 * 16 / 13
// is 187.08 and gives 187. A zero denominator answers -1 instead of dividing. In the last case the
// product is 4000000000, more than a 32-bit int holds, so it has to be formed in a wider type
// before the division.
TEST(CoreRules, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int n, num, den, want;
    } cases[] = {
        {-11, 192, 96, -22}, {-11, 120, 96, -14}, {-11, 144, 96, -17},  // -13.75, -16.5
        {152, 16, 13, 187},  {1, 1, 2, 1},        {-1, 1, 2, -1},        {5, -1, 2, -3},
        {7, 3, 0, -1},       {2000000000, 2, 4, 1000000000},              // no overflow inside
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

TEST(CoreRules, ApplicationTitleFromProgramPath) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"/usr/bin/trezvanik", "trezvanik"},
        {"C:\\Jeux\\TREZVANIK.EXE", "Trezvanik"},
        {"./build/TrezVanik.Old.exe", "Trezvanik"},
        {"trez", "trez"},
        {"/opt/\xC9T\xC9.bin", "\xC9t\xE9"},  // Windows-1252 letters lower too
        {"/x/.hidden", ""},
        {"/x/A\xD7" "B", "A\xD7" "b"},  // the multiplication sign is no letter
    };
    for (const auto& c : cases) EXPECT_EQ(trez::TitleFromPath(c.path), c.title) << c.path;
}

// Only the last byte decides: a full stop is added when it is greater than '.', 0x2E. So '?'
// (0x3F) gets one, while '!' (0x21) and '.' itself do not. \xE9 would be negative as a signed char
// and miss its full stop, hence the unsigned comparison. Empty text has no last byte and stays
// empty.
TEST(CoreRules, ErrorBoxTextGetsAFullStopAfterCharactersAboveIt) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Ne peut rendre modale une fen\xEAtre visible", "Ne peut rendre modale une fen\xEAtre visible."},
        {"D\xE9j\xE0 fini.", "D\xE9j\xE0 fini."},
        {"Quoi ?", "Quoi ?."},  // the rule knows no exception for "?"
        {"Non !", "Non !"},
        {"fin/", "fin/."},  // '/' sorts just above '.'
        {"fin-", "fin-"},   // '-' just below
        {"", ""},
        {"caf\xE9", "caf\xE9."},  // bytes compare unsigned
    };
    for (const auto& c : cases) EXPECT_EQ(trez::ErrorBoxText(c.in), c.out) << c.in;
}

// Handles as wide as a 64-bit pointer would push szTip past offset 24 and enlarge the record, so
// the sizes are pinned here along with the offset.
TEST(CoreRules, NotifyIconRecordIsEightyEightBytesWithThirtyTwoBitHandles) {
    EXPECT_EQ(sizeof(NOTIFYICONDATA), 88u);
    EXPECT_EQ(sizeof(NOTIFYICONDATA{}.hWnd), 4u);
    EXPECT_EQ(sizeof(NOTIFYICONDATA{}.hIcon), 4u);
    EXPECT_EQ(offsetof(NOTIFYICONDATA, szTip), 24u);
    EXPECT_EQ(sizeof(TMessage), 16u);
}

TEST(CoreRules, TickCounterMovesOncePerTimerPeriod) {
    using trez::TicksFromMicroseconds;
    struct Case {
        std::uint64_t us;
        std::uint32_t ms;
    };
    // The count is the start of the current 15625-microsecond period in whole milliseconds: 46875
    // is the third period's start and gives 46. The last period before 2^32 ms begins at 274877906
    // * 15625 = 4294967281250 microseconds, hence 4294967281; the next begins at 4294967296875,
    // whose 4294967296 ms no longer fits 32 bits and wraps to 0.
    const Case cases[] = {
        {0, 0},
        {15624, 0},       // a finer clock's steps do not show
        {15625, 15},      // the period's start, rounded down to the millisecond
        {31250, 31},
        {46875, 46},
        {1000000, 1000},  // 64 periods make a second exactly
        {(1ull << 32) * 1000 - 1, 4294967281u},  // the last period before 2^32 ms
        {274877907ull * 15625, 0},               // the first after it: the count wraps
    };
    for (const auto& c : cases) EXPECT_EQ(TicksFromMicroseconds(c.us), c.ms) << c.us;
    // The About box's 75 waits between heights 2 and 152 last 75 periods.
    int steps = 0;
    std::uint32_t last = TicksFromMicroseconds(0);
    // 125 divides 15625, so a sample falls exactly on each period's start. The end is included
    // because the 75th change happens at 75 * 15625 itself; stopping one step short would count
    // 74.
    for (std::uint64_t us = 0; us <= 75 * 15625; us += 125) {
        std::uint32_t now = TicksFromMicroseconds(us);
        if (now != last) ++steps, last = now;
    }
    EXPECT_EQ(steps, 75);
}

// A backend sleeps this long for the counter's next value: it must have
// moved on waking, and by less than a millisecond's rounding.
TEST(CoreRules, SleepForTheNextTickNeverWakesEarlyNorAPeriodLate) {
    using trez::MillisecondsToNextTick;
    using trez::TicksFromMicroseconds;
    // The wait is rounded up to whole milliseconds: 15.625 ms are left at 0, giving 16, and a
    // single microsecond is left at 15624, giving 1 and not 0.
    EXPECT_EQ(MillisecondsToNextTick(0), 16);
    EXPECT_EQ(MillisecondsToNextTick(15624), 1);
    EXPECT_EQ(MillisecondsToNextTick(15625), 16);
    for (std::uint64_t base : {0ull, (1ull << 32) * 1000 - 40000}) {  // the second across the count's wrap
        // 7 and 15625 share no factor, so the samples fall at different offsets in one period and
        // the next. The 80000 microseconds span about five periods, and from the second base they
        // run across the wrap at 4294967296875.
        for (std::uint64_t us = base; us < base + 80000; us += 7) {
            const std::uint64_t wake = us + 1000u * static_cast<std::uint64_t>(MillisecondsToNextTick(us));
            // Tests for a different value, not a larger one, since across the wrap the new count
            // is smaller than the old.
            ASSERT_NE(TicksFromMicroseconds(wake), TicksFromMicroseconds(us)) << us;
            // The subtraction is unsigned, so waking before the tick would give a huge number and
            // fail here too: this one check bounds the wake on both sides.
            ASSERT_LT(wake - trez::NextTickMicroseconds(us), 1000u) << us;
        }
    }
}

TEST(LayoutReader, ReadsStringsNumbersSetsAndNesting) {
    auto root = trez::ParseLayout("t.layout",
                                  "object F: TF\n"
                                  "  Caption = 'Param'#232'tres'\n"
                                  "  Quote = 'l''eau'#39\n"
                                  "  Height = -11\n"
                                  "  BorderIcons = [biSystemMenu, biHelp]\n"
                                  "  Empty = []\n"
                                  "  object P: TPopupMenu\n"
                                  "    object I: TMenuItem\n"
                                  "      Caption = '&Fermer'\n"
                                  "    end\n"
                                  "  end\n"
                                  "end\n");
    EXPECT_EQ(root.name, "F");
    // Stops the test before the indexing below could run past the end. The nested objects are not
    // counted here: they sit in children, and properties holds the five of F itself in written
    // order.
    ASSERT_EQ(root.properties.size(), 5u);
    // Quoted pieces and #codes written side by side join into one string: #232 is byte 0xE8 and
    // #39 an apostrophe, as is a doubled quote inside quotes.
    EXPECT_EQ(root.properties[0].value.text, "Param\xE8tres");
    EXPECT_EQ(root.properties[1].value.text, "l'eau'");
    EXPECT_EQ(root.properties[2].value.integer, -11);
    EXPECT_EQ(root.properties[3].value.items, (std::vector<std::string>{"biSystemMenu", "biHelp"}));
    EXPECT_TRUE(root.properties[4].value.items.empty());
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].properties[0].line, 9);
}

TEST(LayoutReader, MalformedLayoutsNameTheLayoutAndLine) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"object F: TF\n  Caption = 'open\nend\n", "ligne 2"},
        {"object F: TF\n  Left 10\nend\n", "ligne 2"},
        {"object F: TF\n  Left = 1x\nend\n", "ligne 2"},
        {"object F: TF\n  Left = 99999999999\nend\n", "ligne 2"},
        {"object F: TF\n  C = #300\nend\n", "ligne 2"},
        {"object F: TF\n  S = [a, ]\nend\n", "ligne 2"},
        {"object F: TF\n  Left = 1\n", "ligne 1"},
        {"object F TF\nend\n", "ligne 1"},
        {"object F: TF\nend\nend\n", "ligne 3"},
        {"", "ligne 1"},
    };
    for (const auto& c : cases) {
        try {
            trez::ParseLayout("x.layout", c.text);
            // Reached when nothing was thrown; it records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const trez::LayoutError& e) {
            std::string msg = e.what();
            // rfind with position 0 can only match at the very start, which makes this a test that
            // the message begins with the layout's name.
            EXPECT_EQ(msg.rfind("x.layout ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
        }
    }
}

TEST(LayoutReader, NestingIsBoundedAndTheTooDeepObjectIsNamed) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "object O" + std::to_string(i) + ": T\n";
        for (int i = 0; i < depth; ++i) text += "end\n";
        return text;
    };
    EXPECT_NO_THROW(trez::ParseLayout("x.layout", nested(64)));
    for (int depth : {65, 100000}) {
        try {
            trez::ParseLayout("x.layout", nested(depth));
            ADD_FAILURE() << "accepted " << depth << " levels";
        } catch (const trez::LayoutError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("x.layout ligne 65 : ", 0), 0u) << e.what();
        }
    }
}

TEST(LayoutReader, EveryLayoutOfTheProgramParses) {
    for (const char* name : {"UnForm1.layout", "Unit2.layout", "Unit3.layout", "Unit4.layout", "Unit5.layout",
                             "Unit6.layout", "Unit7.layout", "Unit8.layout", "Unit88.layout", "about1.layout",
                             "soviet1.layout"}) {
        auto bytes = trez::FindResource(name);
        // The resource is handed over as pointer and length, so its bytes need no terminating
        // zero.
        EXPECT_NO_THROW(trez::ParseLayout(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) << name;
    }
}

namespace {
class TProbe : public TForm {
public:
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    int clicks = 0;
    // The bindings have to be in place before LoadLayout, which matches components and handlers to
    // these names. The click handler keeps this, so the form must stay at its address as long as
    // it can be called.
    TProbe() {
        BindField("Label1", Label1);
        BindField("Button1", Button1);
        BindEvent("Button1Click", [this](TObject*) { ++clicks; });
    }
    const char* ClassName() const override { return "TProbe"; }
    const char* LayoutName() const override { return "probe.layout"; }
};

// Loads the text into a fresh form and returns the error's message, or an empty string if the
// layout was accepted. An empty result matches none of the expected prefixes, so a wrongly
// accepted layout fails its case.
std::string LoadError(const std::string& text) {
    trez::OverrideResource("probe.layout", text);
    TProbe f;
    try {
        trez::CoreAccess::LoadLayout(f);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(LayoutReader, AppliesPropertiesAndBindsComponentsAndEvents) {
    trez::OverrideResource("probe.layout",
                           "object Probe: TProbe\n"
                           "  ClientWidth = 224\n  ClientHeight = 92\n  BorderStyle = bsDialog\n"
                           "  object Button1: TButton\n    Left = 80\n    Caption = 'Da !'\n"
                           "    OnClick = Button1Click\n  end\n"
                           "  object Label1: TLabel\n    Left = 10\n    Height = 40\n    Caption = 'A'\n  end\n"
                           "end\n");
    TProbe f;
    // The layout lists Button1 before Label1, the reverse of the constructor's order: components
    // find their fields by name, not by position.
    trez::CoreAccess::LoadLayout(f);
    EXPECT_EQ(f.Label1->Height, 40) << "no font is opened before the label is painted";
    trez::CoreAccess::PaintClient(f);
    EXPECT_EQ(f.ClientWidth(), 224);
    EXPECT_EQ(f.BorderStyle, bsDialog);
    ASSERT_NE(f.Button1, nullptr);
    ASSERT_NE(f.Label1, nullptr);
    EXPECT_EQ(f.Button1->Caption, "Da !");
    EXPECT_EQ(f.Label1->Height, 13) << "a label sizes itself to one line of its font";
    f.Button1->Click();
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.FocusedButton(), f.Button1);
}

TEST(LayoutReader, ApplyingErrorsNameLayoutLineAndProperty) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Expected texts are prefixes, so a message may go on after them. A bad property is reported
    // at its own line, an undeclared or mistyped component at its object line, and an unknown
    // class such as TEdit is named before the field's type is considered. The literal is split in
    // "d\xE9" "clar" because a hex escape swallows each hex digit that follows, and c is one.
    const Case cases[] = {
        {"object Probe: TProbe\n  Colour = clRed\nend\n", "probe.layout ligne 2 : propri\xE9t\xE9 inconnue Probe.Colour"},
        {"object Probe: TProbe\n  object Label1: TLabel\n    Font.Size = 8\n  end\nend\n",
         "probe.layout ligne 3 : propri\xE9t\xE9 inconnue Label1.Font.Size"},
        {"object Probe: TProbe\n  Left = 'x'\nend\n", "probe.layout ligne 2 : valeur incorrecte pour la propri\xE9t\xE9 Left"},
        {"object Probe: TProbe\n  BorderStyle = bsRound\nend\n", "probe.layout ligne 2 : valeur incorrecte"},
        {"object Probe: TProbe\n  object Button1: TButton\n    OnClick = Nothing\n  end\nend\n",
         "probe.layout ligne 3 : gestionnaire inconnu Nothing"},
        {"object Probe: TProbe\n  object Label2: TLabel\n  end\nend\n", "probe.layout ligne 2 : composant non d\xE9" "clar\xE9 Label2"},
        {"object Probe: TProbe\n  object Label1: TButton\n  end\nend\n", "probe.layout ligne 2 : type incorrect pour Label1"},
        {"object Probe: TProbe\n  object Label1: TEdit\n  end\nend\n", "probe.layout ligne 2 : classe inconnue TEdit"},
        {"object Probe: TOther\nend\n", "probe.layout ligne 1 : classe TOther"},
        {"object Probe: TProbe\n  Icon = 'missing.ico'\nend\n", "probe.layout ligne 2 : ic\xF4ne missing.ico"},
    };
    for (const auto& c : cases) {
        std::string err = LoadError(c.text);
        EXPECT_EQ(err.rfind(c.expected, 0), 0u) << "got: " << err << "\nfor: " << c.text;
    }
}

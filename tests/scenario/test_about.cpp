#include <algorithm>

#include "platform/core/resources.h"
#include "src/TrayIcon.h"
#include "tests/scenario/scenario.h"

using scenario::Program;

namespace {

std::vector<int> Steps(int from, int to) {
    std::vector<int> v;
    for (int h = from; from < to ? h <= to : h >= to; h += from < to ? 2 : -2) v.push_back(h);
    return v;
}

// The heights the window took since the given history length.
std::vector<int> HeightsSince(Program& p, size_t start) {
    const auto& all = p.Win(about).heights;
    return {all.begin() + static_cast<long>(start), all.end()};
}

bool AtLeast(int h) { return about->ClientHeight() >= h; }

}  // namespace

SCENARIO(AboutBox, UnrollsFromTheScreenMiddleAndRollsUpOnDa) {
    Program p;
    p.Start();
    p.Left(Form1);
    ASSERT_TRUE(p.Shown(about));
    EXPECT_TRUE(about->IsModal());
    // First showing: height 1, centred with that height, then 76 steps to 152.
    std::vector<int> expected{1};
    for (int h : Steps(2, 152)) expected.push_back(h);
    EXPECT_EQ(p.Win(about).heights, expected);
    EXPECT_EQ(p.Win(about).client, (trez::Rect{405, 383, 405 + 214, 383 + 152}));
    EXPECT_EQ(p.Win(about).params.frame, trez::FrameKind::Borderless);
    EXPECT_TRUE(p.Win(about).params.stay_on_top);
    EXPECT_EQ(AboutHeight, 152);
    EXPECT_TRUE(p.sim().app_present);

    size_t mark = p.Win(about).heights.size();
    p.Press(about, about->da);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(HeightsSince(p, mark), Steps(150, 0));
    EXPECT_EQ(AboutHeight, 0);
    EXPECT_FALSE(p.sim().app_present);

    // Later showings start at 0, at the same place.
    mark = p.Win(about).heights.size();
    p.Left(Form1);
    EXPECT_EQ(HeightsSince(p, mark), Steps(2, 152));
    EXPECT_EQ(p.Win(about).client.left, 405);
    EXPECT_EQ(p.Win(about).client.top, 383);
}

SCENARIO(AboutBox, EachStepWaitsForOneAdvanceOfTheCounterEvenAcrossItsWrap) {
    Program p;
    p.Start();
    p.sim().clock = 0xFFFFFFFFu - 20;  // wraps during the roll-down
    std::vector<std::pair<int, std::uint32_t>> steps;
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([&] {
        if (about && about->Visible() && (steps.empty() || steps.back().first != AboutHeight))
            steps.emplace_back(AboutHeight, GetTickCount());
        return false;
    });
    ASSERT_EQ(AboutHeight, 152);
    // One pump per step: the first 76 entries are the waits before heights 2..152.
    ASSERT_GE(steps.size(), 76u);
    for (size_t i = 1; i < 76; ++i) {
        EXPECT_EQ(steps[i].first, steps[i - 1].first + 2);
        EXPECT_EQ(static_cast<std::uint32_t>(steps[i].second - steps[i - 1].second), 1u) << i;
    }
}

SCENARIO(AboutBox, DaDuringTheRollDownIsWipedOutAndTheBoxEndsOpen) {
    Program p;
    p.Start();
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([] { return about && AtLeast(40); });
    ASSERT_EQ(about->ClientHeight(), 40);
    // The button holds the focus before it is uncovered.
    size_t mark = p.Win(about).heights.size();
    size_t log_mark = p.sim().log.size();
    p.Key(about->Handle(), VK_SPACE);
    EXPECT_TRUE(p.Shown(about));
    // Height 0 on the way shows nothing but hides nothing either.
    auto log = p.Log();
    EXPECT_EQ(std::count(log.begin() + static_cast<long>(log_mark), log.end(), "hide about"), 0);
    EXPECT_TRUE(about->IsModal());
    EXPECT_EQ(AboutHeight, 152);
    std::vector<int> expected = Steps(38, 0);
    for (int h : Steps(2, 152)) expected.push_back(h);
    EXPECT_EQ(HeightsSince(p, mark), expected);
    // A further Da closes it normally.
    p.Press(about, about->da);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(AboutHeight, 0);
}

SCENARIO(AboutBox, DaAgainDuringTheRollUpOvershootsToMinusTwo) {
    Program p;
    p.Start();
    p.Left(Form1);
    int presence_before = p.sim().presence_changes;
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil([] { return about->ClientHeight() <= 100; });
    p.Key(about->Handle(), VK_RETURN);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(AboutHeight, -2);
    EXPECT_EQ(about->ClientHeight(), 0);
    EXPECT_EQ(p.sim().presence_changes, presence_before + 1) << "the box closes once";

    // The next roll-down starts at -2 and takes 77 steps, the first to 0.
    std::vector<int> seen;
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([&] {
        if (about->Visible() && (seen.empty() || seen.back() != AboutHeight)) seen.push_back(AboutHeight);
        return false;
    });
    std::vector<int> expected = Steps(-2, 152);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(expected.size() - 1, 77u);
}

SCENARIO(AboutBox, DialogsOpenedDuringTheAnimationHoldItStill) {
    Program p;
    p.Start();
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([] { return about && AtLeast(60); });

    // A message icon: the message box opens over the About box.
    p.Left(Form3);
    ASSERT_TRUE(p.Shown(Form88));
    EXPECT_EQ(about->ClientHeight(), 60);
    EXPECT_FALSE(about->Enabled());
    p.Run();
    EXPECT_EQ(about->ClientHeight(), 60) << "the animation stands still under the box";
    p.Press(Form88, Form88->Button1);
    EXPECT_TRUE(about->Enabled());
    EXPECT_EQ(about->ClientHeight(), 152);

    // The command icon again during the roll-up: the error box, the same stand-still.
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil([] { return about->ClientHeight() <= 100; });
    p.Left(Form1);
    auto boxes = p.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(p.ErrorText(boxes[0]), "Ne peut rendre modale une fen\xEAtre visible.");
    EXPECT_EQ(about->ClientHeight(), 100);
    p.DismissError(boxes[0]);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(AboutHeight, 0);
}

SCENARIO(AboutBox, CloseRequestsHideAnOpenBoxButAreWipedOutDuringTheRollDown) {
    Program p;
    p.Start();
    // During the roll-down: wiped out.
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([] { return about && AtLeast(30); });
    p.CloseRequest(about->Handle());
    EXPECT_TRUE(p.Shown(about));
    EXPECT_EQ(AboutHeight, 152);

    // While open: hidden at full height, no roll-up.
    size_t mark = p.Win(about).heights.size();
    p.CloseRequest(about->Handle());
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(AboutHeight, 152);
    EXPECT_EQ(HeightsSince(p, mark), std::vector<int>{});

    // The next showing is at full height at once; Da then rolls up as usual.
    p.Left(Form1);
    EXPECT_TRUE(p.Shown(about));
    EXPECT_EQ(HeightsSince(p, mark), std::vector<int>{});
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil([] { return about->ClientHeight() <= 100; });
    // During the roll-up: changes nothing.
    p.CloseRequest(about->Handle());
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(HeightsSince(p, mark), Steps(150, 0));
}

// A picture is decoded from the bytes it was loaded from, when first shown,
// even where the file has been replaced since.
SCENARIO(AboutBox, PicturesShowTheFilesTheyWereLoadedFrom) {
    const auto original = trez::FindResource("Image1.bmp");
    std::string negative(original.begin(), original.end());
    for (std::size_t i = 54; i < negative.size(); ++i) negative[i] = static_cast<char>(~negative[i]);
    trez::OverrideResource("Image1.bmp", negative);
    Program p;
    p.Start();
    trez::OverrideResource("Image1.bmp", "not a bitmap");
    trez::OverrideResource("Image1.bmp", std::string(original.begin(), original.end()));
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil([&] { return about && about->HandleAllocated() && p.Win(about).canvas.height() == 152; });
    const trez::Image shown = about->Image1->Picture();
    const trez::Image file = trez::DecodeBmp(trez::FindResource("Image1.bmp"));
    ASSERT_EQ(shown.width, file.width);
    const auto& c = p.Win(about).canvas;
    for (int y = 0; y < 72; ++y)  // Image1 runs past the unrolled box's bottom edge
        for (int x = 0; x < 73; ++x) ASSERT_EQ(c.At(8 + x, 80 + y), 0xFFFFFFFFu - (file.At(x, y) & 0xFFFFFF)) << x << "," << y;
}

SCENARIO(AboutBox, PaintsPicturesClippedOnWhiteAtEveryHeight) {
    Program p;
    p.Start();
    trez::Image img7 = about->Image7->Picture(), img1 = about->Image1->Picture(), img2 = about->Image2->Picture();
    ASSERT_EQ(img7.width, 191);
    ASSERT_EQ(img1.width, 75);
    ASSERT_EQ(img2.width, 68);
    const trez::Pixel white = trez::Rgb(255, 255, 255);
    // What a fully unrolled box must show at (x, y), or 0 where the button is.
    auto expected = [&](int x, int y) -> trez::Pixel {
        if (x >= 80 && x < 134 && y >= 112 && y < 137) return 0;
        if (x >= 10 && x < 10 + 191 && y < 75) return img7.At(x - 10, y);
        if (x >= 8 && x < 8 + 73 && y >= 80 && y - 80 < 73) return img1.At(x - 8, y - 80);
        if (x >= 144 && x < 144 + 65 && y >= 80 && y - 80 < 72) return img2.At(x - 144, y - 80);
        return white;
    };
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    for (int h : {40, 100, 152}) {
        // Painting happens while the wait pumps messages.
        p.RunUntil([&] { return about && about->HandleAllocated() && p.Win(about).canvas.height() == h; });
        const auto& c = p.Win(about).canvas;
        ASSERT_EQ(c.width(), 214);
        ASSERT_EQ(c.height(), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 214; ++x)
                if (trez::Pixel e = expected(x, y); e != 0 && c.At(x, y) != e) ++wrong;
        EXPECT_EQ(wrong, 0) << "height " << h;
        ASSERT_TRUE(c.SavePng(TREZ_BINARY_DIR "/about_" + std::to_string(h) + ".png"));
    }
    // The button is painted where the box reaches it.
    const auto& c = p.Win(about).canvas;
    EXPECT_TRUE(scenario::IsDark(c.At(80 + 27, 112 + 24)));
}

// A processor far faster than the counter: a look at the queue takes no
// time, so the counter moves only when the program sleeps until its next
// step (or, for a busy loop, after many looks).
SCENARIO(AboutBox, TheRollSleepsUntilEachStepOfTheCounterWithEveryHeightPainted) {
    Program p;
    p.Start();
    auto& sim = p.sim();
    sim.tick_per_poll = 0;
    const std::uint32_t start = sim.clock;

    // Nothing that does not ask for the time waits for it.
    p.Left(Form3);
    p.Press(Form88, Form88->Button1);
    EXPECT_EQ(sim.tick_waits, 0);
    EXPECT_EQ(sim.clock, start);

    // At every sleep, the height the step set is already on the screen.
    int checked = 0, unpainted = 0;
    auto at_each_sleep = [&] {
        if (sim.tick_waits != checked) {
            checked = sim.tick_waits;
            if (p.Win(about).canvas.height() != about->ClientHeight()) ++unpainted;
        }
        return false;
    };
    int polls = sim.polls;
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    p.RunUntil(at_each_sleep);
    EXPECT_EQ(AboutHeight, 152);
    EXPECT_EQ(sim.tick_waits, 76) << "one sleep per step";
    EXPECT_EQ(sim.clock - start, 76 * sim.step_ms) << "each a whole step of the counter";
    EXPECT_LE(sim.polls - polls, 3 * 76) << "no busy loop";
    EXPECT_EQ(unpainted, 0);

    // Open, the box waits for input alone; "Da !" rolls it up the same way.
    p.Run();
    EXPECT_EQ(sim.tick_waits, 76);
    polls = sim.polls;
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil(at_each_sleep);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(sim.tick_waits, 2 * 76);
    EXPECT_EQ(sim.clock - start, 2 * 76 * sim.step_ms);
    EXPECT_LE(sim.polls - polls, 3 * 76);
    EXPECT_EQ(unpainted, 0);
    EXPECT_EQ(sim.tick_waits_woken, 0);
}

SCENARIO(AboutBox, InputDuringTheRollsSleepIsHandledAtOnce) {
    Program p;
    p.Start();
    auto& sim = p.sim();
    sim.tick_per_poll = 0;
    const std::uint32_t start = sim.clock;
    p.Post(Form1->Handle(), WM_TRAYICON, 1, WM_LBUTTONDOWN);
    // Asleep before the step to 62 (the 31st).
    p.RunUntil([&] { return sim.tick_waits == 31; });
    ASSERT_EQ(about->ClientHeight(), 60);

    // A message icon clicked then: the box opens at that very moment.
    const std::uint32_t clicked = sim.clock;
    p.Left(Form3);
    ASSERT_TRUE(p.Shown(Form88));
    EXPECT_EQ(sim.clock, clicked);
    EXPECT_EQ(sim.tick_waits_woken, 1);
    EXPECT_EQ(about->ClientHeight(), 60);
    p.Press(Form88, Form88->Button1);
    EXPECT_EQ(AboutHeight, 152);
    // The interrupted step slept once more: no step was cut short or lost.
    EXPECT_EQ(sim.clock - start, 76 * sim.step_ms);

    // "Da !" pressed while asleep in the roll-up: the nested roll-up takes
    // its first step one step of the counter later.
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    const int waits = sim.tick_waits;
    p.RunUntil([&] { return sim.tick_waits == waits + 27; });  // asleep before the step to 98
    ASSERT_EQ(about->ClientHeight(), 100);
    const std::uint32_t pressed = sim.clock;
    std::uint32_t first_step = 0;
    p.Post(about->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    p.RunUntil([&] {
        if (!first_step && about->ClientHeight() == 98) first_step = sim.clock;
        return false;
    });
    EXPECT_EQ(first_step - pressed, sim.step_ms);
    EXPECT_FALSE(p.Shown(about));
    EXPECT_EQ(AboutHeight, -2);
}

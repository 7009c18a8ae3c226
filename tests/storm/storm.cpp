// The storm: the whole program on the sim under random input, each seed in
// a process of its own. Tray messages of every kind on both icon kinds,
// clicks and keys on whatever is shown, close requests to every window
// shown (error boxes included), clock jumps across
// the counter's wrap, and an assistive client's calls on the accessible tree
// with bad arguments as well as good (stale and hidden windows, children and
// actions out of range); the rules every user-visible state must keep are
// checked whenever the program waits. At the end the farewell dialog's
// "Smalin" must end the program with code 0 and leave nothing behind.
//
//   storm [--first SEED] [--seeds N] [--events N]
//   storm --nest DEPTH
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/test_access.h"
#include "platform/core/vcl.h"
#include "platform/sim/sim.h"
#include "src/UnForm1.h"
#include "src/Unit2.h"
#include "src/Unit3.h"
#include "src/Unit4.h"
#include "src/Unit5.h"
#include "src/Unit6.h"
#include "src/Unit7.h"
#include "src/Unit8.h"
#include "src/Unit88.h"
#include "src/about1.h"
#include "src/soviet1.h"
#include "src/trezvanik.h"

namespace {

struct Figures {
    long events = 0;
    long waits = 0;
    long deepest_errors = 0;
};

class Storm {
public:
    explicit Storm(unsigned seed) : rng_(seed), session_(&trezvanik) {}

    // Returns an empty string, or what broke.
    std::string Run(long events, Figures& fig) {
        session_.Start();
        Check(fig);
        for (long e = 0; e < events && failure_.empty(); ++e) {
            if (session_.Exited()) return "the program ended without Smalin";
            Event();
            Step(fig);
            ++fig.events;
        }
        if (failure_.empty()) Quit(fig);
        return failure_;
    }

private:
    trez::sim::SimBackend& sim() { return session_.sim(); }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    static bool IsErrorBox(const TForm* f) { return std::strcmp(f->ClassName(), "TErrorBox") == 0; }
    static std::vector<TForm*> TrayForms() { return {Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form8}; }

    std::vector<TForm*> Shown() const {
        std::vector<TForm*> out;
        for (TForm* f : Application->Forms())
            if (f->Visible()) out.push_back(f);
        return out;
    }
    TForm* TakesInput() const {
        for (TForm* f : Application->Forms())
            if (f->Visible() && f->Enabled()) return f;
        return nullptr;
    }

    void Fail(const std::string& what) {
        if (!failure_.empty()) return;
        std::ostringstream s;
        s << what << " (after " << events_ << " events)";
        failure_ = s.str();
    }

    // Lets the program run until it waits again; now and then it is stopped
    // at a poll instead, in the middle of a loop that does not block.
    void Step(Figures& fig) {
        if (Chance(10)) {
            const int until = sim().polls + 1 + Pick(80);
            session_.RunUntil([this, until] { return sim().polls >= until; });
        } else {
            session_.Run();
        }
        Check(fig);
    }

    void Check(Figures& fig) {
        if (session_.Exited()) return;
        ++fig.waits;
        const auto shown = Shown();
        for (TForm* f : TrayForms())
            if (f->Visible()) Fail(std::string(f->Name) + ", a tray window, is visible");
        long errors = 0;
        for (TForm* f : Application->Forms()) {
            if (f->HandleAllocated() && sim().windows.at(f->Handle()).visible != f->Visible())
                Fail(f->Name + " is shown differently on the screen and in the program");
            if (IsErrorBox(f)) {
                // An error box is listed exactly while its loop runs.
                ++errors;
                if (!f->Visible()) Fail("an error box is hidden while its loop runs");
            } else if (f == about || f == Form88 || f == soviet) {
                if (f->Visible() != f->IsModal()) Fail(f->Name + " is visible but not modal, or the reverse");
            }
        }
        fig.deepest_errors = std::max(fig.deepest_errors, errors);
        CheckTree(shown);
        // The core keeps what it paints next as forms change; a walk must agree.
        TForm* to_paint = nullptr;
        for (TForm* f : Application->Forms())
            if (!to_paint && f->Visible() && f->HandleAllocated() && trez::CoreAccess::WaitsForPaint(*f)) to_paint = f;
        if (trez::CoreAccess::NextToPaint() != to_paint) Fail("the core would paint other than the first window listed that needs it");
        int taking_input = 0;
        for (TForm* f : shown) taking_input += f->Enabled();
        if (!shown.empty() && taking_input != 1)
            Fail(std::to_string(taking_input) + " windows take input while " + std::to_string(shown.size()) +
                 " are shown");
        if (sim().app_present != !shown.empty()) Fail("the task-bar entry disagrees with the windows shown");
        const size_t icons = quitting_ ? 7 : 8;
        if (sim().tray.size() != icons)
            Fail(std::to_string(sim().tray.size()) + " tray icons, " + std::to_string(icons) + " expected");
    }

    // The accessible tree lists the shown windows, the one taking input as
    // the active one; handles are kept to be used again once stale.
    void CheckTree(const std::vector<TForm*>& shown) {
        auto listed = sim().Tree().AccessibleWindows();
        std::vector<HWND> expected;
        for (TForm* f : shown) expected.push_back(f->Handle());
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        if (listed != expected) Fail("the tree lists other windows than those shown");
        for (TForm* f : shown) {
            if (handles_.size() < 64 && std::find(handles_.begin(), handles_.end(), f->Handle()) == handles_.end())
                handles_.push_back(f->Handle());
            const auto w = sim().Tree().AccessibleSnapshot(f->Handle());
            if (!w) return Fail("a shown window is not in the tree");
            if (((w->window.states & trez::kAccActive) != 0) != f->Enabled())
                Fail(f->Name + " is active in the tree other than it takes input");
        }
    }

    LPARAM RandomMouseMessage() {
        static const UINT kinds[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                     WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MOUSEMOVE};
        if (Chance(15)) return static_cast<LPARAM>(rng_());
        return static_cast<LPARAM>(kinds[Pick(std::size(kinds))]);
    }

    // A point in (or just outside) the window's client area; never on
    // "Smalin" before the end.
    LPARAM RandomPoint(TForm* f) {
        for (;;) {
            int x = Pick(f->ClientWidth() + 20) - 10, y = Pick(f->ClientHeight() + 20) - 10;
            if (Chance(3)) x = static_cast<int>(rng_()), y = static_cast<int>(rng_());
            if (f == soviet && soviet->Button1->BoundsRect().Contains(x, y)) continue;
            return MakeLParam(x, y);
        }
    }

    void Event() {
        ++events_;
        const auto shown = Shown();
        const int kind = Pick(100);
        if (kind < 35 || shown.empty()) {
            const auto& icon = sim().tray[static_cast<size_t>(Pick(static_cast<int>(sim().tray.size())))];
            // The command icon's right button opens the farewell dialog; it
            // comes often enough to keep that dialog in the mix.
            const LPARAM what = RandomMouseMessage();
            session_.Post(icon.hwnd, icon.callback, icon.id, what);
            return;
        }
        TForm* f = shown[static_cast<size_t>(Pick(static_cast<int>(shown.size())))];
        const HWND h = f->Handle();
        if (kind < 65) {
            const LPARAM at = RandomPoint(f);
            const int how = Pick(4);
            if (how != 1) session_.Post(h, WM_LBUTTONDOWN, 1, at);
            if (how == 3) session_.Post(h, WM_MOUSEMOVE, 1, RandomPoint(f));
            if (how != 0) session_.Post(h, WM_LBUTTONUP, 0, how == 3 ? RandomPoint(f) : at);
        } else if (kind < 85) {
            static const UINT keys[] = {VK_RETURN, VK_SPACE, VK_ESCAPE, 'A', 0x09};
            UINT vk = keys[Pick(std::size(keys))];
            if (f == soviet && (vk == VK_RETURN || vk == VK_SPACE)) vk = 'A';
            const int how = Pick(3);
            if (how != 1) session_.Post(h, WM_KEYDOWN, vk, 0);
            if (how != 0) session_.Post(h, WM_KEYUP, vk, 0);
        } else if (kind < 90) {
            session_.Post(h, WM_CLOSE, 0, 0);
        } else if (kind < 96) {
            Client(f);
        } else {
            // A jump to just before the counter wraps, or a long step ahead.
            if (Chance(50)) sim().clock = 0xFFFFFFFFu - static_cast<std::uint32_t>(Pick(200));
            else sim().clock += static_cast<std::uint32_t>(Pick(100000));
        }
    }

    // An assistive client's calls: any window it has heard of, any child,
    // any action. Only a press on a button of the window taking input may
    // be accepted; "Smalin" is kept for the end.
    void Client(TForm* shown) {
        HWND h = shown->Handle();
        const int which = Pick(4);
        if (which == 1 && !handles_.empty()) h = handles_[static_cast<size_t>(Pick(static_cast<int>(handles_.size())))];
        if (which == 2) h = static_cast<HWND>(rng_());
        if (which == 3) h = Form1->Handle();
        int child = Pick(14) - 3;
        if (Chance(5)) child = static_cast<int>(rng_());
        const int action = Chance(80) ? 0 : Pick(5) - 2;
        TForm* f = trez::FindForm(h);
        const bool smalin = f == soviet && child == 8;
        trez::AccessibleTree& tree = sim().Tree();
        const auto w = tree.AccessibleSnapshot(h);
        if (w.has_value() != (f && f->Visible())) return Fail("the tree disagrees on whether a window is shown");
        const auto node = tree.AccessibleNodeAt(h, child);
        if (node.has_value() != (w && child >= -1 && child < static_cast<int>(w->children.size())))
            return Fail("a node found out of range, or missing in range");
        if (tree.AccessibleActionName(h, child, action).empty() == (node && node->actions > action && action >= 0))
            return Fail("an action named that the node has not, or the reverse");
        if (smalin && action == 0) return;
        const bool pressable = node && node->role == trez::AccessibleRole::PushButton && action == 0 && f->Enabled();
        if (tree.RequestAccessibleAction(h, child, action) != pressable)
            Fail("a press accepted or refused against the tree's word");
    }

    // Answers whatever takes input until the farewell dialog is on top,
    // then presses "Smalin".
    void Quit(Figures& fig) {
        for (int step = 0; step < 1000000 && failure_.empty(); ++step) {
            if (session_.Exited()) break;
            TForm* top = TakesInput();
            if (top == nullptr) {
                const auto* icon = sim().FindTrayIcon(Form1->Handle(), 1);
                if (!icon) return Fail("the command icon is gone");
                session_.Post(icon->hwnd, icon->callback, icon->id, WM_RBUTTONDOWN);
            } else if (top == soviet) {
                quitting_ = true;
                const auto& b = *soviet->Button1;
                if (Chance(50)) {
                    // A client's press, and more after it, as the quit begins.
                    if (!sim().Tree().RequestAccessibleAction(soviet->Handle(), 8, 0)) return Fail("Smalin refused a press");
                    for (TForm* f : Shown()) sim().Tree().RequestAccessibleAction(f->Handle(), Pick(10) - 1, 0);
                } else {
                    session_.Post(soviet->Handle(), WM_LBUTTONDOWN, 1, MakeLParam(b.Left + 2, b.Top + 2));
                    session_.Post(soviet->Handle(), WM_LBUTTONUP, 0, MakeLParam(b.Left + 2, b.Top + 2));
                }
            } else {
                session_.Post(top->Handle(), WM_KEYDOWN, VK_RETURN, 0);
            }
            session_.Run();
            Check(fig);
        }
        if (!failure_.empty()) return;
        if (!session_.Exited()) return Fail("the program did not end");
        if (session_.ExitCode() != 0) return Fail("exit code " + std::to_string(session_.ExitCode()));
        if (!sim().tray.empty()) Fail("tray icons left after the end");
        if (sim().app_present) Fail("task-bar entry left after the end");
        for (const auto& [h, w] : sim().windows)
            if (w.visible) Fail("a window left visible after the end");
    }

    std::mt19937 rng_;
    trez::sim::Session session_;
    bool quitting_ = false;
    long events_ = 0;
    std::vector<HWND> handles_;
    std::string failure_;
};

// Error boxes stacked `depth` deep by clicks on a message icon while the
// message box is open, one click per wait, then answered one by one; the
// rules hold at every wait. Prints what the program spent per level, by
// quarter of the depth, so that a cost growing with the depth shows. The
// time is for reading; what fails is a count that must not grow at all: no
// level beyond the 11th may make the core look at more forms than the 11th.
std::string Nest(long depth) {
    using Clock = std::chrono::steady_clock;
    trez::sim::Session s(&trezvanik);
    s.Start();
    const long quarter = std::max(1L, depth / 4);
    std::vector<double> stacking(4), answering(4);
    // The program's time only: the checks between the steps are not counted.
    // Returns the forms the core looked at meanwhile.
    auto timed = [&](double& into, HWND h, UINT msg, WPARAM w, LPARAM l) {
        const long long seen = trez::CoreAccess::FormsExamined();
        const auto t0 = Clock::now();
        s.Post(h, msg, w, l);
        s.Run();
        into += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return trez::CoreAccess::FormsExamined() - seen;
    };
    // By level, from 1.
    std::vector<long long> opening(static_cast<size_t>(4 * quarter + 1)), closing(opening.size());
    auto stacked = [] {
        std::vector<TForm*> out;
        for (TForm* f : Application->Forms())
            if (std::strcmp(f->ClassName(), "TErrorBox") == 0 && f->Visible()) out.push_back(f);
        return out;
    };
    auto taking_input = [] {
        std::vector<TForm*> out;
        for (TForm* f : Application->Forms())
            if (f->Visible() && f->Enabled()) out.push_back(f);
        return out;
    };
    const auto* box_icon = s.sim().FindTrayIcon(Form2->Handle(), 1);
    const auto* icon = s.sim().FindTrayIcon(Form3->Handle(), 1);
    double unused = 0;
    timed(unused, box_icon->hwnd, box_icon->callback, box_icon->id, WM_LBUTTONDOWN);
    for (long i = 0; i < 4 * quarter; ++i)
        opening[static_cast<size_t>(i + 1)] =
            timed(stacking[static_cast<size_t>(i / quarter)], icon->hwnd, icon->callback, icon->id, WM_LBUTTONDOWN);
    auto boxes = stacked();
    if (static_cast<long>(boxes.size()) != 4 * quarter) return std::to_string(boxes.size()) + " error boxes stacked";
    for (long i = 0; i < 4 * quarter; ++i) {
        const auto input = taking_input();
        if (input.size() != 1 || input[0] != boxes.back()) return "the innermost error box is not the one taking input";
        closing[boxes.size()] =
            timed(answering[static_cast<size_t>(i / quarter)], boxes.back()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        boxes.pop_back();
        if (i % quarter == 0 && stacked() != boxes) return "an answer closed other than the innermost error box";
    }
    auto print = [&](const char* what, const std::vector<double>& ms) {
        std::printf("nest %ld, %s: us per level by quarter:", 4 * quarter, what);
        for (double q : ms) std::printf(" %.0f", q * 1000 / static_cast<double>(quarter));
        std::printf("\n");
    };
    print("stacking", stacking);
    print("answering, innermost first", answering);
    if (opening.size() > 11)
        std::printf("nest %ld: forms looked at, opening level 11: %lld, level %ld: %lld; closing them: %lld, %lld\n",
                    4 * quarter, opening[11], 4 * quarter, opening.back(), closing[11], closing.back());
    for (size_t level = 12; level < opening.size(); ++level) {
        for (const auto* count : {&opening, &closing})
            if ((*count)[level] > (*count)[11])
                return std::string(count == &opening ? "opening" : "closing") + " level " + std::to_string(level) +
                       " looked at " + std::to_string((*count)[level]) + " forms, level 11 at " +
                       std::to_string((*count)[11]);
    }
    if (!Form88->Enabled() || !Form88->Visible()) return "the message box is not back in front";
    timed(unused, Form88->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    const auto* command = s.sim().FindTrayIcon(Form1->Handle(), 1);
    timed(unused, command->hwnd, command->callback, command->id, WM_RBUTTONDOWN);
    timed(unused, soviet->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    if (!s.Exited() || s.ExitCode() != 0) return "the program did not end with code 0";
    return "";
}

long Arg(int argc, char** argv, const char* name, long fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::strtol(argv[i + 1], nullptr, 10);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (const long depth = Arg(argc, argv, "--nest", 0); depth > 0) {
        const std::string failure = Nest(depth);
        if (!failure.empty()) std::fprintf(stderr, "nest: %s\n", failure.c_str());
        std::fflush(nullptr);
        // The program's thread is parked or gone; nothing to unwind.
        _exit(failure.empty() ? 0 : 1);
    }
    const long first = Arg(argc, argv, "--first", 0);
    const long seeds = Arg(argc, argv, "--seeds", 40);
    const long events = Arg(argc, argv, "--events", 250);
    Figures total;
    long broken = 0;
    for (long seed = first; seed < first + seeds; ++seed) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            close(fds[0]);
            alarm(600);
            Figures fig;
            std::string failure;
            {
                Storm storm(static_cast<unsigned>(seed));
                failure = storm.Run(events, fig);
            }
            if (write(fds[1], &fig, sizeof fig) != static_cast<ssize_t>(sizeof fig)) failure += " (no figures)";
            if (!failure.empty()) {
                // The program may still be parked: leave without unwinding it.
                std::fprintf(stderr, "seed %ld: %s\n", seed, failure.c_str());
                std::fflush(stderr);
                _exit(1);
            }
            // exit, not _exit: the leak checker runs at exit.
            std::exit(0);
        }
        close(fds[1]);
        Figures fig;
        const bool got = read(fds[0], &fig, sizeof fig) == static_cast<ssize_t>(sizeof fig);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) std::fprintf(stderr, "seed %ld: died with signal %d\n", seed, WTERMSIG(status));
        else if (WEXITSTATUS(status) != 0 && got) std::fprintf(stderr, "seed %ld: exit status %d\n", seed, WEXITSTATUS(status));
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) || !got) ++broken;
        if (got) {
            total.events += fig.events;
            total.waits += fig.waits;
            total.deepest_errors = std::max(total.deepest_errors, fig.deepest_errors);
        }
    }
    std::printf("storm: seeds %ld..%ld, %ld events, %ld stops checked, deepest error-box stack %ld, %ld broken\n",
                first, first + seeds - 1, total.events, total.waits, total.deepest_errors, broken);
    return broken == 0 ? 0 : 1;
}

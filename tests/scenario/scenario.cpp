/*
 * Runs each scenario body in a forked child and gives it readable views of the simulated program:
 * open error boxes, window events by name, dark pixels. Only the exit status comes back to the
 * parent, so the child prints its own failures.
 */
#include "tests/scenario/scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace scenario {

void RunForked(void (*body)()) {
    // Text still buffered at the fork would be printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(60);  // a program that never blocks again must not hang the suite
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit keeps the child from running the rest of the suite or the parent's exit handlers.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) FAIL() << "scenario died with signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "scenario failed (see above)";
}

std::vector<TForm*> Program::ErrorBoxes() {
    std::vector<TForm*> out;
    if (!Application) return out;
    for (TForm* f : Application->Forms())
        if (std::string(f->ClassName()) == "TErrorBox" && f->Visible()) out.push_back(f);
    return out;
}

std::string Program::ErrorText(TForm* box) {
    auto* label = dynamic_cast<TLabel*>(box->FindComponent("Label1"));
    return label ? label->Caption() : std::string();
}

void Program::DismissError(TForm* box) {
    auto* ok = dynamic_cast<TButton*>(box->FindComponent("Button1"));
    Press(box, ok);
}

std::vector<std::string> Program::Log() {
    // Named by caption, which stays readable after the program has ended.
    const std::map<std::string, std::string> names{
        {"Param\xE8tres", "Form1"}, {"Trezvanik sovi\xE9tique !", "Form88"}, {"About...", "about"},
        {"      ", "soviet"},        {"trezvanik", "error"}};
    // An entry is a verb, a blank and a window handle; "hide 12" becomes "hide about" if window 12
    // was created with the caption "About...". Unlisted captions appear as they are.
    std::vector<std::string> out;
    for (const auto& entry : sim().log) {
        auto space = entry.find(' ');
        HWND h = static_cast<HWND>(std::stoul(entry.substr(space + 1)));
        std::string caption = sim().created_captions.at(h);
        auto it = names.find(caption);
        out.push_back(entry.substr(0, space) + " " + (it == names.end() ? caption : it->second));
    }
    return out;
}

std::vector<TMessageIconForm*> Program::MessageForms() {
    return {Form8, Form7, Form6, Form5, Form4, Form3, Form2};
}

bool IsDark(trez::Pixel p) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The channels are summed: grey 66 gives 198 and is dark, grey 67 gives 201 and is not.
    return r + g + b < 200;
}

}  // namespace scenario

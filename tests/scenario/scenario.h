// Scenario tests: each starts the whole program on the headless backend in
// a process of its own, so every unit variable starts as the program would.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/internal.h"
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

namespace scenario {

// Runs `body` in a child process; its failures fail the test.
void RunForked(void (*body)());

class Program : public trez::sim::Session {
public:
    Program() : Session(&trezvanik) {}

    trez::sim::SimWindow& Win(TForm* f) { return sim().windows.at(f->Handle()); }
    bool Shown(TForm* f) { return f->HandleAllocated() && f->Visible() && Win(f).visible; }
    void Left(TForm* tray_form) { Tray(tray_form->Handle(), WM_LBUTTONDOWN); }
    void Right(TForm* tray_form) { Tray(tray_form->Handle(), WM_RBUTTONDOWN); }
    void Press(TForm* f, TButton* b) { Click(f->Handle(), b->Left + b->Width / 2, b->Top + b->Height / 2); }
    // The visible error boxes, innermost last.
    std::vector<TForm*> ErrorBoxes();
    std::string ErrorText(TForm* box);
    void DismissError(TForm* box);
    // Log entries ("show", "hide", "tray+", "tray-") with window names.
    std::vector<std::string> Log();
    // Every message-icon window with its text, in order of creation.
    static std::vector<TMessageIconForm*> MessageForms();
};

// Pixels of a painted window.
bool IsDark(trez::Pixel p);

}  // namespace scenario

#define SCENARIO(suite, name)                                          \
    static void suite##_##name##_body();                               \
    TEST(suite, name) { scenario::RunForked(&suite##_##name##_body); } \
    static void suite##_##name##_body()

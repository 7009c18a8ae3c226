#include "src/about1.h"

Tabout* about = nullptr;
std::int32_t AboutHeight = 0;

Tabout::Tabout() {
    BindField("Image7", Image7);
    BindField("Image1", Image1);
    BindField("Image2", Image2);
    BindField("da", da);
    BindEvent("FormCreate", [this](TObject* s) { FormCreate(s); });
    BindEvent("FormActivate", [this](TObject* s) { FormActivate(s); });
    BindEvent("daClick", [this](TObject* s) { daClick(s); });
}

void WaitTicks(std::int32_t ms) {
    if (ms <= 0) return;
    DWORD start = GetTickCount();
    // Unsigned difference: the counter's wrap-around neither shortens nor
    // stretches the wait.
    while (static_cast<DWORD>(GetTickCount() - start) < static_cast<DWORD>(ms)) Application->ProcessMessages();
}

// The animation counts in the layout's lengths and gives the box their
// scaled size: on any screen it unrolls fully in the same 76 steps.
void RollUp() {
    while (AboutHeight > 1) {
        WaitTicks(1);
        AboutHeight -= 2;
        about->SetHeight(about->ScaleValue(AboutHeight));
    }
}

void Tabout::FormCreate(TObject*) { about->SetHeight(1); }

void Tabout::FormActivate(TObject*) {
    while (AboutHeight < 152) {
        WaitTicks(1);
        AboutHeight += 2;
        about->SetHeight(about->ScaleValue(AboutHeight));
    }
}

void Tabout::daClick(TObject*) {
    RollUp();
    Close();
}

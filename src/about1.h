#pragma once
#include <cstdint>

#include "platform/core/vcl.h"

class Tabout : public TForm {
public:
    TImage* Image7 = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TButton* da = nullptr;

    Tabout();
    const char* ClassName() const override { return "Tabout"; }
    const char* LayoutName() const override { return "about1.layout"; }

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void daClick(TObject* Sender);
};

extern Tabout* about;

// The height the animation last gave the box, in the layout's lengths
// (the box itself is that, scaled); shared by both directions and kept from
// one showing to the next.
extern std::int32_t AboutHeight;

// Waits `ms` milliseconds of the tick counter, handling pending messages.
void WaitTicks(std::int32_t ms);
void RollUp();

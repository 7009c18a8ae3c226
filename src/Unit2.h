/*
 * Supplies one message text and a layout name; the TMessageIconForm base handles the icon and
 * clicks.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm2 : public TMessageIconForm {
public:
    TForm2() : TMessageIconForm("Ia proksimititski adekwat clik !") {}
    const char* ClassName() const override { return "TForm2"; }
    const char* LayoutName() const override { return "Unit2.layout"; }
};

extern TForm2* Form2;

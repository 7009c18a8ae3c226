/*
 * Pairs one fixed message with its own layout; registering the icon and showing the text are
 * inherited.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm5 : public TMessageIconForm {
public:
    TForm5() : TMessageIconForm("Dava\xEF smalin di\xE9tchisk koumaniesk...") {}
    const char* ClassName() const override { return "TForm5"; }
    const char* LayoutName() const override { return "Unit5.layout"; }
};

extern TForm5* Form5;

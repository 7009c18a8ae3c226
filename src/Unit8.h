/*
 * A message-icon form differing from its siblings in text and layout only.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm8 : public TMessageIconForm {
public:
    /* The literal is split because "d" is a hex digit and would otherwise extend the \xE9 escape. */
    TForm8() : TMessageIconForm("Bolj\xE9mo\xEF ! Ni\xE9 popup menu kradzniavi\xE9" "di\xE9 !") {}
    const char* ClassName() const override { return "TForm8"; }
    const char* LayoutName() const override { return "Unit8.layout"; }
};

extern TForm8* Form8;

/*
 * A message-icon form that adds only its text and layout; a left press shows that text.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm3 : public TMessageIconForm {
public:
    TForm3() : TMessageIconForm("Ni\xE9 kharratcho smalin iconitski.") {}
    const char* ClassName() const override { return "TForm3"; }
    const char* LayoutName() const override { return "Unit3.layout"; }
};

extern TForm3* Form3;

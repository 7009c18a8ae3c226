/*
 * Another message-icon form: the constructor passes its text to the base, which shows it on a left
 * press.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm6 : public TMessageIconForm {
public:
    TForm6() : TMessageIconForm("Bouzti\xE9kda boudiett ni\xE9va...") {}
    const char* ClassName() const override { return "TForm6"; }
    const char* LayoutName() const override { return "Unit6.layout"; }
};

extern TForm6* Form6;

/*
 * Gives the shared message-icon base its text. The base keeps just the pointer, which a literal
 * keeps valid.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm4 : public TMessageIconForm {
public:
    TForm4() : TMessageIconForm("Fransouskii invektivitski trioutzk mierditski\xE9 !!!") {}
    const char* ClassName() const override { return "TForm4"; }
    const char* LayoutName() const override { return "Unit4.layout"; }
};

extern TForm4* Form4;

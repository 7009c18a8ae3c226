/*
 * Specialises the message-icon base with a text and a layout name, and adds no behaviour of its
 * own.
 */
#pragma once
#include "src/MessageIcon.h"

class TForm7 : public TMessageIconForm {
public:
    TForm7() : TMessageIconForm("Vinzdiouchiou biartch zakdifsko\xEF ?") {}
    const char* ClassName() const override { return "TForm7"; }
    const char* LayoutName() const override { return "Unit7.layout"; }
};

extern TForm7* Form7;

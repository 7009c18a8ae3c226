/*
 * Declares the dialog that a right press on the command icon opens modally. The control pointers
 * start null, and the constructor registers each under its own name; the button leads to Form1's
 * closing routine.
 */
#pragma once
#include "platform/core/vcl.h"

class Tsoviet : public TForm {
public:
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TButton* Button1 = nullptr;

    Tsoviet();
    const char* ClassName() const override { return "Tsoviet"; }
    const char* LayoutName() const override { return "soviet1.layout"; }

    void Button1Click(TObject* Sender);
};

extern Tsoviet* soviet;

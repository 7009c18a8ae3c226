/*
 * Declares the one message box that the tray forms share, so each showing replaces the previous
 * caption in Label1.
 */
#pragma once
#include "platform/core/vcl.h"

class TForm88 : public TForm {
public:
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;

    TForm88();
    const char* ClassName() const override { return "TForm88"; }
    const char* LayoutName() const override { return "Unit88.layout"; }

    void Button1Click(TObject* Sender);
};

extern TForm88* Form88;

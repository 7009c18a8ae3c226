#pragma once
#include <string>

#include "platform/core/vcl.h"

class TForm1 : public TForm {
public:
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* Fermer1 = nullptr;
    NOTIFYICONDATA IconData{};

    TForm1();
    const char* ClassName() const override { return "TForm1"; }
    const char* LayoutName() const override { return "UnForm1.layout"; }

    void FormCreate(TObject* Sender);
    void Fermer1Click(TObject* Sender);
    void WMTrayIcon(TMessage& Message);
};

extern TForm1* Form1;

// The command icon's tip, exactly the size of the record's tip field.
extern const char TrayTip[64];

// Puts the text into the message box and shows the box modally.
void ShowTrayMessage(std::string text);

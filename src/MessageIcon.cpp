/*
 * Adds a notification-area icon when the form's create event fires, then answers a left press on
 * that icon by showing the form's stored text modally.
 */
#include "src/MessageIcon.h"

#include "src/TrayIcon.h"
#include "src/UnForm1.h"

TMessageIconForm::TMessageIconForm(const char* text) : text_(text) {
    BindEvent("FormCreate", [this](TObject* s) { FormCreate(s); });
    BindMessage(WM_TRAYICON, [this](TMessage& m) { WMTrayIcon(m); });
}

void TMessageIconForm::FormCreate(TObject*) { RegisterTrayIcon(this, IconData, nullptr); }

void TMessageIconForm::WMTrayIcon(TMessage& Message) {
    if (static_cast<UINT>(Message.LParam) == WM_LBUTTONDOWN) ShowTrayMessage(text_);
}

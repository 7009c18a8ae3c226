// The seven message-icon windows (Unit2..Unit8) differ only in their text
// and layout: this is what they share.
#pragma once
#include "platform/core/vcl.h"

class TMessageIconForm : public TForm {
public:
    NOTIFYICONDATA IconData{};

    void FormCreate(TObject* Sender);
    void WMTrayIcon(TMessage& Message);
    const char* Text() const { return text_; }

protected:
    explicit TMessageIconForm(const char* text);

private:
    const char* text_;
};

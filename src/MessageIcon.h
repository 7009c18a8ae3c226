// The seven message-icon windows differ only in their text and layout.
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

#define TREZ_MESSAGE_FORM(CLASS, UNIT, TEXT)                               \
    class CLASS : public TMessageIconForm {                                \
    public:                                                                \
        CLASS() : TMessageIconForm(TEXT) {}                                \
        const char* ClassName() const override { return #CLASS; }          \
        const char* LayoutName() const override { return UNIT ".layout"; } \
    }

/*
 * Runs the command icon: a left press opens the about box, a right press opens the soviet dialog,
 * and that dialog's button ends in Fermer1Click. It also holds the message box helper that the
 * other tray forms call.
 */
#include "src/UnForm1.h"

#include "src/TrayIcon.h"
#include "src/Unit2.h"
#include "src/Unit3.h"
#include "src/Unit4.h"
#include "src/Unit5.h"
#include "src/Unit6.h"
#include "src/Unit7.h"
#include "src/Unit8.h"
#include "src/Unit88.h"
#include "src/about1.h"
#include "src/soviet1.h"

TForm1* Form1 = nullptr;

// The array's unused tail is zero-filled, so copying all 64 bytes is well defined.
const char TrayTip[64] = "Zdrazvou\xEFsti\xE9 !";

TForm1::TForm1() {
    BindField("PopupMenu1", PopupMenu1);
    BindField("Fermer1", Fermer1);
    BindEvent("FormCreate", [this](TObject* s) { FormCreate(s); });
    BindEvent("Fermer1Click", [this](TObject* s) { Fermer1Click(s); });
    BindMessage(WM_TRAYICON, [this](TMessage& m) { WMTrayIcon(m); });
}

void TForm1::FormCreate(TObject*) { RegisterTrayIcon(this, IconData, &TrayTip); }

void TForm1::WMTrayIcon(TMessage& Message) {
    switch (static_cast<UINT>(Message.LParam)) {
        case WM_LBUTTONDOWN: about->ShowModal(); break;
        case WM_RBUTTONDOWN: soviet->ShowModal(); break;
        default: break;
    }
}

void TForm1::Fermer1Click(TObject*) {
    // Reuses the record filled at creation, whose hWnd and uID identify the icon to remove.
    Shell_NotifyIconA(NIM_DELETE, &IconData);
    Form2->Close();
    Form3->Close();
    Form4->Close();
    Form5->Close();
    Form6->Close();
    Form7->Close();
    Form8->Close();
    Form1->Close();
}

void ShowTrayMessage(std::string text) {
    // The caption is set first because ShowModal returns only once the box is closed.
    Form88->Label1->SetCaption(text);
    Form88->ShowModal();
}

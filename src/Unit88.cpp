/*
 * Drives the message box: ShowTrayMessage sets Label1, and Button1 closes the form.
 */
#include "src/Unit88.h"

TForm88* Form88 = nullptr;

TForm88::TForm88() {
    BindField("Label1", Label1);
    BindField("Button1", Button1);
    BindEvent("Button1Click", [this](TObject* s) { Button1Click(s); });
}

void TForm88::Button1Click(TObject*) { Close(); }

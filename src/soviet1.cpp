/*
 * Binds the dialog's controls by name and turns its button into the program's closing command.
 */
#include "src/soviet1.h"

#include "src/UnForm1.h"

Tsoviet* soviet = nullptr;

Tsoviet::Tsoviet() {
    BindField("Label1", Label1);
    BindField("Label2", Label2);
    BindField("Label3", Label3);
    BindField("Label4", Label4);
    BindField("Label5", Label5);
    BindField("Label6", Label6);
    BindField("Label7", Label7);
    BindField("Label8", Label8);
    BindField("Button1", Button1);
    BindEvent("Button1Click", [this](TObject* s) { Button1Click(s); });
}

// Form1 is created after this dialog, so a click must not arrive before then.
void Tsoviet::Button1Click(TObject*) { Form1->Fermer1Click(this); }

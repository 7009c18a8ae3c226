/*
 * Creates each form once, then runs the message loop until the application ends.
 */
#include "src/trezvanik.h"

#include "src/UnForm1.h"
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

int trezvanik() {
    Application->Initialize();
    // The forms work through their tray icons, so the main window is not shown at startup.
    Application->ShowMainForm = false;
    Application->CreateForm(Form8);
    Application->CreateForm(Form7);
    Application->CreateForm(Form6);
    Application->CreateForm(Form5);
    Application->CreateForm(Form4);
    Application->CreateForm(Form3);
    Application->CreateForm(Form2);
    Application->CreateForm(about);
    Application->CreateForm(Form88);
    Application->CreateForm(soviet);
    // Form1 comes last because its handlers dereference about, soviet and Form2 to Form8.
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}

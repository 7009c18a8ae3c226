#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm2, "Unit2", "Ia proksimititski adekwat clik !");

extern TForm2* Form2;

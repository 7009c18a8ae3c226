#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm4, "Unit4", "Fransouskii invektivitski trioutzk mierditski\xE9 !!!");

extern TForm4* Form4;

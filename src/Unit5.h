#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm5, "Unit5", "Dava\xEF smalin di\xE9tchisk koumaniesk...");

extern TForm5* Form5;

#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm8, "Unit8", "Bolj\xE9mo\xEF ! Ni\xE9 popup menu kradzniavi\xE9" "di\xE9 !");

extern TForm8* Form8;

#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm3, "Unit3", "Ni\xE9 kharratcho smalin iconitski.");

extern TForm3* Form3;

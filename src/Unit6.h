#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm6, "Unit6", "Bouzti\xE9kda boudiett ni\xE9va...");

extern TForm6* Form6;

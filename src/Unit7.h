#pragma once
#include "src/MessageIcon.h"

TREZ_MESSAGE_FORM(TForm7, "Unit7", "Vinzdiouchiou biartch zakdifsko\xEF ?");

extern TForm7* Form7;

/*
 * Defines the pointer for the form that trezvanik() creates first.
 */
#include "src/Unit8.h"

TForm8* Form8 = nullptr;

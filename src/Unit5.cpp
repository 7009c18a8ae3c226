/*
 * Defines the form pointer, null until trezvanik() passes it to CreateForm.
 */
#include "src/Unit5.h"

TForm5* Form5 = nullptr;

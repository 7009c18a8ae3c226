/*
 * Holds the global form pointer, which starts null before trezvanik() runs.
 */
#include "src/Unit6.h"

TForm6* Form6 = nullptr;

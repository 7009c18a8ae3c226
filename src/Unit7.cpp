/*
 * Defines the null-initialised pointer through which Fermer1Click later closes this form.
 */
#include "src/Unit7.h"

TForm7* Form7 = nullptr;

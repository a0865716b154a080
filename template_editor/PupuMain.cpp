// The template editor program.
#include "CPupuApp.h"

wxIMPLEMENT_APP(CPupuApp);

// The main window the design tools talk to.
#include "ShellServices.h"

namespace {
CShellServices* g_pShell = nullptr;
}

CShellServices* Shell()
{
    return g_pShell;
}

void SetShell(CShellServices* shell)
{
    g_pShell = shell;
}

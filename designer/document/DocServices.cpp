// The shell the documents talk to, and the silent one they use when the program set none.
#include "DocServices.h"

namespace {

CDocShell* g_pShell = nullptr;

}  // namespace

CDocShell* DocShell()
{
    static CSilentShell none;
    return g_pShell ? g_pShell : &none;
}

void SetDocShell(CDocShell* shell)
{
    g_pShell = shell;
}

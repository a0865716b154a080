// The hub the photo effects talk to.
#include "EffectHub.h"

namespace {
CEffectHub* g_pHub = nullptr;
}

CEffectHub* EffectHub()
{
    return g_pHub;
}

void SetEffectHub(CEffectHub* hub)
{
    g_pHub = hub;
}

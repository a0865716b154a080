// The linear congruential generator behind PxRand: 15-bit results as the Windows C library gives.
#include "PxRandom.h"

namespace {
thread_local unsigned g_state = 1;
}

int PxRand()
{
    g_state = g_state * 214013u + 2531011u;
    return int((g_state >> 16) & 0x7FFFu);
}

void PxSrand(unsigned seed)
{
    g_state = seed;
}

// A pseudo-random generator with the range of the Windows C library's rand(): 0..32767.
#pragma once

constexpr int PX_RAND_MAX = 32767;

// Next number of the calling thread's sequence, 0..PX_RAND_MAX. Each thread starts from seed 1
// and the library never reseeds, so a run of noise or jitter is repeatable.
int PxRand();

// Restarts the calling thread's sequence.
void PxSrand(unsigned seed);

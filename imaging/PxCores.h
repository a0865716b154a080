// How many processors this process may run on (a task set or container may give it fewer than
// the machine has), at most 8: the width of the library's own pixel loops and of callers that
// spread whole pictures over workers.
#pragma once

#include <algorithm>
#include <sched.h>
#include <thread>

inline int PxUsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 8);
}

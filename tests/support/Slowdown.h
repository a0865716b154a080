// How many times slower the programs under test run than the plain build the tests' waits are
// set for: the sanitized run sets TESVAN_TEST_SLOWDOWN, and a machine busier than its
// processors can serve stretches the waits by how much busier it is.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <thread>

// The last minute's load per processor, from /proc/loadavg; 1 when it cannot be read.
inline double MachineBusyness()
{
    double load = 0;
    FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return 1.0;
    const bool read = std::fscanf(file, "%lf", &load) == 1;
    std::fclose(file);
    // The processors this process may run on (a run pinned to some of them gets only those).
    cpu_set_t allowed;
    const int pinned = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const unsigned processors = std::max(1u, pinned > 0 ? unsigned(pinned) : std::thread::hardware_concurrency());
    // A wait stretched without bound would hide a program that hangs.
    return read ? std::clamp(load / processors, 1.0, 8.0) : 1.0;
}

inline double TestSlowdown()
{
    const char* text = std::getenv("TESVAN_TEST_SLOWDOWN");
    const double factor = text ? std::atof(text) : 1.0;
    return std::max(factor, 1.0) * MachineBusyness();
}

// A wait of `ms` milliseconds of the plain build, stretched by the slowdown.
inline std::chrono::milliseconds Scaled(int ms)
{
    return std::chrono::milliseconds(static_cast<long long>(ms * TestSlowdown()));
}

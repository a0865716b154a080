// How many times slower the programs under test run than the plain build the tests' waits are
// set for (the sanitized run sets TESVAN_TEST_SLOWDOWN).
#pragma once

#include <chrono>
#include <cstdlib>

inline double TestSlowdown()
{
    const char* text = std::getenv("TESVAN_TEST_SLOWDOWN");
    double factor = text ? std::atof(text) : 1.0;
    return factor > 1.0 ? factor : 1.0;
}

// A wait of `ms` milliseconds of the plain build, stretched by the slowdown.
inline std::chrono::milliseconds Scaled(int ms)
{
    return std::chrono::milliseconds(static_cast<long long>(ms * TestSlowdown()));
}

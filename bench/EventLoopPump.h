// What the window benchmarks share: milliseconds of a clock span, and a pump that runs the
// toolkit's event loop for a while, as a running program's loop would.
#pragma once

#include <chrono>
#include <thread>

#include <wx/app.h>

namespace benchpump {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline void Pump(Clock::duration span)
{
    const auto end = Clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < end);
}

}  // namespace benchpump

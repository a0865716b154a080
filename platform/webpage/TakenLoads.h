// The engine's page loads whose answer we read ourselves (and hand to the engine whole once
// it is in). The engine ends each such load with a failure of its own, "interrupted by a
// policy change", and that report may come before or after our read has ended and the page
// was handed over: either way it is the end of a load we took, never an unreachable site.
#pragma once

#include <deque>
#include <string>

class TakenLoads {
public:
    // The engine's load of the address becomes ours.
    void TakeOver(const std::string& address);
    // The engine reports that its load of the address failed; true when that is the end of a
    // load we took over (each one ends once). Any other failure stays a failure.
    bool EndsTakenLoad(const std::string& address, bool interruptedByPolicy);
    // Our read of the address has ended and its page went to the engine.
    void Handed(const std::string& address) { m_handed = address; }
    bool IsHanded(const std::string& address) const { return !address.empty() && m_handed == address; }

private:
    static constexpr size_t kKept = 16;   // takeovers whose end the engine has not told yet
    std::deque<std::string> m_addresses;
    std::string m_handed;   // the page handed to the engine last
};

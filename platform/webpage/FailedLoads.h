// The page loads of a web view that failed, in the order the engine told of them and of the
// loads that began: whether our page for a failed load may still take its place. The owner
// hears of a failure first and shows our page a moment later; by then the engine may have
// told of other loads and their ends, which must not change the answer for this one.
#pragma once

#include <deque>
#include <string>

class FailedLoads {
public:
    // A page load began.
    void Started() { m_lastStart = ++m_events; }
    // The load of the address failed; `stopped` when it was stopped (by another load, or
    // taken over by us) rather than failing for want of the site.
    void Failed(const std::string& address, bool stopped);
    // Whether our page for the last failed load of the address must stay away: that load was
    // stopped, or another load has begun since.
    bool Superseded(const std::string& address) const;

private:
    struct Failure {
        std::string address;
        bool stopped = false;
        unsigned long at = 0;
    };
    static constexpr size_t kKept = 16;   // failures whose page may still be waiting
    std::deque<Failure> m_failures;
    unsigned long m_events = 0;
    unsigned long m_lastStart = 0;
};

/*
 * Failures and load starts draw numbers from one counter, so comparing them tells which came
 * later.
 */
#include "FailedLoads.h"

void FailedLoads::Failed(const std::string& address, bool stopped)
{
    m_failures.push_back({address, stopped, ++m_events});
    while (m_failures.size() > kKept)
        m_failures.pop_front();
}

bool FailedLoads::Superseded(const std::string& address) const
{
    for (auto failure = m_failures.rbegin(); failure != m_failures.rend(); ++failure)
        if (failure->address == address)
            return failure->stopped || m_lastStart > failure->at;
    // Also reached when newer failures have pushed the address out.
    return false;
}

#include "TakenLoads.h"

#include <algorithm>

void TakenLoads::TakeOver(const std::string& address)
{
    m_addresses.push_back(address);
    // An end the engine never told must not keep a later failure of the address from showing.
    while (m_addresses.size() > kKept)
        m_addresses.pop_front();
}

bool TakenLoads::EndsTakenLoad(const std::string& address, bool interruptedByPolicy)
{
    if (!interruptedByPolicy)
        return false;
    auto taken = std::find(m_addresses.begin(), m_addresses.end(), address);
    if (taken == m_addresses.end())
        return false;
    m_addresses.erase(taken);
    return true;
}

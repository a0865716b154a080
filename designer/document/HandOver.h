// A worker that hands pictures to the user-interface thread one at a time: it makes the next
// only once the one before was taken, so they come one per turn of the event loop and the
// windows answer in between, instead of all of them queueing up and being dealt with in one go.
#pragma once

#include "DocServices.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class HandOver {
public:
    // Counts a step as dealt with when the user-interface thread is done with it, whichever way.
    class Taken {
    public:
        explicit Taken(HandOver& hand) : m_hand(hand) {}
        ~Taken()
        {
            {
                std::lock_guard<std::mutex> lock(m_hand.m_lock);
                m_hand.m_taken++;
            }
            m_hand.m_changed.notify_one();
        }
        Taken(const Taken&) = delete;
        Taken& operator=(const Taken&) = delete;

    private:
        HandOver& m_hand;
    };

    // The worker waits until the steps posted so far were dealt with, or the program ends.
    void WaitUntilTaken(CWorkerPoster& poster, long posted)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (m_taken < posted && !poster.IsRevoked())
            m_changed.wait_for(lock, std::chrono::milliseconds(200));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_taken = 0;
};

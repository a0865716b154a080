// A stand-in for the decoder program that tells the test its process id and then works for an
// hour: a read in the decoder process stays there until something stops it.
#pragma once

#include "TempFolder.h"

#include <string>
#include <sys/types.h>

class StallingDecoder {
public:
    // Reads in the decoder process run the stand-in until the object goes, stopped after
    // `timeLimit` seconds unless something stops them sooner.
    explicit StallingDecoder(int timeLimit = 30);
    ~StallingDecoder();
    StallingDecoder(const StallingDecoder&) = delete;
    StallingDecoder& operator=(const StallingDecoder&) = delete;

    // The process id of the stand-in once one has started; 0 when none starts within a
    // minute (a limit only against a hang of the test itself).
    pid_t WaitStarted();
    // Whether the process has ended and was reaped: it neither runs nor is left as a child.
    static bool Gone(pid_t pid);
    // The descriptors this process holds.
    static int OpenDescriptors();

private:
    TempFolder m_folder{"tesvan-stall"};
    int m_announce = -1;
};

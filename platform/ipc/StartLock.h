// The first start of a program on a display, for one user: it takes a lock that it keeps while
// it runs, so starts that race it (a file manager starting one per file) know to hand their
// files to it instead of opening windows of their own.
#pragma once

#include <string>

class StartLock {
public:
    // Takes the lock of that name on this display without waiting; true when this process
    // holds it (now or already), and also when no lock can be kept here at all (the start
    // then goes on as it would alone). The lock goes with the process.
    static bool TryTake(const std::string& name);
    // The lock file's path for the name; empty without a private endpoint folder.
    static std::string PathOf(const std::string& name);
};

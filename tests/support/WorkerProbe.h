// What a window test sees of the workers windows leave behind: the threads of this process that
// carry the workers' name, read from /proc (threads a worker starts inherit the name, and a
// pool of them may stay), and a question the user-interface thread answers.
#pragma once

#include "WorkerThreads.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <wx/app.h>

namespace wxtest {

inline std::set<std::string> WindowWorkerThreads()
{
    std::set<std::string> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == WorkerThreads::kThreadName)
            ids.insert(it->path().filename().string());
    }
    return ids;
}

// Whether a worker thread seen now ends when the program waits for the workers: the window
// that started it did not wait for it.
inline bool AWorkerEndsOnlyAtTheProgramsEnd()
{
    const std::set<std::string> running = WindowWorkerThreads();
    WorkerThreads::JoinAll();
    const std::set<std::string> left = WindowWorkerThreads();
    for (const std::string& id : running)
        if (!left.count(id))
            return true;
    return false;
}

// Puts a question to the user-interface thread; the flag turns true when it has been answered.
inline void Ping(bool& answered)
{
    answered = false;
    wxTheApp->CallAfter([&answered] { answered = true; });
}

}  // namespace wxtest

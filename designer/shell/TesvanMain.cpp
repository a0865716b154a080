// The picture designer's entry: the program's application object runs the start-up and the
// exit, and the way the start ended becomes the exit status.
#include "AssertLog.h"
#include "CFrameChannel.h"
#include "CTesvanApp.h"
#include "FatalMessage.h"
#include "ModalDialogs.h"
#include "StartLock.h"
#include "StartupRules.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* kStartLock = "designer";
// How long a start waits for the window of the first start it raced (a sanitized build under
// load takes many seconds to show it); then it opens its files itself.
constexpr auto kFirstStartWait = std::chrono::seconds(90);

// Files opened from the desktop go to the designer already running, or to the one that a start
// racing this one is bringing up; true when they all went, else `left` holds those that open
// here. Only the first start opens a window.
bool HandToFirstStart(const StartupRules::CommandLineFile& given, std::vector<std::string>& left)
{
    left = given.paths;
    const bool first = StartLock::TryTake(kStartLock);
    std::vector<std::string> files;
    for (const std::string& path : given.paths) {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(path, ec);
        if (ec)
            return false;
        // A name that is not there goes too: the designer that opens the others says so.
        files.push_back(whole.string());
    }
    if (given.returnPath || files.empty())
        return false;
    const auto end = std::chrono::steady_clock::now() + kFirstStartWait;
    for (;;) {
        if (CFrameChannel::HandToRunning(files))
            return true;
        // Handed in part: the rest open here.
        if (files.size() != given.paths.size()) {
            left = files;
            return false;
        }
        if (first || StartLock::TryTake(kStartLock))
            return false;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class CTesvanProgram : public CTesvanApp {
public:
    bool OnInit() override
    {
        LogToolkitAssertions("Tesvan");
        ModalDialogs::Install();
        return InitInstance();
    }
    int OnExit() override
    {
        ExitInstance();
        return CTesvanApp::OnExit();
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CTesvanProgram);

int main(int argc, char** argv)
{
    const StartupRules::CommandLineFile given =
        StartupRules::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    std::vector<std::string> left;
    if (HandToFirstStart(given, left))
        return 0;
    // Files the running designer took before it stopped answering do not open twice.
    std::vector<char*> words{argv[0]};
    if (left.size() != given.paths.size())
        for (std::string& file : left)
            words.push_back(file.data());
    else
        words.assign(argv, argv + argc);
    words.push_back(nullptr);
    int count = int(words.size()) - 1;
    int code = wxEntry(count, words.data());
    if (HasMissingProgramFile())
        return EXIT_MISSING_PROGRAM_FILE;
    if (CTesvanApp::EndedForUpdate())
        return 0;
    // A start that did not come through (a file on the command line that does not open).
    return code < 0 || CTesvanApp::StartFailed() ? 1 : code;
}

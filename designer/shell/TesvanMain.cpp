// The picture designer's entry: the program's application object runs the start-up and the
// exit, and the way the start ended becomes the exit status.
#include "CFrameChannel.h"
#include "CTesvanApp.h"
#include "FatalMessage.h"

#include <filesystem>
#include <system_error>

namespace {

class CTesvanProgram : public CTesvanApp {
public:
    bool OnInit() override { return InitInstance(); }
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
    // A file opened from the desktop goes to the designer already running, when there is one.
    if (argc == 2 && argv[1][0] && argv[1][0] != '-') {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::absolute(argv[1], ec);
        if (!ec && std::filesystem::is_regular_file(path, ec) && CFrameChannel::HandToRunning(path.string()))
            return 0;
    }
    int code = wxEntry(argc, argv);
    if (HasMissingProgramFile())
        return EXIT_MISSING_PROGRAM_FILE;
    if (CTesvanApp::EndedForUpdate())
        return 0;
    // A start that did not come through (a file on the command line that does not open).
    return code < 0 || CTesvanApp::StartFailed() ? 1 : code;
}

// The picture designer's entry: the program's application object runs the start-up and the
// exit, and the way the start ended becomes the exit status.
#include "CTesvanApp.h"
#include "FatalMessage.h"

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
    int code = wxEntry(argc, argv);
    if (HasMissingProgramFile())
        return EXIT_MISSING_PROGRAM_FILE;
    if (CTesvanApp::EndedForUpdate())
        return 0;
    // A start that did not come through (a file on the command line that does not open).
    return code < 0 ? 1 : code;
}

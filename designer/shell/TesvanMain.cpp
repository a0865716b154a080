// The picture designer's entry: runs the application object and turns the way its start
// ended into the exit status.
#include "CTesvanApp.h"
#include "FatalMessage.h"

wxIMPLEMENT_APP_NO_MAIN(CTesvanApp);

int main(int argc, char** argv)
{
    int code = wxEntry(argc, argv);
    if (HasMissingProgramFile())
        return EXIT_MISSING_PROGRAM_FILE;
    if (CTesvanApp::EndedForUpdate())
        return 0;
    return code;
}

// The picture designer's application object in the framework: the window-free part lives in
// CTesvanAppBase; this adds what needs the toolkit, such as the file dialogs.
#pragma once

#include "CTesvanAppBase.h"

#include <wx/app.h>
#include <wx/string.h>

class CTesvanApp : public wxApp, public CTesvanAppBase {
public:
    // A filter of BuildFileFilter's form (description, NUL, patterns, NUL ...) or of the
    // "description|patterns|...||" form, as the file dialog wants it.
    static wxString ToDialogFilter(const std::string& filter);

protected:
    bool RunFileDialog(const ImagePromptProposal& proposal, long flags, bool open,
                       std::string& path, int& filterIndex) override;
};

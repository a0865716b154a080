// The toolkit's file and folder dialogs in the form the designer's windows use them.
#include "FileDialogs.h"

#include <wx/app.h>
#include <wx/dirdlg.h>

bool BrowseForFolder(std::string& folder, const std::string& title)
{
    wxDirDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(title),
                       wxString::FromUTF8(folder), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = dialog.GetPath().utf8_string();
    return true;
}

// The toolkit's file and folder dialogs in the form the designer's windows use them.
#include "FileDialogs.h"

#include "WorkAreaFit.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

// Wraps the choosers around UTF-8 strings, converting on the way in and out, and leaves the
// caller's folder untouched when the user cancels.
bool BrowseForFolder(std::string& folder, const std::string& title)
{
    wxDirDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(title),
                       wxString::FromUTF8(folder), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = dialog.GetPath().utf8_string();
    return true;
}

bool MayReplaceChosenFile(wxWindow* parent, const std::string& title, const std::string& typed,
                          const std::string& chosen)
{
    // The dialog has already asked about the name typed. If "a" was typed and "a.png" is to be
    // written, the question is still open, provided that file exists.
    if (chosen == typed || !wxFileExists(wxString::FromUTF8(chosen)))
        return true;
    // No is the default button, so a hasty Enter does not overwrite.
    return wxMessageBox(wxString::Format(wxString::FromUTF8("“%s”已经存在。要替换它吗?"), wxString::FromUTF8(chosen)),
                        wxString::FromUTF8(title), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}

void PrepareToShowAgain(wxFileDialog& dialog)
{
    WorkAreaFit::FitWhenShown(&dialog);
    WorkAreaFit::KeepPlaceWhenShownAgain(&dialog);
}

void ShowAgainWith(wxFileDialog& dialog, const std::string& typed)
{
    const wxFileName name(wxString::FromUTF8(typed));
    // A bare name gives no folder to return to, so the dialog is left as it is; "/pics/a.png" is
    // split into "/pics" and "a.png".
    if (name.GetPath().empty())
        return;
    dialog.SetDirectory(name.GetPath());
    dialog.SetFilename(name.GetFullName());
}

// The file dialog behind the image file prompt.
#include "CTesvanApp.h"

#include <algorithm>

#include <wx/filedlg.h>
#include <wx/filename.h>

wxString CTesvanApp::ToDialogFilter(const std::string& filter)
{
    std::string text = filter;
    std::replace(text.begin(), text.end(), '\0', '|');
    while (!text.empty() && text.back() == '|')
        text.pop_back();
    return wxString::FromUTF8(text);
}

bool CTesvanApp::RunFileDialog(const ImagePromptProposal& proposal, long flags, bool open,
                               std::string& path, int& filterIndex)
{
    long style = open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    wxFileName proposed(wxString::FromUTF8(path));
    wxFileDialog dialog(GetTopWindow(), wxString::FromUTF8(proposal.title), proposed.GetPath(),
                        proposed.GetFullName(), ToDialogFilter(proposal.filter), style | flags);
    dialog.SetFilterIndex(filterIndex - 1);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    filterIndex = dialog.GetFilterIndex() + 1;
    wxFileName chosen(dialog.GetPath());
    if (!open && chosen.GetExt().empty()) {
        // A name typed without extension takes the one of the chosen format.
        std::string ext = proposal.defaultExt;
        std::string patterns = GetExtensionOfType(GetTypeOfFilterIndex(filterIndex - 1, open));
        if (GetTypeOfFilterIndex(filterIndex - 1, open) != -1 && patterns.size() > 2)
            ext = patterns.substr(2, patterns.find(';') == std::string::npos ? std::string::npos
                                                                             : patterns.find(';') - 2);
        if (!ext.empty())
            chosen.SetExt(wxString::FromUTF8(ext));
    }
    path = chosen.GetFullPath().utf8_string();
    return true;
}

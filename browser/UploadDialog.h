// The browser's file-upload dialog, shown when a page asks for files. Its title is
// "选择要上载的文件自 " and the page's host; it is published on the channel so the template
// editor can type a folder or quoted file names into its file-name field ("Edit") and press
// its "打开(&O)" button.
#pragma once

#include "ChannelEndpoint.h"
#include "GLibEndpointWatch.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxListBox;
class wxStaticText;
class wxTextCtrl;
typedef struct _WebKitFileChooserRequest WebKitFileChooserRequest;

class CUploadDialog : public wxDialog {
public:
    static constexpr const char* kTitlePrefix = "选择要上载的文件自 ";
    static constexpr const char* kOpenButton = "打开(&O)";
    static constexpr const char* kWindowClass = "#32770";

    // Shows the dialog for the page's request; the page waits until it is answered.
    static CUploadDialog* Run(WebKitFileChooserRequest* request, const wxString& host);

    int64_t OnChannelMessage(const ChannelMessage& message);
    void SetFileNameText(const wxString& text);
    // A folder in the field becomes the current folder; file names (one, or several in double
    // quotes) are checked and handed to the page, which ends the dialog (true).
    bool PressOpen();
    wxString GetFolder() const { return m_folder; }
    wxString GetStatusText() const;

    // Names typed into the field: every double-quoted name, or the whole text when unquoted.
    static std::vector<wxString> ParseNames(const wxString& text);

private:
    CUploadDialog(WebKitFileChooserRequest* request, const wxString& title);
    ~CUploadDialog() override;

    void Publish();
    void SetFolder(const wxString& folder);
    void Answer(const std::vector<std::string>& files);
    void OnOpen(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnListActivated(wxCommandEvent& event);
    void OnListSelected(wxCommandEvent& event);

    WebKitFileChooserRequest* m_request = nullptr;
    bool m_bAnswered = false;
    wxString m_folder;
    wxStaticText* m_pFolderLabel = nullptr;
    wxListBox* m_pList = nullptr;
    wxTextCtrl* m_pName = nullptr;
    wxStaticText* m_pStatus = nullptr;
    ChannelEndpoint m_endpoint;
    std::unique_ptr<GLibEndpointWatch> m_watch;

    static wxString s_lastFolder;

    wxDECLARE_EVENT_TABLE();
};

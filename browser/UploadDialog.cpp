// The upload dialog: a folder list, a file-name field and the open button, answering the
// page's file request.
#include "UploadDialog.h"

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Lets the user or a channel command pick files for a waiting page and hands their paths to
// WebKit. Typed names, list double-clicks, the button and the channel's click command meet in
// PressOpen, which moves to a folder, leaves a message in the status label or goes on to Answer.
// Every dialog holds one request until its destructor, which cancels it unless Answer has set
// m_bAnswered. The folder below is shared, so the next dialog starts where the last one was.
wxString CUploadDialog::s_lastFolder;

namespace {

enum { IDC_FILE_NAME = 1148, IDC_FILE_LIST = 1120 };

} // namespace

wxBEGIN_EVENT_TABLE(CUploadDialog, wxDialog)
    EVT_BUTTON(wxID_OPEN, CUploadDialog::OnOpen)
    EVT_TEXT_ENTER(IDC_FILE_NAME, CUploadDialog::OnOpen)
    EVT_BUTTON(wxID_CANCEL, CUploadDialog::OnCancel)
    EVT_CLOSE(CUploadDialog::OnClose)
    EVT_LISTBOX_DCLICK(IDC_FILE_LIST, CUploadDialog::OnListActivated)
    EVT_LISTBOX(IDC_FILE_LIST, CUploadDialog::OnListSelected)
wxEND_EVENT_TABLE()

CUploadDialog* CUploadDialog::Run(WebKitFileChooserRequest* request, const wxString& host)
{
    auto* dialog = new CUploadDialog(request, wxString::FromUTF8(kTitlePrefix) + host);
    // Shown first because Publish needs the X11 window, which GTK creates only when the widget is
    // realized.
    dialog->Show();
    dialog->Publish();
    return dialog;
}

// Takes its own reference to the request, since the dialog outlives the call that delivered it;
// the destructor gives the reference back.
CUploadDialog::CUploadDialog(WebKitFileChooserRequest* request, const wxString& title)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(560, 400),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    , m_request(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)))
{
    m_pFolderLabel = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_pList = new wxListBox(this, IDC_FILE_LIST);
    // Without wxTE_PROCESS_ENTER the field would send no EVT_TEXT_ENTER, and Enter would not reach
    // OnOpen through the event table.
    m_pName = new wxTextCtrl(this, IDC_FILE_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER);
    m_pStatus = new wxStaticText(this, wxID_ANY, wxEmptyString);
    auto* open = new wxButton(this, wxID_OPEN, wxString::FromUTF8(kOpenButton));
    auto* cancel = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消"));

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("文件名(&N):")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    nameRow->Add(m_pName, 1, wxALIGN_CENTER_VERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_pStatus, 1, wxALIGN_CENTER_VERTICAL);
    buttons->Add(open, 0, wxLEFT, 6);
    buttons->Add(cancel, 0, wxLEFT, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pFolderLabel, 0, wxEXPAND | wxALL, 8);
    sizer->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(nameRow, 0, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(sizer);
    open->SetDefault();
    // Comes last because SetFolder writes to the label and the list made above. The first dialog
    // of the process starts in the home folder.
    SetFolder(s_lastFolder.empty() ? wxGetHomeDir() : s_lastFolder);
}

CUploadDialog::~CUploadDialog()
{
    // The watch was built on the endpoint, so it goes before the endpoint is closed.
    m_watch.reset();
    m_endpoint.Close();
    if (!m_bAnswered)
        webkit_file_chooser_request_cancel(m_request);
    g_object_unref(m_request);
}

void CUploadDialog::Publish()
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GetHandle()));
    if (!window || !GDK_IS_X11_WINDOW(window))
        return;
    WindowRecord record;
    record.id = GDK_WINDOW_XID(window);
    record.windowClass = kWindowClass;
    record.title = std::string(GetTitle().utf8_str());
    // The callback captures this, so the endpoint has to be closed before the dialog is gone. A
    // failed opening costs only the remote commands: the dialog still works by hand.
    if (!m_endpoint.Open(record, [this](const ChannelMessage& m) { return OnChannelMessage(m); })) {
        wxLogWarning("The upload dialog cannot take commands: %s", m_endpoint.GetLastError());
        return;
    }
    m_watch = std::make_unique<GLibEndpointWatch>(m_endpoint);
}

// Returns 1 for a command that was carried out and 0 for an unknown command or control. An empty
// control name means the file-name field for SetText and the open button for Click.
int64_t CUploadDialog::OnChannelMessage(const ChannelMessage& message)
{
    const std::string& control = message.control;
    switch (message.command) {
    case ChannelCommand::SetText:
        if (control.empty() || control == "Edit" || control == "ComboBox" || control == "ComboBoxEx32") {
            SetFileNameText(wxString::FromUTF8(message.data));
            return 1;
        }
        return 0;
    case ChannelCommand::Click:
        if (control.empty() || control == kOpenButton) {
            // The answer 1 means only that the button was pressed; PressOpen may still have
            // refused the names.
            PressOpen();
            return 1;
        }
        return 0;
    case ChannelCommand::Close:
        Close();
        return 1;
    default:
        return 0;
    }
}

void CUploadDialog::SetFileNameText(const wxString& text)
{
    m_pName->ChangeValue(text);
}

wxString CUploadDialog::GetStatusText() const
{
    return m_pStatus->GetLabel();
}

// Makes the folder current for this dialog and the next one, then refills the list with sorted
// folders before sorted files. The trailing '/' marks a folder and is what the list handlers test.
// A folder that cannot be opened lists only "..", which leaves a way back.
void CUploadDialog::SetFolder(const wxString& folder)
{
    m_folder = folder;
    s_lastFolder = folder;
    m_pFolderLabel->SetLabel(folder);
    m_pList->Clear();
    wxDir dir(folder);
    wxString name;
    std::vector<wxString> folders, files;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name); more; more = dir.GetNext(&name))
        (wxDirExists(folder + "/" + name) ? folders : files).push_back(name);
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    m_pList->Append("..");
    for (const wxString& f : folders)
        m_pList->Append(f + "/");
    for (const wxString& f : files)
        m_pList->Append(f);
}

// Without quotes the trimmed text is one name, so inner spaces survive. With quotes, the text
// between them is ignored: "a" "b" has its first pair at 0 and 2, the search resumes at 3 and
// finds the second at 4 and 6, giving a and b. Empty pairs and an unclosed last quote add nothing.
std::vector<wxString> CUploadDialog::ParseNames(const wxString& text)
{
    std::vector<wxString> names;
    if (text.Find('"') == wxNOT_FOUND) {
        wxString name = text;
        name.Trim(true).Trim(false);
        if (!name.empty())
            names.push_back(name);
        return names;
    }
    size_t start = 0;
    while ((start = text.find('"', start)) != wxString::npos) {
        size_t end = text.find('"', start + 1);
        if (end == wxString::npos)
            break;
        if (end > start + 1)
            names.push_back(text.substr(start + 1, end - start - 1));
        start = end + 1;
    }
    return names;
}

bool CUploadDialog::PressOpen()
{
    std::vector<wxString> names = ParseNames(m_pName->GetValue());
    if (names.empty())
        return false;
    // Relative names are taken from the folder on display, not from the process's working
    // directory, and ".." parts are folded: a/../b.txt in /home/u becomes /home/u/b.txt.
    auto resolve = [this](const wxString& name) {
        wxFileName path(name);
        if (!path.IsAbsolute())
            path.MakeAbsolute(m_folder);
        path.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        return path.GetFullPath();
    };
    // Only a single name can change the folder; among several names a folder fails the file check
    // below.
    if (names.size() == 1 && wxDirExists(resolve(names[0]))) {
        SetFolder(resolve(names[0]));
        m_pName->Clear();
        m_pStatus->SetLabel(wxEmptyString);
        return false;
    }
    // Nothing reaches the page until every name has passed; the first missing file stops the whole
    // answer.
    std::vector<std::string> files;
    for (const wxString& name : names) {
        wxString path = resolve(name);
        if (!wxFileExists(path)) {
            m_pStatus->SetLabel(wxString::FromUTF8("找不到文件: ") + name);
            return false;
        }
        files.push_back(std::string(path.utf8_str()));
    }
    if (files.size() > 1 && !webkit_file_chooser_request_get_select_multiple(m_request)) {
        m_pStatus->SetLabel(wxString::FromUTF8("只能选择一个文件"));
        return false;
    }
    Answer(files);
    return true;
}

void CUploadDialog::Answer(const std::vector<std::string>& files)
{
    // The array borrows its pointers from the strings in files and must end with a null, as WebKit
    // takes no count.
    std::vector<const char*> list;
    for (const std::string& f : files)
        list.push_back(f.c_str());
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(m_request, list.data());
    // Set before the dialog goes, or the destructor would cancel a request that has been answered.
    m_bAnswered = true;
    m_watch.reset();
    m_endpoint.Close();
    // Destroy only queues a top-level window for deletion, so hiding takes it off the screen at
    // once.
    Hide();
    Destroy();
}

void CUploadDialog::OnOpen(wxCommandEvent&)
{
    PressOpen();
}

void CUploadDialog::OnCancel(wxCommandEvent&)
{
    Close();
}

void CUploadDialog::OnClose(wxCloseEvent&)
{
    m_watch.reset();
    m_endpoint.Close();
    Hide();
    Destroy();   // the request is cancelled when the dialog goes
}

void CUploadDialog::OnListActivated(wxCommandEvent& event)
{
    wxString entry = event.GetString();
    if (entry == "..") {
        // From /home/u this gives /home; from /home no directory is left, so the root is named
        // explicitly.
        wxFileName up = wxFileName::DirName(m_folder);
        if (up.GetDirCount() > 0)
            up.RemoveLastDir();
        SetFolder(up.GetDirCount() > 0 ? up.GetPath() : wxString("/"));
    }
    else if (entry.EndsWith("/"))
        SetFolder(m_folder + "/" + entry.BeforeLast('/'));
    else
        PressOpen();
}

void CUploadDialog::OnListSelected(wxCommandEvent& event)
{
    wxString entry = event.GetString();
    // Selecting a folder leaves the field alone, so a typed name is kept. A selected file fills
    // it, which is where PressOpen reads the name on a double-click.
    if (entry != ".." && !entry.EndsWith("/"))
        m_pName->ChangeValue(entry);
}

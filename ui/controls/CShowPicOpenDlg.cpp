// The open dialog with preview.
#include "CShowPicOpenDlg.h"

#include "CRegistry.h"
#include "DialogFilter.h"
#include "WorkAreaFit.h"
#include "WxImageBridge.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

const char* const kRegistryKey = "Software\\Tesvan";

std::string LowerCase(std::string text)
{
    // Each byte is taken as unsigned char because UTF-8 bytes above 127 may be negative as char,
    // for which tolower has no defined result.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The area below the chooser's controls: the thumbnail box and the label under it. It follows
// the chooser's selection through the update events the dialog sends it on each change.
class CPreviewArea : public wxWindow {
public:
    explicit CPreviewArea(wxWindow* parent) : wxWindow(parent, wxID_ANY)
    {
        // The buffered paint contexts below need this style: it leaves the whole background to the
        // paint handlers, which clear it themselves.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_pBox = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(kPreviewBoxWidth, kPreviewBoxHeight));
        m_pBox->SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_pBox->Bind(wxEVT_PAINT, &CPreviewArea::OnPaintBox, this);
        m_pLabel = new wxStaticText(this, CShowPicOpenDlg::IDC_LABEL, wxString(), wxDefaultPosition,
                                    wxSize(320, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(m_pBox, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 4);
        column->Add(m_pLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 4);
        SetSizerAndFit(column);
        Bind(wxEVT_UPDATE_UI, &CPreviewArea::OnSelectionUpdate, this);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(GetBackgroundColour());
            dc.Clear();
        });
    }

private:
    // Null when the area stands in some other window; each caller checks for that.
    CShowPicOpenDlg* Dialog() const { return dynamic_cast<CShowPicOpenDlg*>(wxGetTopLevelParent(GetParent())); }

    void OnSelectionUpdate(wxUpdateUIEvent&)
    {
        CShowPicOpenDlg* dlg = Dialog();
        if (!dlg)
            return;
        std::string path = dlg->GetCurrentlySelectedFilename().utf8_string();
        // Update events also arrive when nothing was selected anew, so an unchanged path ends
        // here; otherwise the same file would be requested over and over.
        if (path == m_strSeen)
            return;
        m_strSeen = path;
        // Set before the request, because a finished preview is announced through this callback
        // later, from the event loop.
        dlg->m_onPreviewChanged = [this] { ShowPreview(); };
        dlg->OnFileNameChange(path);
        // Needed besides the callback: an emptied selection clears the label without starting a
        // worker, so nothing would call back.
        ShowPreview();
    }

    void ShowPreview()
    {
        CShowPicOpenDlg* dlg = Dialog();
        if (!dlg)
            return;
        m_pLabel->SetLabel(wxString::FromUTF8(dlg->GetLabelText()));
        m_pBox->Refresh();
    }

    void OnPaintBox(wxPaintEvent&)
    {
        // The handler belongs to the area but is bound to the box, so the context must be made for
        // the box whose paint event this is.
        wxAutoBufferedPaintDC dc(m_pBox);
        dc.SetBackground(GetBackgroundColour());
        dc.Clear();
        CShowPicOpenDlg* dlg = Dialog();
        if (!dlg || !dlg->GetPreview().IsOk())
            return;
        const wxBitmap& bmp = dlg->GetPreview();
        int x = 0, y = 0;
        PreviewPlacement(bmp.GetWidth(), bmp.GetHeight(), x, y);
        dc.DrawBitmap(bmp, x, y, true);
    }

    wxWindow* m_pBox;
    wxStaticText* m_pLabel;
    std::string m_strSeen;
};

} // namespace

CShowPicOpenDlg::CShowPicOpenDlg(wxWindow* parent, bool open, const std::string& defaultExt,
                                 const std::string& fileName, long style, const std::string& filter,
                                 const std::string& title)
    : wxFileDialog(parent, wxString::FromUTF8(title.empty() ? (open ? "打开" : "另存为") : title.c_str()),
                   wxFileName(wxString::FromUTF8(fileName)).GetPath(),
                   wxFileName(wxString::FromUTF8(fileName)).GetFullName(), ToDialogFilter(filter),
                   style | (open ? wxFD_OPEN : wxFD_SAVE))
{
    (void)defaultExt;
    // The creator has to be registered before the dialog is shown, since the extra area is built
    // along with the chooser.
    SetExtraControlCreator(&CShowPicOpenDlg::CreatePreviewArea);
    WorkAreaFit::FitWhenShown(this);
}

wxWindow* CShowPicOpenDlg::CreatePreviewArea(wxWindow* parent)
{
    return new CPreviewArea(parent);
}

// Each kind of picture has a folder of its own: kind 3 is kept as lastPath3.
std::string CShowPicOpenDlg::KindValueName(int kind)
{
    char name[32];
    std::snprintf(name, sizeof name, "lastPath%d", kind);
    return name;
}

std::string CShowPicOpenDlg::RememberedFolder(int kind)
{
    CRegistry registry(HKEY_CURRENT_USER);
    std::string folder;
    // A key that cannot be opened, a missing value and a text of at most two bytes, such as a bare
    // "C:", all count as nothing remembered.
    if (!registry.Open(kRegistryKey) || !registry.Read(KindValueName(kind), folder) || folder.size() <= 2)
        folder.clear();
    registry.Close();
    // A folder that has gone, or that the user may not list and enter, gives the home folder and
    // not an empty answer, so DoModal then prefers home to its start folder.
    if (!folder.empty() && (!wxFileName::DirExists(wxString::FromUTF8(folder))
                            || access(folder.c_str(), R_OK | X_OK) != 0))
        folder = wxGetHomeDir().utf8_string();
    return folder;
}

int CShowPicOpenDlg::DoModal()
{
    std::string start = m_strStartFolder.empty() ? "(null)" : LowerCase(m_strStartFolder);
    // Starting inside the program's folder switches remembering off both ways, so neither is an
    // old folder used nor the new one stored. With "/opt/app" as program folder, a start at
    // "/opt/App/samples" matches, as case is ignored.
    bool remember = m_strProgramFolder.empty() || start.find(LowerCase(m_strProgramFolder)) == std::string::npos;
    std::string folder = m_strStartFolder;
    if (remember) {
        std::string remembered = RememberedFolder(m_nKind);
        if (!remembered.empty())
            folder = remembered;
    }
    if (!folder.empty())
        SetDirectory(wxString::FromUTF8(folder));
    int result = ShowModal();
    // A cancelled dialog leaves the stored folder as it was.
    if (result == wxID_OK && remember) {
        // The chosen file's folder, which a typed path may name apart from the one shown.
        std::string chosen = ChosenFolder();
        CRegistry registry(HKEY_CURRENT_USER);
        if (!chosen.empty() && registry.Open(kRegistryKey))
            registry.Write(KindValueName(m_nKind), chosen);
        registry.Close();
    }
    return result;
}

std::string CShowPicOpenDlg::ChosenFolder() const
{
    wxArrayString paths;
    // With multiple selection the paths have to be asked for as a list; the first one then decides
    // the folder.
    if (HasFlag(wxFD_MULTIPLE))
        GetPaths(paths);
    else
        paths.Add(GetPath());
    if (paths.empty() || paths[0].empty())
        return GetDirectory().utf8_string();
    return wxFileName(paths[0]).GetPath().utf8_string();
}

// What the dialog and its preview worker share. The worker reads the newest selection it finds
// and hands the result to the user-interface thread, which applies it only while the dialog
// exists and the file is still the one selected.
struct CShowPicOpenDlg::PreviewWork {
    std::mutex lock;
    CShowPicOpenDlg* dialog = nullptr;   // user-interface thread; null once the dialog went
    const PreviewProvider* provider = nullptr;
    std::string wanted;                  // the selected file (under lock)
    bool reading = false;                // a worker runs (under lock)
};

CShowPicOpenDlg::~CShowPicOpenDlg()
{
    // The worker and its queued results share ownership of the work, so it can outlive the dialog.
    // Clearing the pointer here, on the same thread that runs those results, makes them return
    // without touching the destroyed dialog.
    if (m_work)
        m_work->dialog = nullptr;
}

void CShowPicOpenDlg::OnFileNameChange(const std::string& path)
{
    if (!m_pProvider)
        return;
    if (path.empty()) {
        m_strLabel.clear();
        if (m_work) {
            std::lock_guard<std::mutex> lock(m_work->lock);
            // Makes the worker stop after its current file, and makes a result still on its way
            // fail the comparison with the wanted path.
            m_work->wanted.clear();
        }
        return;
    }
    if (!m_work) {
        m_work = std::make_shared<PreviewWork>();
        m_work->dialog = this;
        // Taken once, at the first selection. The detached worker may still use it after the
        // dialog has closed, so the provider must outlive any read in progress.
        m_work->provider = m_pProvider;
    }
    std::lock_guard<std::mutex> lock(m_work->lock);
    m_work->wanted = path;
    // The running worker finds the new path on its next pass, so a dialog has at most one worker
    // however fast the selection moves.
    if (m_work->reading)
        return;
    m_work->reading = true;
    std::thread([work = m_work] { ReadPreviews(work); }).detach();
}

void CShowPicOpenDlg::ReadPreviews(std::shared_ptr<PreviewWork> work)
{
    std::string done;
    for (;;) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(work->lock);
            // Checking for work and giving up the reading flag happen under one lock. Were they
            // apart, a selection made in between would see a worker still running and never be
            // read.
            if (work->wanted.empty() || work->wanted == done) {
                work->reading = false;
                return;
            }
            path = work->wanted;
        }
        auto preview = std::make_shared<PicturePreview>();
        // Runs without the lock, so a slow file does not hold up the next selection. If B and then
        // C are chosen while A is read, A's result is dropped and C is read next; B is never
        // opened.
        const PicturePreview::Outcome outcome = MakePicturePreview(path, *work->provider, *preview);
        done = path;
        if (wxTheApp)
            wxTheApp->CallAfter([work, path, outcome, preview] {
                if (!work->dialog)
                    return;
                {
                    std::lock_guard<std::mutex> lock(work->lock);
                    // Compared again on the user-interface thread, since the selection may have
                    // moved on while the result waited in the queue.
                    if (work->wanted != path)
                        return;
                }
                work->dialog->ApplyPreview(path, outcome, *preview);
            });
    }
}

// A file that cannot be shown clears the preview and its label, so the label never describes
// another file than the one selected.
void CShowPicOpenDlg::ApplyPreview(const std::string& path, PicturePreview::Outcome outcome, PicturePreview& preview)
{
    switch (outcome) {
    case PicturePreview::UNCHANGED:
        // Returns before the callback, so picture, label and box all stay as they are.
        return;
    case PicturePreview::CLEARED:
        m_preview = wxBitmap();
        m_strLabel.clear();
        m_strPreviewed.clear();
        break;
    case PicturePreview::MADE:
        // The bitmap is made here and not in the worker, because toolkit bitmaps belong to the
        // user-interface thread.
        m_preview = wxBitmap(ToWxImage(*preview.thumbnail));
        m_strLabel = preview.label;
        m_strPreviewed = path;
        break;
    }
    if (m_onPreviewChanged)
        m_onPreviewChanged();
}

// The document's shell services over the framework's main window, document template and dialogs.
#include "CDocShellWx.h"

#include "CChildFrame.h"
#include "CColorAdjustDlg.h"
#include "CDockPageBar.h"
#include "CGifFrameDlg.h"
#include "CLevelsDlg.h"
#include "CLoginStatsDlg.h"
#include "CMainFrame.h"
#include "CMbLoadImageDlg.h"
#include "CResizeDlg.h"
#include "CRotateDlg.h"
#include "CSecondHandMenuDlgBar.h"
#include "CTesvanView.h"
#include "CTextInputDlg.h"
#include "CThreadRunDlg.h"
#include "CTopHandMenuDlgBar.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"
#include "CTxtzDlg.h"
#include "ClipboardImage.h"
#include "FatalMessage.h"
#include "FileDialogs.h"
#include "ImageCommands.h"
#include "ModalDialogs.h"
#include "PictureReaders.h"
#include "PxImage.h"
#include "ShellIds.h"
#include "WorkAreaFit.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace {

// The document's frame, else the main window.
wxWindow* DialogParentOf(CPictureDoc& doc)
{
    if (auto* ours = dynamic_cast<CTesvanDoc*>(&doc))
        return ours->DialogParent();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// A key: its code as the menus' shortcuts give it, and wxACCEL_ flags.
struct GivenKey {
    int code;
    int flags;
};

// The main menu's command whose shortcut the key is, else 0.
int MenuCommandOfKey(wxFrame* frame, const GivenKey& key)
{
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar)
        return 0;
    std::function<int(wxMenu*)> search = [&](wxMenu* menu) -> int {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                if (int id = search(item->GetSubMenu()))
                    return id;
                continue;
            }
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (accel && accel->GetKeyCode() == key.code && accel->GetFlags() == key.flags)
                return item->GetId();
        }
        return 0;
    };
    for (size_t i = 0; i < bar->GetMenuCount(); i++)
        if (int id = search(bar->GetMenu(i)))
            return id;
    return 0;
}

// What a person asks of the main window while a modal wait shows: the toolkit hands the keys
// and clicks (on the main window and its modeless dialogs) to the waiting window and drops the close button of the disabled main window. All
// are noted here and done once the wait ended, in their order: the menu commands of the keys and
// the buttons clicked (an effect's button on the adjustment page, say), then the close.
class AskedDuringWait {
public:
    AskedDuringWait(wxWindow* frame, wxWindow* waiting) : m_frame(frame), m_waiting(waiting), m_outer(s_current)
    {
        if (frame)
            Connect(frame->m_widget, "event", G_CALLBACK(OnEvent));
        if (waiting)
            Connect(waiting->m_widget, "event", G_CALLBACK(OnEvent));
        // The close box's request never reaches a window outside the modal one's grab: it is
        // seen on its way in, before the toolkit drops it.
        s_current = this;
        gdk_event_handler_set(&SeeEvent, this, nullptr);
    }
    ~AskedDuringWait()
    {
        for (auto& [widget, handler] : m_handlers)
            g_signal_handler_disconnect(widget, handler);
        s_current = m_outer;
        if (m_outer)
            gdk_event_handler_set(&SeeEvent, m_outer, nullptr);
        else
            gdk_event_handler_set(&PassOn, nullptr, nullptr);
    }
    AskedDuringWait(const AskedDuringWait&) = delete;
    AskedDuringWait& operator=(const AskedDuringWait&) = delete;

    void Act()
    {
        auto* frame = dynamic_cast<wxFrame*>(m_frame);
        if (!frame)
            return;
        // A key pressed or a button clicked twice acts once, as with the window free: the
        // second would have gone to the dialog the first one opened. The buttons are found now,
        // where the person saw them, before anything done in turn moves them.
        std::vector<Step> steps;
        for (const Asked& asked : m_asked) {
            Step step;
            if (asked.clicked)
                step.button = ButtonAt(frame, asked.at);
            else
                step.command = MenuCommandOfKey(frame, asked.key);
            if ((step.button || step.command) && (steps.empty() || !steps.back().Same(step)))
                steps.push_back(step);
        }
        const bool close = m_bClose;
        frame->CallAfter([frame, steps, close] { RunInTurn(frame, steps, close); });
    }

private:
    // A key or a click, in the order given.
    struct Asked {
        bool clicked;
        GivenKey key;
        wxPoint at;   // on the screen
    };
    // What a noted key or click does: a menu command, or a button's click.
    struct Step {
        int command = 0;
        wxWeakRef<wxAnyButton> button;
        bool Same(const Step& other) const
        {
            return command == other.command && button.get() == other.button.get();
        }
    };

    // The enabled button under a screen point of the main window or of a modeless dialog it
    // owns (an effect's), if any.
    static wxAnyButton* ButtonAt(wxFrame* frame, const wxPoint& at)
    {
        auto* button = dynamic_cast<wxAnyButton*>(wxFindWindowAtPoint(at));
        if (!button || !button->IsEnabled() || !button->IsShownOnScreen())
            return nullptr;
        wxWindow* window = wxGetTopLevelParent(button);
        return window == frame || (window && window->GetParent() == frame) ? button : nullptr;
    }

    // Each step runs once the dialog the one before opened has been answered, never inside it.
    static void RunInTurn(wxFrame* frame, std::vector<Step> steps, bool close)
    {
        if (steps.empty()) {
            if (close)
                ModalDialogs::WhenNoneOpen(frame, [frame] { frame->Close(); });
            return;
        }
        const Step step = steps.front();
        steps.erase(steps.begin());
        ModalDialogs::WhenNoneOpen(frame, [frame, step, steps, close] {
            if (step.command) {
                wxCommandEvent command(wxEVT_MENU, step.command);
                frame->GetEventHandler()->ProcessEvent(command);
            } else if (wxAnyButton* button = step.button.get(); button && button->IsEnabled()) {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            }
            frame->CallAfter([frame, steps, close] { RunInTurn(frame, steps, close); });
        });
    }

    void Connect(GtkWidget* widget, const char* signal, GCallback callback)
    {
        if (widget)
            m_handlers.emplace_back(widget, g_signal_connect(widget, signal, callback, this));
    }
    // The toolkit's own handling, as installed before any wait.
    static void PassOn(GdkEvent* event, gpointer) { gtk_main_do_event(event); }
    static void SeeEvent(GdkEvent* event, gpointer self)
    {
        auto* asked = static_cast<AskedDuringWait*>(self);
        if (event->type == GDK_DELETE && asked->m_frame &&
            event->any.window == gtk_widget_get_window(asked->m_frame->m_widget))
            asked->m_bClose = true;
        gtk_main_do_event(event);
    }
    // Connected to "event", which comes before the toolkit's own key and button handlers.
    static gboolean OnEvent(GtkWidget*, GdkEvent* any, gpointer self)
    {
        auto* asked = static_cast<AskedDuringWait*>(self);
        if (any->type == GDK_KEY_PRESS)
            asked->NoteKey(any->key);
        else if (any->type == GDK_BUTTON_PRESS && any->button.button == 1)
            asked->NoteClick(any->button);
        return FALSE;
    }
    void NoteKey(const GdkEventKey& event)
    {
        const guint upper = gdk_keyval_to_upper(event.keyval);
        if (upper >= 0xffe1 && upper <= 0xffee)   // a modifier alone
            return;
        int flags = 0;
        if (event.state & GDK_CONTROL_MASK)
            flags |= wxACCEL_CTRL;
        if (event.state & GDK_MOD1_MASK)
            flags |= wxACCEL_ALT;
        if (event.state & GDK_SHIFT_MASK)
            flags |= wxACCEL_SHIFT;
        m_asked.push_back({false, {int(upper < 0x100 ? upper : 0), flags}, {}});
    }
    // A click on the waiting window itself is its own; only those on the main window are noted.
    void NoteClick(const GdkEventButton& event)
    {
        GdkWindow* waiting = m_waiting ? gtk_widget_get_window(m_waiting->m_widget) : nullptr;
        if (!event.window || (waiting && gdk_window_get_toplevel(event.window) == waiting))
            return;
        m_asked.push_back({true, {}, wxPoint(int(event.x_root), int(event.y_root))});
    }

    wxWindow* m_frame;
    wxWindow* m_waiting;
    AskedDuringWait* m_outer;   // a wait this one runs inside
    static AskedDuringWait* s_current;
    std::vector<std::pair<GtkWidget*, gulong>> m_handlers;
    std::vector<Asked> m_asked;
    bool m_bClose = false;
};

AskedDuringWait* AskedDuringWait::s_current = nullptr;

}  // namespace

CDocShellWx::CDocShellWx(wxDocManager* manager, std::unique_ptr<CEditorHandoff> handoff)
    : m_pManager(manager), m_pHandoff(std::move(handoff))
{
    CChildFrame::InstallForViews();
}

CDocShellWx::~CDocShellWx()
{
    RevokeWorkerPoster();
}

bool CDocShellWx::GetMDIClientRect(RECT& out)
{
    auto* frame = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!frame || !frame->GetClientWindow())
        return false;
    wxRect r = frame->GetClientWindow()->GetScreenRect();
    out = RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
    return true;
}

bool CDocShellWx::GetViewArea(RECT& out)
{
    RECT client{};
    auto* frame = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!frame || !GetMDIClientRect(client))
        return false;
    wxRect r(client.left, client.top, client.right - client.left, client.bottom - client.top);
    // A picture is fitted to its view, which lies under the tab strip: the page area, measured
    // on a page the toolkit has laid out (a page just made has no size yet; the strip's
    // height measured before stands for it then).
    static int s_nTabStrip = 0;
    if (wxMDIChildFrame* child = frame->GetActiveChild()) {
        const wxSize size = child->GetClientSize();
        const wxPoint at = child->ClientToScreen(wxPoint(0, 0));
        if (r.Contains(at) && size.x > r.width / 2 && size.y > r.height / 2)
            s_nTabStrip = std::max(0, r.height - size.y);
    }
    const int strip = std::min(s_nTabStrip, r.height / 2);
    r.y += strip;
    r.height -= strip;
    out = RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
    return true;
}

SIZE CDocShellWx::GetScreenSize()
{
    wxSize size = wxGetDisplaySize();
    return SIZE{size.GetWidth(), size.GetHeight()};
}

void CDocShellWx::SetStatusText(int pane, const std::string& text)
{
    auto* frame = dynamic_cast<wxFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar && pane < bar->GetFieldsCount())
        bar->SetStatusText(wxString::FromUTF8(text), pane);
}

namespace {

CMainFrame* MainFrame()
{
    return dynamic_cast<CMainFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

} // namespace

void CDocShellWx::SetStatusProgress(int percent)
{
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pStatusProgress) {
        frame->m_pStatusProgress->SetSize(frame->ProgressBarRect());
        frame->m_pStatusProgress->SetValue(std::clamp(percent, 0, 100));
    }
}

void CDocShellWx::SetZoomSlider(int min, int max, int pos)
{
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pToolBar)
        frame->m_pToolBar->SetZoomSlider(min, max, pos);
}

bool CDocShellWx::IsDesignTabChecked()
{
    CMainFrame* frame = MainFrame();
    return !frame || !frame->m_pTopBar || frame->m_pTopBar->IsTabChecked(IDC_TAB_DESIGN);
}

void CDocShellWx::CheckDesignTab()
{
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pTopBar && !frame->IsBrowserStaying())
        frame->m_pTopBar->CheckDesignTab();
}

void CDocShellWx::ShowWebResources(int kind, const std::string& url)
{
    if (CMainFrame* frame = MainFrame())
        frame->ShowWebResources(kind, url);
}

void CDocShellWx::HideTextPanel()
{
    if (g_pTextInputDlg && g_pTextInputDlg->IsShown())
        g_pTextInputDlg->Hide();
}

void CDocShellWx::StopTextToolBlink()
{
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pToolBar)
        frame->m_pToolBar->StopTextToolBlink();
}

// One please-wait window at a time, over the main window; it closes when the job ends.
void CDocShellWx::OpenWaitWindow(std::function<bool()> isJobRunning)
{
    if (g_pThreadRunDlg)
        return;
    CThreadRunDlg::Open(MainFrame(), std::move(isJobRunning));
}

void CDocShellWx::ReportJobFailure(const std::string& text)
{
    MessageBox(text);
}

int CDocShellWx::GetResourcePage()
{
    CMainFrame* frame = MainFrame();
    return frame && frame->m_pResourcePane ? frame->m_pResourcePane->GetActivePage() : -1;
}

const PxImage* CDocShellWx::GetDefaultPhotoFrame()
{
    CMainFrame* frame = MainFrame();
    return frame ? frame->m_pDefaultFrame : nullptr;
}

void CDocShellWx::ShowResourcePage(int page)
{
    if (CMainFrame* frame = MainFrame())
        frame->ShowResourcePage(page);
}

void CDocShellWx::CloseMainWindow()
{
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        top->Close();
}

CPictureDoc* CDocShellWx::OpenNewDocument()
{
    if (!m_pManager)
        return nullptr;
    wxDocument* doc = m_pManager->CreateDocument(wxString(), wxDOC_NEW);
    return dynamic_cast<CTesvanDoc*>(doc);
}

std::vector<CPictureDoc*> CDocShellWx::OpenDocuments()
{
    std::vector<CPictureDoc*> docs;
    if (m_pManager)
        for (wxDocument* doc : m_pManager->GetDocumentsVector())
            if (auto* ours = dynamic_cast<CTesvanDoc*>(doc))
                docs.push_back(ours);
    return docs;
}

void CDocShellWx::RunSoon(std::function<void()> step)
{
    if (wxTheApp)
        wxTheApp->CallAfter(std::move(step));
    else
        step();
}

void CDocShellWx::RunInBackground(std::function<void()> work)
{
    std::thread(std::move(work)).detach();
}

void CDocShellWx::ReadInBackground(std::function<void()> work)
{
    PictureReaders::Queue(std::move(work));
}

void CDocShellWx::WaitForWork(WorkKind kind, std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> ended = finished->get_future();
    WorkerThreads::Start([work = std::move(work), done, finished] {
        // What the work throws (memory running out) reaches the caller as if it ran there.
        try {
            work();
            finished->set_value();
        } catch (...) {
            finished->set_exception(std::current_exception());
        }
        done->store(true);
    });
    // A small picture is made before a window could be seen: none flashes up for it.
    if (ended.wait_for(std::chrono::milliseconds(150)) != std::future_status::ready) {
        CLoginStatsDlg progress(MainFrame(), done, nullptr);
        progress.SetLabel(kind == WorkKind::Printing  ? 4
                          : kind == WorkKind::Effect || kind == WorkKind::Inserting ? 5
                          : kind == WorkKind::Copying ? 6
                                                      : 3);
        progress.CentreOnParent();
        AskedDuringWait asked(MainFrame(), &progress);
        progress.WaitModal();
        asked.Act();
    }
    ended.get();
}

void CDocShellWx::PostFromWorker(std::function<void()> step)
{
    PostWorkerResult(std::move(step));
}

void CDocShellWx::MessageBox(const std::string& text)
{
    ShowProgramMessage(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(text));
}

bool CDocShellWx::AskYesNo(const std::string& text)
{
    return wxMessageBox(wxString::FromUTF8(text), wxString("Tesvan"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                        wxTheApp ? wxTheApp->GetTopWindow() : nullptr) == wxYES;
}

bool CDocShellWx::PromptForLayeredFile(const std::string& title, const std::string& filter,
                                       const std::string& defaultExt, const std::string& folder,
                                       std::string& path)
{
    wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(title),
                        wxString::FromUTF8(folder), wxString::FromUTF8(path),
                        ToDialogFilter(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    PrepareToShowAgain(dialog);
    // A picture's name is refused and the dialog comes back with it, to be mended or cancelled.
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        const std::string typed = dialog.GetPath().utf8_string();
        std::string chosen = CTesvanAppBase::LayeredFileName(typed, defaultExt);
        if (!chosen.empty() && !MayReplaceChosenFile(dialog.GetParent(), title, typed, chosen)) {
            ShowAgainWith(dialog, typed);
            continue;
        }
        if (!chosen.empty()) {
            path = chosen;
            return true;
        }
        MessageBox(wxString::Format(wxString::FromUTF8(TEXT_LAYERED_NOT_PICTURE), wxString::FromUTF8(defaultExt))
                       .utf8_string());
        ShowAgainWith(dialog, typed);
    }
}

namespace {

// The bytes of a picture made ready for the system clipboard.
class CSystemClipboardCopy : public CDocShell::CClipboardCopy {
public:
    explicit CSystemClipboardCopy(ClipboardPicture picture) : m_picture(std::move(picture)) {}
    ClipboardPicture m_picture;
};

}  // namespace

std::unique_ptr<CDocShell::CClipboardCopy> CDocShellWx::MakeClipboardCopy(const PxImage& image)
{
    std::vector<BYTE> dib = image.CopyToHandle();
    if (dib.empty())
        return nullptr;
    // The DIB has no room for transparency: a picture with an alpha plane, a palette's own
    // transparency or a transparent colour also goes out as a PNG of its own, which keeps it.
    std::vector<uint8_t> png;
    const bool paletteAlpha = image.IsIndexed() && image.GetInfo().bAlphaPaletteEnabled;
    if (image.AlphaIsValid() || paletteAlpha || image.IsTransparent()) {
        PxImage copy(image);
        PxMemFile file;
        file.Open();
        if (copy.Encode(&file, PXIMAGE_FORMAT_PNG)) {
            const BYTE* bytes = file.GetBuffer(false);
            png.assign(bytes, bytes + file.Size());
        }
    }
    ClipboardPicture picture = MakeClipboardPicture(dib, std::move(png));
    if (picture.bmp.empty())
        return nullptr;
    return std::make_unique<CSystemClipboardCopy>(std::move(picture));
}

bool CDocShellWx::SetClipboardCopy(std::unique_ptr<CClipboardCopy> copy)
{
    auto* made = dynamic_cast<CSystemClipboardCopy*>(copy.get());
    std::unique_ptr<ClipboardImage> clipboard = made ? CreateSystemClipboardImage() : nullptr;
    return clipboard && clipboard->SetPicture(std::move(made->m_picture));
}

void CDocShellWx::BeginWaitCursor()
{
    wxBeginBusyCursor();
}

void CDocShellWx::EndWaitCursor()
{
    wxEndBusyCursor();
}

bool CDocShellWx::RunRotateDialog(CPictureDoc& doc, RotateDlgValues& values)
{
    CRotateDlg dialog(DialogParentOf(doc));
    dialog.m_fAngle = values.fAngle;
    dialog.m_nMethod = values.nMethod;
    if (dialog.ShowModal() != wxID_OK)
        return false;
    values.fAngle = dialog.m_fAngle;
    values.nMethod = dialog.m_nMethod;
    values.nOverflow = dialog.m_nOverflow;
    values.bKeepSize = dialog.m_bKeepSize;
    return true;
}

bool CDocShellWx::RunResizeDialog(CPictureDoc& doc, ResizeDlgValues& values)
{
    CResizeDlg dialog(DialogParentOf(doc));
    dialog.m_nDibSize = values.nDibSize;
    dialog.m_nBpp = values.nBpp;
    dialog.m_nSrcWidth = values.nSrcWidth;
    dialog.m_nSrcHeight = values.nSrcHeight;
    dialog.m_fFactor = values.fFactor;
    dialog.m_nWidth = values.nWidth;
    dialog.m_nHeight = values.nHeight;
    dialog.m_fRatio = values.fRatio;
    if (dialog.ShowModal() != wxID_OK)
        return false;
    values.nMode = dialog.m_nMode;
    values.nMethod = dialog.m_nMethod;
    values.fFactor = dialog.m_fFactor;
    values.nWidth = dialog.m_nWidth;
    values.nHeight = dialog.m_nHeight;
    return true;
}

bool CDocShellWx::RunColorAdjustDialog(CPictureDoc& doc, PxImage* target, PxImage* backup)
{
    CColorAdjustDlg dialog(DialogParentOf(doc));
    dialog.m_pDoc = &doc;
    dialog.m_pTarget = target;
    dialog.m_pBackup = backup;
    dialog.m_nHue = 0;
    dialog.m_nSaturation = 0;
    dialog.m_nLightness = 50;
    dialog.m_nRed = 50;
    dialog.m_nGreen = -50;
    dialog.m_nBlue = -50;
    return dialog.ShowModal() == wxID_OK;
}

bool CDocShellWx::RunLevelsDialog(CPictureDoc& doc, float gamma)
{
    CLevelsDlg dialog(DialogParentOf(doc));
    dialog.m_pDoc = &doc;
    dialog.m_fGamma = gamma;
    return dialog.ShowModal() == wxID_OK;
}

bool CDocShellWx::ChooseFiles(const std::string& filter, std::vector<std::string>& files)
{
    wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8("打开"), wxString(),
                        wxString(), ToDialogFilter(filter),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    WorkAreaFit::FitWhenShown(&dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxArrayString paths;
    dialog.GetPaths(paths);
    files.clear();
    for (const wxString& path : paths)
        files.push_back(path.utf8_string());
    return !files.empty();
}

void CDocShellWx::ShowTextPanel(CPictureDoc& doc)
{
    auto* ours = dynamic_cast<CTesvanDoc*>(&doc);
    auto* view = ours ? dynamic_cast<CTesvanView*>(ours->GetFirstView()) : nullptr;
    if (g_pTextInputDlg && view)
        g_pTextInputDlg->ShowForView(view);
}

// The double click beside every layer while the adjustment page shows: the panel's "应用".
void CDocShellWx::ApplyAdjustPanel()
{
    auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
    if (frame && frame->m_pAdjustPanel)
        frame->m_pAdjustPanel->EndAdjustDocument(true);
}

void CDocShellWx::OnMakeGif()
{
    // Opening the frames of an animation ends on a worker; the maker is made on the window thread.
    if (!wxIsMainThread()) {
        wxTheApp->CallAfter([this] { OnMakeGif(); });
        return;
    }
    if (CMainFrame* frame = MainFrame())
        OpenGifMaker(frame);
}

// The photo panel's count follows the documents opened while it shows. A file opened on a
// worker asks too: the panel is looked at, and recounts, on the window thread.
bool CDocShellWx::IsPhotoPanelVisible()
{
    CMainFrame* frame = MainFrame();
    if (!frame || !frame->m_pPhotoPanel)
        return false;
    return !wxIsMainThread() || frame->m_pPhotoPanel->IsShownOnScreen();
}

void CDocShellWx::UpdatePhotoCount()
{
    if (!wxIsMainThread()) {
        wxTheApp->CallAfter([this] { UpdatePhotoCount(); });
        return;
    }
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pPhotoPanel && frame->m_pPhotoPanel->IsShownOnScreen())
        frame->m_pPhotoPanel->UpdatePhotoCount();
}

bool CDocShellWx::IsGifPanelOpen()
{
    return g_pGifFrameDlg != nullptr;
}

void CDocShellWx::UpdateGifFrameDelays(int from)
{
    // A file opened on a worker reports here too; the strip is repainted on the window thread.
    if (!wxIsMainThread()) {
        wxTheApp->CallAfter([this, from] { UpdateGifFrameDelays(from); });
        return;
    }
    if (g_pGifFrameDlg)
        g_pGifFrameDlg->UpdateFrameDelays(from);
}

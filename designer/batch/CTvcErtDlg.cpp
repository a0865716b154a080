// The batch conversion window.
#include "CTvcErtDlg.h"

#include "FileDialogs.h"
#include "CommandIds.h"
#include "Utf8Text.h"
#include "WorkerThreads.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

namespace {

// An empty folder becomes "/", the root, which is why OnStart refuses empty folders before it
// calls this.
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

// Held by the window and its worker through shared_ptr, so it outlives whichever goes first.
// `lock` guards the queue and the worker's decision to leave; `statusLock` guards only the status
// pair, so showing a file name never waits for the queue.
struct CTvcErtDlg::WalkQueue {
    std::shared_ptr<CWorkerLink> link = std::make_shared<CWorkerLink>();
    std::mutex lock;
    std::deque<TvcErtSettings> queued;
    std::atomic<bool> walking{false};   // the worker has walks to do (set under lock)
    std::atomic<bool> cancelled{false}; // 取消 or the window's end: the walk stops at its next file
    std::mutex statusLock;
    std::string status;         // the newest file's status text, not yet shown
    bool statusPosted = false;  // a post that shows it is on its way
};

namespace {

// The walk that holds the program's one turn, so a window whose walk waits can say for what.
std::mutex g_runningLock;
// Weak, so it keeps no closed window's queue alive; it is empty while no walk is registered. Read
// and written under g_runningLock.
std::weak_ptr<const std::atomic<bool>> g_runningCancelled;

}  // namespace

// A walk under way stops after its current file, on its own.
CTvcErtDlg::~CTvcErtDlg()
{
    // Null when nothing was ever started. The flag ends the walk, and cutting the link keeps later
    // posts from reaching the destroyed window; the worker goes on with its own reference to the
    // queue.
    if (m_walks) {
        m_walks->cancelled = true;
        m_walks->link->Cut();
    }
}

bool CTvcErtDlg::IsWalking() const
{
    // Stays true between queued walks and after a cancel, until RunWalks leaves its loop.
    return m_walks && m_walks->walking;
}

bool CTvcErtDlg::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, IDD, U(kCaption), wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER))
        return false;
    SetBackgroundColour(wxColour(231, 231, 231));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* folders = new wxFlexGridSizer(3, 6, 6);
    folders->AddGrowableCol(1);
    // `control` is a reference to the member pointer, so each call fills in its own member. The
    // button's handler outlives this function and therefore captures `edit` by value.
    auto folderRow = [&](const char* label, int edit, int browse, wxTextCtrl*& control) {
        folders->Add(new wxStaticText(this, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
        control = new wxTextCtrl(this, edit, "", wxDefaultPosition, wxSize(320, -1));
        folders->Add(control, 1, wxEXPAND);
        auto* button = new wxButton(this, browse, U("浏览……"));
        folders->Add(button);
        button->Bind(wxEVT_BUTTON, [this, edit](wxCommandEvent&) { OnBrowse(edit); });
    };
    folderRow("图像目录:", IDC_IMAGE_FOLDER, IDC_BROWSE_IMAGES, m_pImageFolder);
    folderRow("输出目录:", IDC_OUTPUT_FOLDER, IDC_BROWSE_OUTPUT, m_pOutputFolder);
    top->Add(folders, 0, wxEXPAND | wxALL, 10);

    auto* thumbs = new wxBoxSizer(wxHORIZONTAL);
    m_pMakeThumbnails = new wxCheckBox(this, IDC_MAKE_THUMBNAILS, U("生成缩略图"));
    thumbs->Add(m_pMakeThumbnails, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    // Bound to no variable: the sizes stay in the controls and OnStart reads them from there.
    wxIntegerValidator<int> sizeValidator(nullptr);
    sizeValidator.SetRange(1, 10000);
    thumbs->Add(new wxStaticText(this, wxID_ANY, U("宽:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pWidth = new wxTextCtrl(this, IDC_WIDTH, "80", wxDefaultPosition, wxSize(60, -1), 0, sizeValidator);
    thumbs->Add(m_pWidth, 0, wxRIGHT, 8);
    thumbs->Add(new wxStaticText(this, wxID_ANY, U("高:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pHeight = new wxTextCtrl(this, IDC_HEIGHT, "80", wxDefaultPosition, wxSize(60, -1), 0, sizeValidator);
    thumbs->Add(m_pHeight, 0, wxRIGHT, 12);
    m_pKeepFormat = new wxCheckBox(this, IDC_KEEP_FORMAT, U("不改变格式"));
    thumbs->Add(m_pKeepFormat, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(thumbs, 0, wxLEFT | wxRIGHT, 10);
    m_pMakeTvc = new wxCheckBox(this, IDC_MAKE_TVC, U("转换为TVC格式"));
    top->Add(m_pMakeTvc, 0, wxALL, 10);

    // Without auto-resize the label keeps its width as paths of different lengths pass through it;
    // a long path is shortened in the middle, so its start and its file name stay readable.
    m_pStatus = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxSize(460, -1),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    top->Add(m_pStatus, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // Files that could not be converted, one line each with the reason.
    m_pFailures = new wxTextCtrl(this, IDC_FAILURES, "", wxDefaultPosition, wxSize(460, 80),
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    top->Add(m_pFailures, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* start = new wxButton(this, wxID_OK, U("开始"));
    auto* cancel = new wxButton(this, wxID_CANCEL, U("取消"));
    buttons->Add(start, 0, wxRIGHT, 8);
    buttons->Add(cancel);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    // A close that can be vetoed is turned into OnCancel, which hides the window and keeps it
    // alive; one that cannot is left to the default handling.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
            OnCancel();
        } else {
            event.Skip();
        }
    });
    // Takes Escape from the dialog's own button lookup, so that the key hook below is the one
    // place that handles it.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            event.Skip();
    });
    CentreOnParent();
    return true;
}

void CTvcErtDlg::OnBrowse(int edit)
{
    wxTextCtrl* control = edit == IDC_IMAGE_FOLDER ? m_pImageFolder : m_pOutputFolder;
    std::string folder = control->GetValue().utf8_string();
    if (!BrowseForFolder(folder, kBrowseTitle))
        return;
    control->SetValue(wxString::FromUTF8(WithSlash(folder)));
}

bool CTvcErtDlg::OnStart()
{
    // The start button's handler does not skip its event, so wxDialog's own OK handling, which
    // would validate and transfer, does not run; both are called here instead.
    if (!Validate() || !TransferDataFromWindow())
        return false;
    TvcErtSettings s;
    s.imageFolder = m_pImageFolder->GetValue().utf8_string();
    s.outputFolder = m_pOutputFolder->GetValue().utf8_string();
    s.makeThumbnails = m_pMakeThumbnails->GetValue();
    // The 80 stands when a field holds no readable number, for example when it is empty.
    long w = 80, h = 80;
    m_pWidth->GetValue().ToLong(&w);
    m_pHeight->GetValue().ToLong(&h);
    s.width = int(w);
    s.height = int(h);
    s.keepFormat = m_pKeepFormat->GetValue();
    s.makeLayered = m_pMakeTvc->GetValue();
    // An empty folder text would walk or fill the root of the file system.
    std::error_code ec;
    // With `ec`, is_directory answers false on an error instead of throwing, so an unreachable
    // path is refused like a missing one.
    if (s.imageFolder.empty() || !std::filesystem::is_directory(s.imageFolder, ec)) {
        ShowStatus("图像目录不存在");
        return false;
    }
    if (s.outputFolder.empty() || !std::filesystem::is_directory(s.outputFolder, ec)) {
        ShowStatus("输出目录不存在");
        return false;
    }
    s.imageFolder = WithSlash(s.imageFolder);
    s.outputFolder = WithSlash(s.outputFolder);
    m_settings = s;
    if (!m_walks)
        m_walks = std::make_shared<WalkQueue>();
    {
        // A walk under way is never waited for here: the new one follows it.
        std::lock_guard<std::mutex> lock(m_walks->lock);
        // Tested under the same lock in which RunWalks decides to leave: either the worker is
        // still in its loop and the batch is queued, or it has left and a new one starts. Two
        // workers never share one queue.
        if (m_walks->walking) {
            m_walks->queued.push_back(s);
            ShowStatus(kQueuedText);
            return true;
        }
        m_walks->walking = true;
        // Clears an earlier cancel, which would otherwise make the new worker skip its walk.
        m_walks->cancelled = false;
    }
    m_pFailures->Clear();
    // The worker gets its own reference to the queue and a copy of the settings, so later edits in
    // the window do not touch a running batch. `this` is used only inside posts made through the
    // link.
    WorkerThreads::Start([this, walks = m_walks, s] { RunWalks(this, walks, s); });
    return true;
}

void CTvcErtDlg::OnCancel()
{
    // Does not wait for the worker: it only drops the queue and raises the flag. The window is
    // hidden, not destroyed, so posts that arrive afterwards still find their controls.
    if (m_walks) {
        std::lock_guard<std::mutex> lock(m_walks->lock);
        m_walks->queued.clear();
        if (m_walks->walking) {
            m_walks->cancelled = true;
            ShowStatus(kCancelledText);
        }
    }
    Hide();
}

void CTvcErtDlg::RunWalks(CTvcErtDlg* dialog, std::shared_ptr<WalkQueue> walks, TvcErtSettings settings)
{
    // The walk runs without the lock, so OnStart and OnCancel on the user-interface thread are not
    // held up by it. With A started and B and C queued meanwhile, the loop walks A, B, C in that
    // order and then leaves.
    for (;;) {
        Walk(dialog, walks, settings);
        std::lock_guard<std::mutex> lock(walks->lock);
        // The test, the emptying of the queue and the change of `walking` share one locked step,
        // so OnStart cannot add a batch between the decision to leave and the leaving.
        if (walks->queued.empty() || walks->cancelled || walks->link->StopAsked()) {
            walks->queued.clear();
            walks->walking = false;
            return;
        }
        settings = walks->queued.front();
        walks->queued.pop_front();
    }
}

// The file under way, shown by the window: while the window has not yet shown the last one, a
// newer one only replaces it, so a fast walk hands the window one update at a time, not a queue.
void CTvcErtDlg::PostStatus(CTvcErtDlg* dialog, const std::shared_ptr<WalkQueue>& walks, std::string text)
{
    {
        // If files a, b and c arrive before the window gets its turn, a makes the post, b and c
        // only replace the text, and the window shows c.
        std::lock_guard<std::mutex> lock(walks->statusLock);
        walks->status = std::move(text);
        if (walks->statusPosted)
            return;
        walks->statusPosted = true;
    }
    walks->link->Post([dialog, walks] {
        std::string shown;
        {
            // Text and flag are taken together: a text stored after this finds the flag down and
            // makes a new post, so it is not left unshown.
            std::lock_guard<std::mutex> lock(walks->statusLock);
            shown.swap(walks->status);
            walks->statusPosted = false;
        }
        dialog->ShowStatus(shown);
    });
}

// One walk of the whole program at a time; every window change goes through the
// user-interface thread, and only while the window lives (its link is cut as it goes).
void CTvcErtDlg::Walk(CTvcErtDlg* dialog, const std::shared_ptr<WalkQueue>& walks, TvcErtSettings settings)
{
    const std::shared_ptr<CWorkerLink>& link = walks->link;
    std::vector<TvcErtFailure> failures;
    {
        // Tried first without blocking, so that the waiting text appears only when there really is
        // a wait; the blocking lock follows. The turn is then held until the walk has ended.
        std::unique_lock<std::mutex> turn(TvcErtLock(), std::try_to_lock);
        if (!turn.owns_lock()) {
            // Another window's walk runs, or one cancelled there still writes its last files.
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(g_runningLock);
                // Fails when the other walk has the turn but has not registered yet, or has just
                // unregistered; the plain waiting text is then used.
                if (auto running = g_runningCancelled.lock())
                    stopping = running->load();
            }
            link->Post([dialog, stopping] { dialog->ShowStatus(stopping ? kWaitingStoppingText : kWaitingText); });
            turn.lock();
        }
        {
            std::lock_guard<std::mutex> lock(g_runningLock);
            // Shares ownership of the whole queue while pointing at its flag, so a successful
            // lock() on the weak pointer keeps the flag valid while it is read.
            g_runningCancelled = std::shared_ptr<const std::atomic<bool>>(walks, &walks->cancelled);
        }
        // The cancel may have come while waiting for the turn; the walk is then skipped and the
        // failure list stays empty.
        if (!walks->cancelled)
            failures = RunTvcErtWalk(
                settings, [&](const std::string& path) { PostStatus(dialog, walks, TvcErtStatusText(path)); },
                &walks->cancelled);
        // Unregisters while the turn is still held, so it cannot wipe out the registration of the
        // next walk.
        std::lock_guard<std::mutex> lock(g_runningLock);
        g_runningCancelled.reset();
    }
    const bool cancelled = walks->cancelled;
    // Captured by value, since the post may run after this function has returned.
    link->Post([dialog, failures, cancelled] {
        dialog->ShowStatus(cancelled ? kCancelledText : kDoneText);
        dialog->ShowFailures(failures);
    });
}

void CTvcErtDlg::ShowStatus(const std::string& text)
{
    m_pStatus->SetLabel(wxString::FromUTF8(text));
}

void CTvcErtDlg::ShowFailures(const std::vector<TvcErtFailure>& failures)
{
    // Replaces the whole text, so the box shows the failures of the walk that finished last, and
    // an empty list clears it.
    wxString text;
    for (const TvcErtFailure& f : failures)
        text << wxString::FromUTF8(f.path) << ": " << wxString::FromUTF8(f.reason) << "\n";
    m_pFailures->SetValue(text);
}

void BindBatchConversionCommand(wxWindow* mainFrame)
{
    mainFrame->Bind(wxEVT_MENU,
                    [mainFrame](wxCommandEvent&) {
                        // On the heap because Show returns at once and the window must live on. As
                        // a child of the main frame it is deleted with it at the latest. Windows
                        // opened side by side take turns through TvcErtLock.
                        auto* dialog = new CTvcErtDlg;
                        if (!dialog->Create(mainFrame)) {
                            dialog->Destroy();
                            return;
                        }
                        dialog->Show();
                    },
                    CommandId(CTvcErtDlg::kBatchThumbnailsCommand));
}

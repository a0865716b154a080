// The shell's windows inside the test's own program on a display of its own: the main frame with
// its panes and mask, the splash, the please-wait window, the step progress window and the
// scrolling strip.
#include "AppGlobals.h"
#include "DocServices.h"
#include "CDocShellWx.h"
#include "CDockPageBar.h"
#include "CLeftHtmlView.h"
#include "CMbLoadImageDlg.h"
#include "CSecondHandMenuDlgBar.h"
#include "CTopHandMenuDlgBar.h"
#include "CMainFrame.h"
#include "CScrollDialog.h"
#include "CStepProDlg.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "WorkAreaFit.h"
#include "CTextInputDlg.h"
#include "CThreadRunDlg.h"
#include "CWelcomeDlg.h"
#include "CWindowMaskDlg.h"
#include "FatalMessage.h"
#include "PxImage.h"
#include "WorkerThreads.h"
#include "ShellTestSupport.h"
#include "support/Slowdown.h"
#include "support/TestPaths.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <wx/aui/dockart.h>
#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/aui/framemanager.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace {

// Runs the event loop until `done` answers true or the time is up; true when done.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    wxEventLoop loop;
    wxTimer poll;
    bool finished = false;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        finished = done();
        if (finished || std::chrono::steady_clock::now() > end)
            loop.Exit();
    });
    poll.Start(20);
    loop.Run();
    return finished || done();
}

void Settle(int ms = 200)
{
    RunUntil([] { return false; }, ms);
}

int CountMasks()
{
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CWindowMaskDlg*>(window) && window->IsShown() && !wxPendingDelete.Member(window))
            count++;
    return count;
}

// A program folder with the files the frame needs.
class ShellWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_strAppFolder = m_temp.Path() + "/";
        std::filesystem::copy_file(std::string(TESVAN_BINARY_DIR) + "/bin/data/default.tvk", m_temp / "default.tvk");
        m_config = new wxFileConfig(wxEmptyString, wxEmptyString, wxString::FromUTF8(m_temp / "profile.ini"),
                                    wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(m_config);
    }
    void TearDown() override
    {
        if (m_shell) {
            for (wxDocument* doc : m_manager->GetDocumentsVector())
                doc->Modify(false);
            m_manager->CloseDocuments(true);
            Settle();
            SetDocShell(nullptr);
        }
        if (m_frame) {
            // Gone for good before its document manager goes: a frame still waiting for
            // deletion passes its events to the manager, which the next case would meet.
            wxWindow* frame = m_frame;
            frame->Destroy();
            RunUntil([frame] { return !wxTopLevelWindows.Find(frame) && !wxPendingDelete.Member(frame); }, 10000);
        }
        Settle(100);
        delete m_manager;
        delete wxConfigBase::Set(nullptr);
    }
    // A 64 x 48 picture opened through the document template, the shell set up around it
    // (with no template editor to hand saved pictures back to, unless one is given); the
    // case's end closes both.
    wxDocument* OpenPicture(std::unique_ptr<CEditorHandoff> handoff = nullptr)
    {
        struct NoHandoff : CEditorHandoff {
            bool SendSaveOk(const std::string&) override { return false; }
        };
        new wxDocTemplate(m_manager, "Tesvan", "*.*", "", "tvc", "CTesvanDoc", "CTesvanView",
                          CLASSINFO(CTesvanDoc), CLASSINFO(CTesvanView));
        m_shell = std::make_unique<CDocShellWx>(m_manager, handoff ? std::move(handoff) : std::make_unique<NoHandoff>());
        SetDocShell(m_shell.get());
        PxImage picture(64, 48, 24, PXIMAGE_FORMAT_BMP);
        if (!picture.Save((m_temp / "p.bmp").c_str(), PXIMAGE_FORMAT_BMP))
            return nullptr;
        return m_manager->CreateDocument(wxString::FromUTF8(m_temp / "p.bmp"), wxDOC_SILENT);
    }
    CMainFrame* MakeFrame()
    {
        m_manager = new wxDocManager;
        m_frame = new CMainFrame;
        if (!m_frame->Create(m_manager))
            return nullptr;
        wxTheApp->SetTopWindow(m_frame);
        m_frame->Show();
        Settle();
        return m_frame;
    }

    TempFolder m_temp;
    wxFileConfig* m_config = nullptr;
    wxDocManager* m_manager = nullptr;
    CMainFrame* m_frame = nullptr;
    std::unique_ptr<CDocShellWx> m_shell;
};

// A download's removal of its partial file, held while a case looks at the file: a stopped
// download otherwise removes it as soon as its worker wakes, which on a busy machine may come
// before the case's look, whoever waited for whom.
class PartialFileRemovalHold {
public:
    static PartialFileRemovalHold& Instance()
    {
        // Never destroyed: the program's last removals may come after its statics went.
        static auto* hold = new PartialFileRemovalHold;
        return *hold;
    }
    // Removals of paths starting with prefix wait until Release, or a minute at most: a frame
    // that waited for its download then ends, late, and its case fails instead of hanging.
    void Hold(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_prefix = prefix;
        m_released = false;
        m_armed = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_released = true;
            m_armed = false;
        }
        m_changed.notify_all();
    }
    void WaitIfHeld(const char* path)
    {
        if (!m_armed)
            return;
        std::unique_lock<std::mutex> lock(m_lock);
        if (std::string_view(path).rfind(m_prefix, 0) == 0)
            m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
    }

private:
    std::atomic<bool> m_armed{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_prefix;
    bool m_released = false;
};

} // namespace

// Stands in for the C library's unlink in this program, so that the hold above can keep a
// download's partial file; every other path goes straight through.
extern "C" int unlink(const char* path) noexcept
{
    PartialFileRemovalHold::Instance().WaitIfHeld(path);
    return int(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

TEST_F(ShellWindows, MainFrameHasItsBarsPanesAndPanels)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle().utf8_string(), CMainFrame::kTitle);

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 8);
    ASSERT_NE(frame->m_pStatusProgress, nullptr);
    EXPECT_EQ(frame->m_pStatusProgress->GetRange(), 100);
    EXPECT_EQ(frame->m_pStatusProgress->GetParent(), status);
    // The bar lies inside the stretching first pane at every frame width: the zoom and time,
    // format and size panes beside it stay readable.
    for (int width : {1600, 900, 640}) {
        frame->SetSize(width, 700);
        RunUntil([&] { return status->GetSize().x == frame->GetClientSize().x && frame->GetSize().x == width; }, 3000);
        Settle();
        wxRect bar = frame->m_pStatusProgress->GetRect(), first;
        ASSERT_TRUE(status->GetFieldRect(0, first));
        EXPECT_TRUE(first.Contains(bar)) << width;
        for (int pane = 1; pane <= 4; pane++) {
            wxRect r;
            ASSERT_TRUE(status->GetFieldRect(pane, r));
            EXPECT_FALSE(r.Intersects(bar)) << width << " pane " << pane;
        }
    }

    CDockPageBar* pane = frame->m_pResourcePane;
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetPageCount(), 4);
    const char* titles[] = {"素材", "调整", "制套版", "浏览图片"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(pane->GetPageTitle(i).utf8_string(), titles[i]);
    EXPECT_EQ(frame->GetAuiManager().GetPane(pane).caption.utf8_string(), "素材");
    EXPECT_TRUE(frame->GetAuiManager().GetPane(pane).IsShown());
    EXPECT_EQ(frame->m_pMaterialsView->GetParent(), pane->GetPageParent());
    EXPECT_EQ(frame->m_pPhotoPanel->GetParent(), pane->GetPageParent());
    ASSERT_NE(g_pTextInputDlg, nullptr);
    EXPECT_FALSE(g_pTextInputDlg->IsShown());
    ASSERT_NE(frame->m_pTopBar, nullptr);
    EXPECT_TRUE(frame->m_pToolBar->IsShown());
    EXPECT_EQ(frame->m_pTopBar->GetSize().x, frame->GetClientSize().x);

    // Full screen hides the status bar and the top tab bar, and back.
    frame->SetFullScreen(true);
    EXPECT_FALSE(status->IsShown());
    EXPECT_FALSE(frame->GetAuiManager().GetPane(frame->m_pTopBar).IsShown());
    frame->SetFullScreen(false);
    EXPECT_TRUE(status->IsShown());
    EXPECT_TRUE(frame->GetAuiManager().GetPane(frame->m_pTopBar).IsShown());
}

// The adjustment page lays one mask over the top of the frame, however often it is chosen;
// another page or the pane's close button ends it.
TEST_F(ShellWindows, AdjustmentPageMasksTheTopOfTheFrame)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowResourcePage(1);
    ASSERT_TRUE(RunUntil([&] { return frame->m_pMaskDlg && frame->m_pMaskDlg->IsShown(); }, 3000));
    EXPECT_EQ(frame->GetAuiManager().GetPane(frame->m_pResourcePane).caption.utf8_string(), "调整");
    wxRect mask = frame->m_pMaskDlg->GetScreenRect();
    EXPECT_EQ(mask.height, CWindowMaskDlg::kHeight);
    EXPECT_EQ(mask.width, frame->GetScreenRect().width);
    EXPECT_EQ(mask.GetTopLeft(), frame->GetScreenRect().GetTopLeft());

    frame->m_pResourcePane->SetActivePage(0);
    frame->m_pResourcePane->SetActivePage(1);
    Settle();
    frame->m_pResourcePane->SetActivePage(1);   // already active: nothing happens
    Settle();
    EXPECT_EQ(CountMasks(), 1);

    frame->ShowResourcePage(0);
    ASSERT_TRUE(RunUntil([&] { return frame->m_pMaskDlg == nullptr && CountMasks() == 0; }, 3000));

    frame->ShowResourcePage(1);
    ASSERT_TRUE(RunUntil([&] { return CountMasks() == 1; }, 3000));
    // The pane's close button, at the right end of its caption, clicked on the display. Without
    // a window manager's title bar the 140 pixels of the mask reach over the caption's upper
    // part: the click goes to the button's lowest rows, below the mask, as a person's would.
    // On a busy machine the layout may still move after the mask shows: the place is taken
    // again for a second click, as a person would click again on a button that moved.
    wxUIActionSimulator pointer;
    bool hidden = false;
    for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
        Settle();
        const wxRect pane = frame->m_pResourcePane->GetScreenRect();
        wxAuiDockArt* art = frame->GetAuiManager().GetArtProvider();
        const int caption = art->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
        const int button = art->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE);
        const int buttonBottom = pane.y - 1 - (caption - button) / 2;
        const int maskBottom = frame->m_pMaskDlg->GetScreenRect().GetBottom();
        const int y = std::max(buttonBottom - button / 2, std::min(maskBottom + 2, buttonBottom - 1));
        const wxPoint target(pane.x + pane.width - 8, y);
        pointer.MouseMove(target);
        // The caption lights its button on the pointer's motion: the click follows once the
        // pointer is there and the motion was handled.
        ASSERT_TRUE(RunUntil([&] { return wxGetMouseState().GetPosition() == target; }, 3000));
        Settle(100);
        pointer.MouseClick();
        hidden = RunUntil([&] { return !frame->GetAuiManager().GetPane(frame->m_pResourcePane).IsShown(); }, 3000);
    }
    EXPECT_TRUE(hidden) << "the close button hides the pane";
    EXPECT_TRUE(RunUntil([&] { return CountMasks() == 0 && frame->m_pMaskDlg == nullptr; }, 3000));
}

// A picture opened through the document template shows in a child frame of the main frame,
// which finds it as the active document and shows the document's progress.
TEST_F(ShellWindows, OpenedPictureIsTheActiveDocument)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetActiveDoc(), nullptr);
    wxDocument* doc = OpenPicture();
    ASSERT_NE(doc, nullptr);
    Settle();
    EXPECT_EQ(frame->GetActiveDoc(), doc);
    m_shell->SetStatusProgress(40);
    EXPECT_EQ(frame->m_pStatusProgress->GetValue(), 40);
    m_shell->ShowResourcePage(2);
    EXPECT_EQ(m_shell->GetResourcePage(), 2);
    m_manager->CloseDocuments(true);
    Settle();
    EXPECT_EQ(frame->GetActiveDoc(), nullptr);
}

// The status bar's type and size describe the active picture, whichever document wrote them
// last (another one's job ending, say), and are empty once no picture is open.
TEST_F(ShellWindows, StatusBarDescribesTheActivePicture)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    auto* first = dynamic_cast<CTesvanDoc*>(OpenPicture());
    ASSERT_NE(first, nullptr);
    PxImage wide(100, 30, 24, PXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(wide.Save((m_temp / "wide.png").c_str(), PXIMAGE_FORMAT_PNG));
    auto* second =
        dynamic_cast<CTesvanDoc*>(m_manager->CreateDocument(wxString::FromUTF8(m_temp / "wide.png"), wxDOC_SILENT));
    ASSERT_NE(second, nullptr);
    wxStatusBar* bar = frame->GetStatusBar();
    auto shows = [&](const std::string& type, const std::string& size) {
        return bar->GetStatusText(3).utf8_string() == type && bar->GetStatusText(4).utf8_string() == size;
    };
    ASSERT_TRUE(RunUntil([&] { return frame->GetActiveDoc() == second && shows(second->StatusTypeText(), "(100x30x24)"); },
                         10000))
        << bar->GetStatusText(4);
    ASSERT_NE(first->StatusTypeText(), second->StatusTypeText());

    // The other picture's job ends: it writes its own texts, and the active picture's come back.
    first->UpdateStatusBar();
    ASSERT_TRUE(shows(first->StatusTypeText(), "(64x48x24)"));
    EXPECT_TRUE(RunUntil([&] { return shows(second->StatusTypeText(), "(100x30x24)"); }, 5000))
        << bar->GetStatusText(4);
    // Closed, the active picture hands the bar to the one left.
    second->DeleteAllViews();
    EXPECT_TRUE(RunUntil([&] { return frame->GetActiveDoc() == first && shows(first->StatusTypeText(), "(64x48x24)"); },
                         10000))
        << bar->GetStatusText(4);

    m_manager->CloseDocuments(true);
    EXPECT_TRUE(RunUntil([&] { return frame->GetActiveDoc() == nullptr && shows("", ""); }, 5000))
        << bar->GetStatusText(4);
}

// A change that comes sooner than the menus' update interval after their last update, with no
// event after it (a job's end), still shows in the closed menus.
TEST_F(ShellWindows, ClosedMenusShowAChangeThatNoEventFollows)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<CTesvanDoc*>(OpenPicture());
    ASSERT_NE(doc, nullptr);
    const int undoId = wxID_UNDO;   // 撤消
    // The document's menus once its frame is the active one, with their states updated.
    ASSERT_TRUE(RunUntil([&] { return frame->GetActiveDoc() == doc && frame->GetMenuBar()->FindItem(undoId); },
                         20000));
    Settle(400);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(undoId));

    // An update now, the change at once, and one idle time that comes too soon to update.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    wxTheApp->ProcessIdle();
    doc->PushUndo();
    wxTheApp->ProcessIdle();
    bool enabled = false;
    wxEventLoop loop;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        enabled = frame->GetMenuBar()->IsEnabled(undoId);
        loop.Exit();
    });
    look.StartOnce(800);
    loop.Run();
    EXPECT_TRUE(enabled);
}

TEST_F(ShellWindows, ClosingWritesTheProfileSections)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    frame->SaveSettings();
    EXPECT_TRUE(m_config->HasEntry("/Screen/maximized"));
    EXPECT_TRUE(m_config->HasEntry("/TextTool/lfFaceName"));
    EXPECT_TRUE(m_config->HasEntry("/TextTool/roundradius"));
    EXPECT_EQ(m_config->ReadLong("/Options/JpegQuality", 0), 95);
}

// Answers the save questions 是 without showing them, counting them; other dialogs show.
class AnswerYes : public wxModalDialogHook {
public:
    int questions = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!dynamic_cast<wxMessageDialogBase*>(dialog))
            return wxID_NONE;
        ++questions;
        return wxID_YES;
    }
    void Exit(wxDialog*) override {}
};

// A picture handed over by the template editor goes back to it when saved, and the designer
// then closes itself: when the save comes from the question of the program's close, that second
// close, asked for while the first closes the documents, is left to the first. The picture is
// asked about once, saved, and the frame closes once.
TEST_F(ShellWindows, ACloseAskedForWhileClosingIsLeftToTheFirst)
{
    struct HandedBack : CEditorHandoff {
        int sent = 0;
        bool SendSaveOk(const std::string&) override
        {
            ++sent;
            return true;
        }
    };
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    auto handoff = std::make_unique<HandedBack>();
    HandedBack* editor = handoff.get();
    auto* doc = dynamic_cast<CTesvanDoc*>(OpenPicture(std::move(handoff)));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(RunUntil([doc] { return doc->HasPicture(); }, 10000));
    DocApp()->m_strReturnPath = m_temp / "p.bmp";
    doc->Modify(true);
    const auto before = std::filesystem::last_write_time(m_temp / "p.bmp");

    AnswerYes answers;
    answers.Register();
    EXPECT_TRUE(frame->Close());
    answers.Unregister();
    EXPECT_EQ(answers.questions, 1);
    EXPECT_EQ(editor->sent, 1);
    EXPECT_TRUE(m_manager->GetDocuments().empty());
    EXPECT_NE(std::filesystem::last_write_time(m_temp / "p.bmp"), before) << "the picture was not saved";
    wxWindow* closed = frame;
    EXPECT_TRUE(RunUntil([closed] { return !wxTopLevelWindows.Find(closed) && !wxPendingDelete.Member(closed); },
                         10000));
    m_frame = nullptr;
}

TEST_F(ShellWindows, MissingDefaultFrameEndsTheFrame)
{
    std::remove((m_temp / "default.tvk").c_str());
    m_manager = new wxDocManager;
    m_frame = new CMainFrame;
    EXPECT_FALSE(m_frame->Create(m_manager));
    EXPECT_TRUE(HasMissingProgramFile());
}

TEST_F(ShellWindows, SplashIsSizedToItsPictureAndCentred)
{
    PxImage picture(500, 300, 24, PXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(picture.Save((m_temp / "welcome.bmp").c_str(), PXIMAGE_FORMAT_BMP));
    auto* splash = new CWelcomeDlg(nullptr);
    ASSERT_TRUE(splash->CreateWnd(nullptr));
    splash->Show();
    Settle();
    wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(splash->GetSize(), wxSize(500, 300));
    EXPECT_EQ(splash->GetPosition(), wxPoint(screen.x + (screen.width - 500) / 2, screen.y + (screen.height - 300) / 2));
    splash->Destroy();

    WriteTextFile(m_temp / "welcome.bmp", "BM not really a bitmap");
    auto* broken = new CWelcomeDlg(nullptr);
    EXPECT_FALSE(broken->CreateWnd(nullptr));
    broken->Destroy();
}

// The please-wait window is driven by its timer on the user-interface thread while the job
// runs elsewhere, and closes by itself once the job has ended.
TEST_F(ShellWindows, PleaseWaitPulsesWhileTheJobRunsAndClosesAfter)
{
    wxFrame* owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(800, 600));
    owner->Show();
    std::atomic<bool> running{true};
    std::atomic<int> pulsed{0};
    // The job ends once the window has pulsed five times (or after half a minute), however
    // slowly the machine runs the timer.
    std::thread job([&] {
        for (int waited = 0; pulsed < 5 && waited < 30000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = false;
    });
    std::vector<int> pulses;
    bool allOnUiThread = true;
    CThreadRunDlg* dlg = CThreadRunDlg::Open(owner, [&] { return running.load(); });
    ASSERT_NE(dlg, nullptr);
    dlg->m_onPulse = [&](int alpha) {
        pulses.push_back(alpha);
        pulsed = int(pulses.size());
        allOnUiThread = allOnUiThread && wxIsMainThread();
    };
    EXPECT_EQ(g_pThreadRunDlg, dlg);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetSize(), wxSize(CThreadRunDlg::kPictureWidth, CThreadRunDlg::kPictureHeight));
    EXPECT_TRUE(RunUntil([] { return g_pThreadRunDlg == nullptr; }, 40000));
    job.join();
    EXPECT_TRUE(allOnUiThread);
    ASSERT_GE(pulses.size(), 5u);
    EXPECT_EQ(std::vector<int>(pulses.begin(), pulses.begin() + 5), (std::vector<int>{110, 120, 130, 140, 150}));
    owner->Destroy();
}

TEST_F(ShellWindows, EscClosesPleaseWaitWhileTheJobGoesOn)
{
    std::atomic<bool> running{true};
    CThreadRunDlg* dlg = CThreadRunDlg::Open(nullptr, [&] { return running.load(); });
    ASSERT_NE(dlg, nullptr);
    Settle(150);
    int endCode = 0;
    dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) { endCode = dlg->GetEndCode(); e.Skip(); });
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    dlg->ProcessWindowEvent(esc);
    EXPECT_TRUE(RunUntil([] { return g_pThreadRunDlg == nullptr; }, 3000));
    EXPECT_EQ(endCode, wxID_CANCEL);
    EXPECT_TRUE(running);
}

// A batch worker posts its steps from its own thread; the window shows them and closes once
// the worker has finished.
TEST_F(ShellWindows, StepProgressFollowsTheWorkerAndClosesAtTheEnd)
{
    auto* dlg = new CStepProDlg(nullptr);
    dlg->m_nStepKind = STEP_SAVE_ALL;
    ASSERT_TRUE(dlg->CreateWnd(nullptr));
    g_bBatchRunning = true;
    SetBatchProgressDlg(dlg);
    dlg->Show();
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PostStepProgress(0, 4);
        for (int i = 1; i <= 4; i++)
            PostStepProgress(1, i);
    });
    go = true;
    EXPECT_TRUE(RunUntil([&] { return dlg->GetDone() == 4 && dlg->GetTotal() == 4; }, 3000));
    EXPECT_EQ(dlg->GetTitle(), CStepProDlg::CaptionOfKind(STEP_SAVE_ALL));
    worker.join();
    FinishBatchProgress();
    g_bBatchRunning = false;
    EXPECT_TRUE(RunUntil([] { return GetBatchProgressDlg() == nullptr; }, 3000));
    PostStepProgress(1, 5);   // the window is gone: nothing is posted
}

TEST_F(ShellWindows, ScrollingStripDocksUnderTheClientArea)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    auto* strip = new CScrollDialog(0, frame);
    ASSERT_TRUE(strip->CreateStrip(frame));
    strip->Show();
    Settle();
    RECT client;
    ASSERT_TRUE(frame->GetMDIClientRect(&client));
    EXPECT_EQ(strip->GetScreenRect().GetBottom() + 1, client.bottom);
    EXPECT_EQ(strip->GetSize().y, CScrollDialog::kStripHeight);
    EXPECT_EQ(strip->GetSteps().hMax, 0);
    strip->m_rcContent.width = strip->GetContent()->GetClientSize().x + 100;
    strip->UpdateScrollRanges();
    EXPECT_EQ(strip->GetSteps().hMax, 12);
    EXPECT_EQ(strip->GetContent()->GetScrollRange(wxHORIZONTAL), 13);
    strip->Destroy();
}

// The main frame closed while a materials file downloads from a site that stopped sending
// halfway: the frame is gone and a question answered while the download, stopped, still holds
// its partial file (its removal is held until the case has looked: a frame that waited for it
// would find it gone); the download ends by the program's end with its partial file removed,
// and what it reports then reaches no window.
TEST_F(ShellWindows, ClosingTheFrameDoesNotWaitForAStalledDownload)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    TempFolder site;
    ASSERT_TRUE(WriteTextFile(site / "trickle1.bin", std::string(400000, 'x')));
    SiteServer server(site.Path());
    ASSERT_GT(server.Port(), 0);
    auto partialFiles = [this] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
            count += entry.path().filename().string().rfind("got.bin.part-", 0) == 0;
        return count;
    };
    struct Released {
        ~Released() { PartialFileRemovalHold::Instance().Release(); }
    } released;
    PartialFileRemovalHold::Instance().Hold(m_temp / "got.bin.part-");
    bool reported = false;
    frame->QueueDownload("素材", {{"http://" + server.Host() + "/trickle1.bin", m_temp / "got.bin"}},
                         [&reported](bool) { reported = true; });
    ASSERT_TRUE(RunUntil([&] { return server.Log().find("/trickle1.bin") != std::string::npos; }, 10000));
    ASSERT_EQ(partialFiles(), 1);
    wxWindow* gone = frame;
    m_frame = nullptr;
    frame->Destroy();
    bool answered = false;
    wxTheApp->CallAfter([&answered] { answered = true; });
    ASSERT_TRUE(RunUntil([&] { return !wxTopLevelWindows.Find(gone) && !wxPendingDelete.Member(gone) && answered; },
                         10000));
    EXPECT_EQ(partialFiles(), 1) << "the download was waited for";
    PartialFileRemovalHold::Instance().Release();
    WorkerThreads::JoinAll();
    EXPECT_EQ(partialFiles(), 0);
    Settle(100);
    EXPECT_FALSE(reported);
}

// A day's failed downloads: the list stays inside the screen's work area with 关闭 on it, its
// rows scroll, and a row too long for its width is wrapped whole, not cut in the middle.
TEST_F(ShellWindows, DownloadListFitsTheScreenAndShowsWholeRows)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    TempFolder site;
    SiteServer server(site.Path());
    ASSERT_GT(server.Port(), 0);
    const int kRows = 40;
    int reported = 0;
    const std::string longName = "一个名字很长很长的店铺素材文件_第二十三期_宝贝详情页_夏季新款连衣裙主图.png";
    for (int i = 0; i < kRows; ++i) {
        const std::string file = "missing" + std::to_string(i) + ".png";
        frame->QueueDownload(i == 0 ? longName : file, {{"http://" + server.Host() + "/" + file, m_temp / file}},
                             [&reported](bool) { ++reported; });
    }
    ASSERT_TRUE(RunUntil([&] { return reported == kRows; }, 60000));
    wxDialog* list = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && window->GetLabel() == wxString::FromUTF8("下载"))
            list = dynamic_cast<wxDialog*>(window);
    ASSERT_NE(list, nullptr);
    Settle(300);
    const wxRect area = WorkAreaFit::WorkAreaOf(list);
    EXPECT_TRUE(area.Contains(list->GetScreenRect())) << list->GetScreenRect().height << " in " << area.height;
    auto* close = dynamic_cast<wxButton*>(list->FindWindow(wxID_CLOSE));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(area.Contains(close->GetScreenRect()));
    wxScrolledWindow* rows = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(child))
            rows = scrolled;
    ASSERT_NE(rows, nullptr);
    EXPECT_GT(rows->GetVirtualSize().y, rows->GetClientSize().y) << "the rows scroll";
    wxStaticText* first = nullptr;
    for (wxWindow* child : rows->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child); label && !first)
            first = label;
    ASSERT_NE(first, nullptr);
    wxString shown = first->GetLabel();
    EXPECT_TRUE(shown.Contains("\n")) << "wrapped: " << shown.utf8_string();
    shown.Replace("\n", "");
    EXPECT_EQ(shown.utf8_string(), longName + "：失败：网站上没有这个文件（HTTP 404）");
    EXPECT_LE(first->GetSize().x, rows->GetClientSize().x);
    EXPECT_GE(first->GetSize().y, 2 * first->GetCharHeight()) << "every line has its room";
}

// A failed wx assertion fails the test instead of waiting in a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line) << func << ": " << cond << " " << msg;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does, without a display) needs no windows.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxSetAssertHandler(FailOnAssert);
    setenv("TESVAN_MESSAGE_TIMEOUT_MS", "100", 1);
    setenv("GDK_BACKEND", "x11", 1);
    // The cases click the frame and read its windows' places: on a display shared with the
    // tests running beside them, another program's frame mapped later lies over ours and takes
    // the click.
    VirtualDisplay display(1600, 1000);
    if (!display.Ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.Name().c_str(), 1);
    wxApp::SetInstance(new CTesvanApp);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit did not start\n");
        return 1;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}

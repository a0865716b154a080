// The photo-frame dialog among the main frame's windows: opening it hides the resource pane and
// masks the top of the frame; closing it by Esc or the close box undoes both and returns the
// active picture to the select tool, writing nothing.
#include "AppGlobals.h"
#include "CDocShellWx.h"
#include "CDockPageBar.h"
#include "CMainFrame.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "CTvkSaveDlg.h"
#include "PxImage.h"
#include "support/TempFolder.h"
#include "support/WxOwnDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/aui/framemanager.h>
#include <wx/config.h>
#include <wx/docview.h>
#include <wx/fileconf.h>

namespace {

using namespace std::chrono_literals;

// Handles events by hand for at least the given span, because no main loop runs while a test body
// does. The condition is tested last, so even a zero span gets one pass.
void Pump(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        // With true, a nested call returns quietly where wxWidgets would otherwise assert.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

// Reports false and sends nothing, so the shell under test reaches no other program.
struct NoHandoff : CEditorHandoff {
    bool SendSaveOk(const std::string&) override { return false; }
};

TEST(FrameSaveDialog, ClosingEndsFrameMakingWithoutWriting)
{
    TempFolder temp("framesave");
    g_strAppFolder = temp.Path() + "/";
    std::filesystem::copy_file(std::string(TESVAN_BINARY_DIR) + "/bin/data/default.tvk", temp / "default.tvk");
    // Set returns the previous config and leaves its deletion to the caller. The new one keeps its
    // file in the temporary folder, away from the user's own settings.
    delete wxConfigBase::Set(new wxFileConfig(wxEmptyString, wxEmptyString,
                                              wxString::FromUTF8(temp / "profile.ini"), wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE));
    auto* manager = new wxDocManager;
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(manager));
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    // The template registers itself with the manager, which then owns it, so the pointer is not
    // kept.
    new wxDocTemplate(manager, "Tesvan", "*.*", "", "tvc", "CTesvanDoc", "CTesvanView", CLASSINFO(CTesvanDoc),
                      CLASSINFO(CTesvanView));
    // The shell lives on the stack while SetDocShell stores its address, so that pointer is
    // cleared before the test ends.
    CDocShellWx shell(manager, std::make_unique<NoHandoff>());
    SetDocShell(&shell);
    PxImage picture(64, 48, 24, PXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(picture.Save((temp / "p.bmp").c_str(), PXIMAGE_FORMAT_BMP));
    ASSERT_NE(manager->CreateDocument(wxString::FromUTF8(temp / "p.bmp"), wxDOC_SILENT), nullptr);
    Pump(300ms);
    CTesvanDoc* doc = frame->GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    // Looked up again at each use, so no reference into the manager's pane list is held while
    // panes change.
    const auto pane = [&]() -> wxAuiPaneInfo& { return frame->GetAuiManager().GetPane(frame->m_pResourcePane); };

    const struct {
        const char* how;
        std::function<void(CTvkSaveDlg*)> close;
    } closings[] = {
        {"Esc", [](CTvkSaveDlg* dlg) {
             // wxDialog turns the Esc key into a press of the cancel button; the test sends that
             // press directly.
             wxCommandEvent esc(wxEVT_BUTTON, wxID_CANCEL);
             dlg->ProcessWindowEvent(esc);
         }},
        {"close box", [](CTvkSaveDlg* dlg) { dlg->Close(); }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.how);
        // Set again in each round, so the select tool seen at the end must come from this closing
        // and not the one before.
        doc->SetTool(TOOL_FRAME_INSETS);
        CTvkSaveDlg* dlg = CTvkSaveDlg::OpenFrameMaking();
        Pump(200ms);
        EXPECT_FALSE(pane().IsShown());
        EXPECT_NE(frame->m_pMaskDlg, nullptr);
        EXPECT_EQ(dlg->GetPosition(), wxPoint(3, 180));

        c.close(dlg);
        Pump(200ms);
        EXPECT_TRUE(pane().IsShown());
        EXPECT_EQ(frame->m_pMaskDlg, nullptr);
        EXPECT_EQ(doc->m_nToolMode, TOOL_SELECT);
        // A destroyed dialog has left wxTopLevelWindows, so the pointer is dereferenced only when
        // it is still listed there.
        EXPECT_FALSE(wxTopLevelWindows.Find(dlg) && dlg->IsShown());
    }
    // Only the picture, the profile and the default frame are in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        files += entry.path().extension() == ".tvk" && entry.path().filename() != "default.tvk";
    EXPECT_EQ(files, 0);

    manager->CloseDocuments(true);
    Pump(100ms);
    SetDocShell(nullptr);
    // Destroy may only queue the frame for deletion, hence the pumping before the manager is
    // deleted.
    frame->Destroy();
    Pump(100ms);
    delete manager;
    delete wxConfigBase::Set(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Declared ahead of the toolkit's start so that it is destroyed after wxEntryCleanup has run.
    std::unique_ptr<VirtualDisplay> display;
    if (!StartToolkitOnOwnDisplay(display, 1280, 900, "framesave_gui_tests"))
        return 1;
    // Otherwise destroying the test's frame, the last top-level window, could end the application.
    wxTheApp->SetExitOnFrameDelete(false);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}

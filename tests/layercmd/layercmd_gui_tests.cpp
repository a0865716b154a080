// The layer commands in the framework: menu events reach the document's rules and the update
// handler follows the picture, its layers and a running job, leaving the centring command's
// item alone without a picture.
#include "CPictureDocLayers.h"
#include "CTesvanDoc.h"
#include "CommandIds.h"
#include "PxImage.h"
#include "support/WxOwnDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using namespace std::chrono_literals;

wxFrame* g_frame = nullptr;

void Pump(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

// Enabled, disabled, or left as it is (-1).
int UpdateState(wxEvtHandler& handler, int number)
{
    wxUpdateUIEvent event(CommandId(number));
    handler.ProcessEvent(event);
    return event.GetSetEnabled() ? int(event.GetEnabled()) : -1;
}

void AddLayer(PxImage& picture, long w)
{
    picture.LayerCreate(-1);
    PxImage pixels(DWORD(w), 2, 24);
    picture.GetLayer(-1)->Copy(pixels);
}

TEST(LayerCommandsInFramework, ReachTheDocumentAndFollowItsState)
{
    if (!g_frame)
        GTEST_SKIP() << "no display";
    CTesvanDoc doc;
    EXPECT_EQ(UpdateState(doc, LCMD_MERGE_LAYERS), 0);
    EXPECT_EQ(UpdateState(doc, LCMD_CENTER_ALL_LAYERS), -1);
    EXPECT_EQ(UpdateState(doc, LCMD_DREAM_PICTURES), 1);
    EXPECT_EQ(UpdateState(doc, LCMD_CONVERT_TO_GIF_FRAMES), 0);   // no view, no player

    doc.m_pImage = new PxImage(DWORD(50), DWORD(40), 24, 0, false);
    AddLayer(*doc.m_pImage, 1);
    AddLayer(*doc.m_pImage, 2);
    doc.m_pImage->SetSelLayerID(0);
    EXPECT_EQ(UpdateState(doc, LCMD_CENTER_ALL_LAYERS), 1);
    EXPECT_EQ(UpdateState(doc, LCMD_LAYER_UP), 1);
    EXPECT_EQ(UpdateState(doc, LCMD_LAYER_DOWN), 0);
    doc.m_hWorkerThread++;   // a job runs: nothing may change the layers under it
    EXPECT_EQ(UpdateState(doc, LCMD_LAYER_UP), 0);
    EXPECT_EQ(UpdateState(doc, LCMD_DELETE_IMAGE), 0);
    doc.m_hWorkerThread--;

    // Ctrl+Up's command, and the edit menu's delete beyond wx's command range.
    wxCommandEvent up(wxEVT_MENU, CommandId(LCMD_LAYER_UP));
    doc.ProcessEvent(up);
    EXPECT_EQ(doc.m_pImage->GetLayer(1)->GetWidth(), 1u);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 1);
    wxCommandEvent del(wxEVT_MENU, CommandId(LCMD_DELETE_IMAGE));
    doc.ProcessEvent(del);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 1);
    EXPECT_EQ(doc.m_pImage->GetLayer(0)->GetWidth(), 2u);

    wxUpdateUIEvent tool(CommandId(LCMD_TOOL_PATH_RECT));
    wxCommandEvent rect(wxEVT_MENU, CommandId(LCMD_TOOL_PATH_RECT));
    doc.ProcessEvent(rect);
    doc.ProcessEvent(tool);
    EXPECT_TRUE(tool.GetSetChecked() && tool.GetChecked());
}

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!StartToolkitOnOwnDisplay(m_display, 800, 600, "layercmd_gui_tests"))
            return;
        g_frame = new wxFrame(nullptr, wxID_ANY, "layers", wxPoint(0, 0), wxSize(400, 300));
        wxTheApp->SetTopWindow(g_frame);
        g_frame->Show();
        Pump(200ms);
    }
    void TearDown() override
    {
        if (!g_frame)
            return;
        g_frame->Destroy();
        Pump(100ms);
        wxEntryCleanup();
    }

private:
    std::unique_ptr<VirtualDisplay> m_display;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestEnvironment);
    return RUN_ALL_TESTS();
}

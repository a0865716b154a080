// Closing the picture import window and the batch conversion window while their workers read
// large pictures made by ImageMagick: the window goes at once, the user-interface thread answers
// a question while the worker is still seen running (its thread read from /proc), and the worker
// then ends on its own without touching the window.
#include "CBrowseImportDlg.h"
#include "CThumbnailGrid.h"
#include "CTvcErtDlg.h"
#include "PxImage.h"
#include "UserMessage.h"
#include "support/CodecTools.h"
#include "support/WorkerProbe.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using wxtest::g_ready;
using wxtest::Pump;
using wxtest::PumpUntil;

class BusyClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_ready);
        folder = fs::path(codectest::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder / "pictures");
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(300, 500));
        owner->Show();
    }
    void TearDown() override
    {
        WorkerThreads::JoinAll();
        if (owner)
            owner->Destroy();
        Pump(50ms);
    }

    // A small picture first, then large ones: the worker is on a large one once the small one
    // is done. The large one is a 6000 x 4000 colour ramp, so that reading it keeps the worker
    // busy well after the window went.
    void MakePictures(int large)
    {
        const fs::path dir = folder / "pictures";
        ASSERT_TRUE(codectest::Shell("convert -size 20x20 xc:red PNG24:'" + (dir / "a0.png").string() + "'"));
        PxImage picture;
        ASSERT_TRUE(picture.Create(6000, 4000, 24, PXIMAGE_FORMAT_PNG));
        for (DWORD y = 0; y < picture.GetHeight(); ++y) {
            BYTE* row = picture.GetBits(y);
            for (DWORD x = 0; x < picture.GetWidth(); ++x) {
                row[3 * x] = BYTE(x * 255 / picture.GetWidth());
                row[3 * x + 1] = BYTE(y * 255 / picture.GetHeight());
                row[3 * x + 2] = 128;
            }
        }
        ASSERT_TRUE(picture.Save((dir / "a1.png").c_str(), PXIMAGE_FORMAT_PNG));
        for (int i = 2; i <= large; ++i)
            fs::copy_file(dir / "a1.png", dir / ("a" + std::to_string(i) + ".png"));
    }

    // The window goes; a question is answered after it went while the worker still runs, and
    // the worker then ends.
    void ExpectAnsweredWhileTheWorkerRuns(wxWindow* window)
    {
        wxWeakRef<wxWindow> alive(window);
        bool answered = false;
        wxtest::Ping(answered);
        ASSERT_TRUE(PumpUntil([&] { return !alive && answered; }, 10s));
        EXPECT_TRUE(wxtest::AWorkerEndsOnlyAtTheProgramsEnd()) << "the worker was waited for";
        Pump(50ms);   // what the worker posted after the window went is dropped
    }

    fs::path folder;
    wxFrame* owner = nullptr;
};

TEST_F(BusyClose, ImportWhileThumbnailsAreMadeDoesNotWaitForTheWorker)
{
    ASSERT_NO_FATAL_FAILURE(MakePictures(1));
    auto* photos = new CThumbnailGrid;
    ASSERT_TRUE(photos->Create(owner, 1001, wxPoint(0, 0), wxSize(260, 480), wxSize(76, 76), 81));
    auto* dialog = new CBrowseImportDlg(owner, photos, owner);
    ASSERT_TRUE(dialog->CreateWnd(owner));
    dialog->Show();
    dialog->LoadFolder((folder / "pictures").string());
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetList()->GetItemCount() == 1; }, 20s));
    ASSERT_TRUE(dialog->IsThumbnailing());
    // 导入 of the first row, which is chosen by itself.
    dialog->OnOK();
    ExpectAnsweredWhileTheWorkerRuns(dialog);
    // The chosen row is read again for the list on a worker of its own.
    ASSERT_TRUE(PumpUntil([&] { return photos->GetItemCount() == 1; }, 10s));
    EXPECT_EQ(photos->GetItemText(0, 0), "a0.png");
}

TEST_F(BusyClose, ClosingTheConversionWindowMidWalkStopsTheWalkWithoutWaiting)
{
    ASSERT_NO_FATAL_FAILURE(MakePictures(12));
    fs::create_directories(folder / "out");
    auto* dialog = new CTvcErtDlg;
    ASSERT_TRUE(dialog->Create(owner));
    dialog->Show();
    static_cast<wxTextCtrl*>(dialog->FindWindow(CTvcErtDlg::IDC_IMAGE_FOLDER))
        ->SetValue(wxString::FromUTF8((folder / "pictures").string()));
    static_cast<wxTextCtrl*>(dialog->FindWindow(CTvcErtDlg::IDC_OUTPUT_FOLDER))
        ->SetValue(wxString::FromUTF8((folder / "out").string()));
    static_cast<wxCheckBox*>(dialog->FindWindow(CTvcErtDlg::IDC_MAKE_THUMBNAILS))->SetValue(true);
    ASSERT_TRUE(dialog->OnStart());
    ASSERT_TRUE(dialog->IsWalking());
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(folder / "out" / "a0.jpg"); }, 20s));
    dialog->Destroy();
    ExpectAnsweredWhileTheWorkerRuns(dialog);
    // Told to stop, the walk ended after the files it had begun.
    int made = 0;
    for (const auto& entry : fs::directory_iterator(folder / "out"))
        made += entry.is_regular_file();
    EXPECT_LT(made, 13);
}

}  // namespace

int main(int argc, char** argv)
{
    return wxtest::RunWindowTests(argc, argv, "busy_close_gui_tests");
}

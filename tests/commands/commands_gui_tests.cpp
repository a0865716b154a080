// The image commands in the framework and their dialogs under a display of their own: the
// commands reach the document and are disabled without a picture or during a job; the
// colour-adjust dialog switches modes and previews from its backup; the levels dialog's range
// slider and gamma slider preview, driven by real pointer events (xdotool) where it matters.
#include "CColorAdjustDlg.h"
#include "CLevelsDlg.h"
#include "CResizeDlg.h"
#include "CTesvanDoc.h"
#include "CommandIds.h"
#include "ImageCommands.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "SliderBoth.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace {

using namespace std::chrono_literals;
using wxtest::Pump;

struct Job {
    int id;
    ImageJobParams p;
};

template <class Base>
struct Recording : Base {
    std::vector<Job> jobs;
    void OnImageJobStarting(int command, const ImageJobParams* params) override
    {
        this->jobs.push_back(Job{command, params ? *params : ImageJobParams{}});
    }
};

wxFrame* g_frame = nullptr;

void Xdo(const std::string& args)
{
    wxtest::Xdo(args, 200ms);
}

PxImage* Picture(long w, long h)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img->SetPixelColor(x, y, RGBQUAD{BYTE(x * 9), BYTE(y * 5), 90, 0});
    return img;
}

struct ColorAdjust : CColorAdjustDlg {
    using CColorAdjustDlg::CColorAdjustDlg;
    bool ChooseColour(COLORREF&) override { return false; }
};

TEST(ColorAdjustDialog, SlidersSwitchModesAndPreviewFromTheBackup)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    Recording<CPictureDoc> doc;
    doc.m_pImage = Picture(20, 16);
    PxImage backup(*doc.m_pImage);
    ColorAdjust dialog(g_frame);
    dialog.m_pDoc = &doc;
    dialog.m_pTarget = doc.m_pImage;
    dialog.m_pBackup = &backup;
    dialog.m_nLightness = 50;
    dialog.m_nRed = 50;
    dialog.m_nGreen = -50;
    dialog.m_nBlue = -50;
    dialog.Show();
    Pump(300ms);
    auto* hsl = static_cast<wxRadioButton*>(dialog.FindWindow(CColorAdjustDlg::IDC_HSL));
    auto* red = static_cast<wxSlider*>(dialog.FindWindow(CColorAdjustDlg::IDC_SLIDER_FIRST + 3));
    ASSERT_TRUE(hsl && red);
    EXPECT_TRUE(hsl->GetValue());
    EXPECT_EQ(red->GetValue(), 50);

    // A click on the red slider (a real release of the pointer) switches to RGB and applies.
    const wxRect r = red->GetScreenRect();
    Xdo("mousemove " + std::to_string(r.x + r.width * 3 / 4) + " " + std::to_string(r.y + r.height / 2));
    Xdo("click 1");
    Pump(300ms);
    ASSERT_EQ(doc.jobs.size(), 1u);
    EXPECT_FALSE(hsl->GetValue());
    EXPECT_EQ(doc.jobs[0].id, 32808);
    EXPECT_EQ(doc.jobs[0].p.p1, 0);
    EXPECT_EQ(doc.jobs[0].p.p2, red->GetValue());
    EXPECT_GT(doc.jobs[0].p.p2, 50);
    EXPECT_EQ(doc.jobs[0].p.p3, -50);

    // The hue slider switches back; the layer goes back to the backup before the preview.
    doc.m_pImage->Negative();
    dialog.OnSliderReleased(0, 40);
    EXPECT_TRUE(hsl->GetValue());
    EXPECT_EQ(codectest::Compare(codectest::OurPixels(backup), codectest::OurPixels(*doc.m_pImage)), "");
    ASSERT_EQ(doc.jobs.size(), 2u);
    EXPECT_EQ(doc.jobs[1].p.p1, 1);
    EXPECT_EQ(doc.jobs[1].p.p2, 40);
    EXPECT_EQ(doc.jobs[1].p.p3, 0);
    EXPECT_EQ(doc.jobs[1].p.p4, 50);

    // A cancelled colour choice still applies the current values.
    dialog.OnPickColor();
    ASSERT_EQ(doc.jobs.size(), 3u);
    EXPECT_EQ(doc.jobs[2].p.p2, 40);
    dialog.Hide();
    Pump(100ms);
}

TEST(LevelsDialog, RangeSliderAndGammaPreview)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    Recording<CPictureDoc> doc;
    doc.m_pImage = Picture(20, 16);
    CLevelsDlg dialog(g_frame);
    dialog.m_pDoc = &doc;
    dialog.m_fGamma = 123.0f;
    dialog.Show();
    Pump(300ms);
    auto* inLow = static_cast<wxTextCtrl*>(dialog.FindWindow(CLevelsDlg::IDC_IN_LOW));
    auto* inHigh = static_cast<wxTextCtrl*>(dialog.FindWindow(CLevelsDlg::IDC_IN_HIGH));
    auto* gammaValue = static_cast<wxTextCtrl*>(dialog.FindWindow(CLevelsDlg::IDC_GAMMA_VALUE));
    ASSERT_TRUE(inLow && inHigh && gammaValue);
    EXPECT_EQ(gammaValue->GetValue(), "123");

    // Drag the input range's low thumb to about 30 with the pointer.
    SliderBoth* input = dialog.InputRange();
    const wxPoint from = input->ClientToScreen(wxPoint(input->XOf(0), input->GetClientSize().y / 2));
    const wxPoint to = input->ClientToScreen(wxPoint(input->XOf(30), input->GetClientSize().y / 2));
    Xdo("mousemove " + std::to_string(from.x) + " " + std::to_string(from.y));
    Xdo("mousedown 1");
    Xdo("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y));
    Xdo("mouseup 1");
    ASSERT_FALSE(doc.jobs.empty());
    const Job& last = doc.jobs.back();
    EXPECT_EQ(last.id, 32902);
    int low = 0, high = 0;
    input->GetPosition(low, high);
    EXPECT_NEAR(low, 30, 2);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(inLow->GetValue(), wxString::Format("%d", low));
    EXPECT_EQ(inHigh->GetValue(), "255");
    EXPECT_EQ((std::vector<int>{last.p.p1, last.p.p2, last.p.p3, last.p.p4}), (std::vector<int>{low, 255, 0, 255}));

    // Typing a level moves the thumb without a preview; the gamma slider's release previews.
    const size_t jobs = doc.jobs.size();
    inLow->SetValue("40");
    input->GetPosition(low, high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(doc.jobs.size(), jobs);
    dialog.OnGammaReleased(500);
    dialog.OnGammaReleased(0);
    ASSERT_EQ(doc.jobs.size(), jobs + 2);
    EXPECT_EQ(doc.jobs[jobs].id, 32863);
    EXPECT_EQ(doc.jobs[jobs].p.p1, 5000);
    EXPECT_EQ(doc.jobs[jobs + 1].p.p1, 0);
    EXPECT_EQ(gammaValue->GetValue(), "0");
    dialog.Hide();
    Pump(100ms);
}

TEST(ResizeDialog, FactorAndRatioKeepTheEditsInStep)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    CResizeDlg dialog(g_frame);
    dialog.m_nSrcWidth = dialog.m_nWidth = 1000;
    dialog.m_nSrcHeight = dialog.m_nHeight = 800;
    dialog.m_nBpp = 24;
    dialog.m_fFactor = 2;
    dialog.m_fRatio = 1.25f;
    dialog.Show();
    Pump(200ms);
    auto* factor = static_cast<wxTextCtrl*>(dialog.FindWindow(CResizeDlg::IDC_FACTOR));
    auto* width = static_cast<wxTextCtrl*>(dialog.FindWindow(CResizeDlg::IDC_WIDTH));
    auto* height = static_cast<wxTextCtrl*>(dialog.FindWindow(CResizeDlg::IDC_HEIGHT));
    auto* byFactor = static_cast<wxRadioButton*>(dialog.FindWindow(CResizeDlg::IDC_BY_FACTOR));
    ASSERT_TRUE(factor && width && height && byFactor);
    EXPECT_EQ(dialog.FindWindow(CResizeDlg::IDC_SIZE_INFO)->GetLabel(), wxString::FromUTF8("原像素大小:2.29 MB"));

    factor->SetValue("1.");   // on its way: nothing recalculated
    EXPECT_EQ(width->GetValue(), "1000");
    factor->SetValue("1.5");
    EXPECT_EQ(width->GetValue(), "1500");
    EXPECT_EQ(height->GetValue(), "1200");
    EXPECT_TRUE(byFactor->GetValue());

    width->SetValue("500");   // the ratio is kept
    EXPECT_EQ(height->GetValue(), "400");
    EXPECT_FALSE(byFactor->GetValue());
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.m_nMode, 0);
    EXPECT_EQ(dialog.m_nWidth, 500u);
    EXPECT_EQ(dialog.m_nHeight, 400u);
    EXPECT_EQ(dialog.m_nMethod, 2);
    dialog.Hide();
    Pump(100ms);
}

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!StartToolkitOnOwnDisplay(m_display, 1024, 768, "commands_gui_tests"))
            return;
        g_frame = new wxFrame(nullptr, wxID_ANY, "commands", wxPoint(0, 0), wxSize(600, 400));
        wxTheApp->SetTopWindow(g_frame);
        g_frame->Show();
        Pump(300ms);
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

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
#include "support/StillView.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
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

// The program around a document's jobs: a view that shows the picture as it is.
class Host : public CJobHost {
public:
    explicit Host(CPictureDoc& doc) : m_doc(doc), m_view(doc) { RegisterJobHost(&m_doc, this); }
    ~Host() override
    {
        CancelImageJobs(&m_doc);
        UnregisterJobHost(&m_doc, this);
    }
    CDocView* JobView() override { return &m_view; }
    void PostJobStarted(bool) override {}
    void PostJobDone() override {}

private:
    CPictureDoc& m_doc;
    StillView m_view;
};

// Lets the document's jobs end, handling what they send to the window thread meanwhile.
bool WaitForJobs(CPictureDoc& doc)
{
    for (int i = 0; i < 2000 && IsJobRunning(&doc); ++i)
        Pump(10ms);
    Pump(20ms);
    return !IsJobRunning(&doc);
}

// Each pixel of the picture against the colour `expected` gives for the pixel of `from` at
// the same place; "" when every channel lies within `tolerance`, else the first difference.
std::string Differs(const PxImage& picture, const PxImage& from, const std::function<RGBQUAD(RGBQUAD)>& expected,
                    int tolerance = 0)
{
    for (long y = 0; y < long(from.GetHeight()); ++y)
        for (long x = 0; x < long(from.GetWidth()); ++x) {
            const RGBQUAD want = expected(from.GetPixelColor(x, y, false));
            const RGBQUAD got = picture.GetPixelColor(x, y, false);
            if (std::abs(got.rgbRed - want.rgbRed) > tolerance || std::abs(got.rgbGreen - want.rgbGreen) > tolerance ||
                std::abs(got.rgbBlue - want.rgbBlue) > tolerance)
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got.rgbRed) + " " +
                       std::to_string(got.rgbGreen) + " " + std::to_string(got.rgbBlue) + " instead of " +
                       std::to_string(want.rgbRed) + " " + std::to_string(want.rgbGreen) + " " +
                       std::to_string(want.rgbBlue);
        }
    return "";
}

BYTE Clamp(int v)
{
    return BYTE(std::clamp(v, 0, 255));
}

// The colour of hue, saturation and lightness on the 0..255 scale, worked out here as the
// painting programs do it (hue 255 = 360 degrees).
RGBQUAD FromHsl(int hue, int saturation, int lightness)
{
    const float h = hue * 360.0f / 255.0f, s = saturation / 255.0f, l = lightness / 255.0f;
    if (s == 0)
        return RGBQUAD{BYTE(l * 255), BYTE(l * 255), BYTE(l * 255), 0};
    const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    auto channel = [&](float a) {
        if (a > 360)
            a -= 360;
        else if (a < 0)
            a += 360;
        const float v = a < 60 ? m1 + (m2 - m1) * a / 60 : a < 180 ? m2 : a < 240 ? m1 + (m2 - m1) * (240 - a) / 60 : m1;
        return BYTE(v * 255);
    };
    return RGBQUAD{channel(h - 120), channel(h), channel(h + 120), 0};
}

struct ColorAdjust : CColorAdjustDlg {
    using CColorAdjustDlg::CColorAdjustDlg;
    bool ChooseColour(COLORREF&) override { return false; }
};

TEST(ColorAdjustDialog, SlidersSwitchModesAndPreviewFromTheBackup)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    Recording<CPictureDoc> doc;
    Host host(doc);
    doc.m_pImage = Picture(20, 16);
    PxImage backup(*doc.m_pImage);
    ColorAdjust dialog(g_frame);
    dialog.m_pDoc = &doc;
    dialog.m_pTarget = doc.m_pImage;
    dialog.m_pBackup = &backup;
    dialog.m_nLightness = 50;
    dialog.m_nSaturation = 120;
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
    // Each channel is shifted and kept within 0..255 (dark blues and greens fall below 0).
    ASSERT_TRUE(WaitForJobs(doc));
    const int shift = red->GetValue();
    EXPECT_EQ(Differs(*doc.m_pImage, backup,
                      [shift](RGBQUAD c) {
                          return RGBQUAD{Clamp(c.rgbBlue - 50), Clamp(c.rgbGreen - 50), Clamp(c.rgbRed + shift), 0};
                      }),
              "");

    // The hue slider switches back to HSL and tints the layer as it was before the dialog, not
    // the shifted or otherwise changed one: each channel halfway (lightness 50) to the colour of
    // hue 40 and saturation 120 at the pixel's luminance.
    ASSERT_TRUE(WaitForJobs(doc));
    doc.m_pImage->Negative();
    dialog.OnSliderReleased(0, 40);
    EXPECT_TRUE(hsl->GetValue());
    ASSERT_EQ(doc.jobs.size(), 2u);
    EXPECT_EQ(doc.jobs[1].p.p1, 1);
    EXPECT_EQ(doc.jobs[1].p.p2, 40);
    EXPECT_EQ(doc.jobs[1].p.p3, 120);
    EXPECT_EQ(doc.jobs[1].p.p4, 50);
    ASSERT_TRUE(WaitForJobs(doc));
    auto tinted = [](RGBQUAD c) {
        const RGBQUAD t = FromHsl(40, 120, (306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10);
        auto half = [](int a, int b) { return BYTE((a * 128 + b * 128) >> 8); };
        return RGBQUAD{half(c.rgbBlue, t.rgbBlue), half(c.rgbGreen, t.rgbGreen), half(c.rgbRed, t.rgbRed), 0};
    };
    EXPECT_EQ(Differs(*doc.m_pImage, backup, tinted, 1), "");

    // A cancelled colour choice still applies the current values.
    dialog.OnPickColor();
    ASSERT_EQ(doc.jobs.size(), 3u);
    EXPECT_EQ(doc.jobs[2].p.p2, 40);
    ASSERT_TRUE(WaitForJobs(doc));
    EXPECT_EQ(Differs(*doc.m_pImage, backup, tinted, 1), "") << "applied again from the backup";
    dialog.Hide();
    Pump(100ms);
}

TEST(LevelsDialog, RangeSliderAndGammaPreview)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    Recording<CPictureDoc> doc;
    Host host(doc);
    doc.m_pImage = Picture(20, 16);
    // What the levels command keeps before it opens the dialog: each preview starts from it.
    doc.SavePreviewBackup();
    const PxImage original(*doc.m_pImage);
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
    // Levels low..255 onto 0..255: at or below low 0, then a rounded straight line.
    ASSERT_TRUE(WaitForJobs(doc));
    auto level = [low](int v) {
        return v <= low ? BYTE(0) : v >= 255 ? BYTE(255) : BYTE(std::floor((v - low) * 255.0 / (255 - low) + 0.5));
    };
    EXPECT_EQ(Differs(*doc.m_pImage, original,
                      [&](RGBQUAD c) { return RGBQUAD{level(c.rgbBlue), level(c.rgbGreen), level(c.rgbRed), 0}; }),
              "");

    // Typing a level moves the thumb without a preview; the gamma slider's release previews.
    const size_t jobs = doc.jobs.size();
    inLow->SetValue("40");
    input->GetPosition(low, high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(doc.jobs.size(), jobs);
    // Gamma 5 from the picture before the dialog: i^(1/5) scaled so that 255 stays 255.
    dialog.OnGammaReleased(500);
    ASSERT_TRUE(WaitForJobs(doc));
    auto gamma = [](int v) { return BYTE(std::pow(v, 0.2) * 255 / std::pow(255, 0.2)); };
    EXPECT_EQ(Differs(*doc.m_pImage, original,
                      [&](RGBQUAD c) { return RGBQUAD{gamma(c.rgbBlue), gamma(c.rgbGreen), gamma(c.rgbRed), 0}; }, 1),
              "");
    // Gamma 0 is refused by the picture: the preview shows the picture as it was.
    dialog.OnGammaReleased(0);
    ASSERT_TRUE(WaitForJobs(doc));
    EXPECT_EQ(Differs(*doc.m_pImage, original, [](RGBQUAD c) { return c; }), "");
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

// Answers every modal message box at once with OK and keeps what it said.
class MessageAnswerer : public wxModalDialogHook {
public:
    MessageAnswerer() { Register(); }
    ~MessageAnswerer() override { Unregister(); }
    std::vector<wxString> said;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box)
            return wxID_NONE;
        said.push_back(box->GetMessage());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST(ResizeDialog, ZeroOrLettersAreRefusedWithTheReason)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    CResizeDlg dialog(g_frame);
    dialog.m_nSrcWidth = dialog.m_nWidth = 100;
    dialog.m_nSrcHeight = dialog.m_nHeight = 80;
    dialog.m_nBpp = 24;
    dialog.m_fFactor = 1;
    dialog.m_fRatio = 1.25f;
    dialog.Show();
    Pump(200ms);
    auto* factor = static_cast<wxTextCtrl*>(dialog.FindWindow(CResizeDlg::IDC_FACTOR));
    ASSERT_TRUE(factor);
    MessageAnswerer answers;
    const struct {
        const char* typed;
        const char* said;
    } cases[] = {{"0", "新的宽度和高度都必须大于 0，请输入更大的数字。"}, {"abc", "请输入一个数字。"}};
    for (const auto& c : cases) {
        answers.said.clear();
        factor->SetValue(c.typed);
        EXPECT_FALSE(dialog.TransferDataFromWindow()) << c.typed;
        ASSERT_EQ(answers.said.size(), 1u) << c.typed;
        EXPECT_EQ(answers.said[0], wxString::FromUTF8(c.said)) << c.typed;
    }
    factor->SetValue("0.5");
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.m_nWidth, 50u);
    dialog.Hide();
    Pump(100ms);
}

TEST(ColorAdjustDialog, HueOutOfRangeOrLettersIsRefusedWithTheReason)
{
    ASSERT_NE(g_frame, nullptr) << "the toolkit did not start on a display of the test's own";
    ColorAdjust dialog(g_frame);
    dialog.Show();
    Pump(200ms);
    auto* hue = static_cast<wxTextCtrl*>(dialog.FindWindow(CColorAdjustDlg::IDC_HUE));
    ASSERT_TRUE(hue);
    MessageAnswerer answers;
    const struct {
        const char* typed;
        const char* said;
    } cases[] = {{"300", "请输入 0 到 255 之间的数字。"}, {"abc", "请输入一个数字。"}};
    for (const auto& c : cases) {
        answers.said.clear();
        hue->ChangeValue(c.typed);
        EXPECT_FALSE(dialog.TransferDataFromWindow()) << c.typed;
        ASSERT_EQ(answers.said.size(), 1u) << c.typed;
        EXPECT_EQ(answers.said[0], wxString::FromUTF8(c.said)) << c.typed;
    }
    hue->ChangeValue("200");
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_TRUE(answers.said.size() == 1u);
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

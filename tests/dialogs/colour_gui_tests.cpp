// The colour widgets and the colour table dialog: the conversions against Python's colorsys,
// the slider's units, and the dialog driven by real keys and pointer moves on a display of the
// test's own.
#include "CColorSelectorWnd.h"
#include "CColorSliderWnd.h"
#include "CColorTableDlg.h"
#include "CColorWellWnd.h"
#include "ColorConversions.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include <wx/frame.h>
#include <wx/textctrl.h>

namespace {

using namespace std::chrono_literals;
using namespace wxtest;

// Output lines of a Python program.
std::vector<std::string> PythonLines(const std::string& program)
{
    std::vector<std::string> lines;
    FILE* pipe = popen(("/usr/bin/python3 -c '" + program + "'").c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        lines.emplace_back(buffer);
    pclose(pipe);
    return lines;
}

TEST(ColorConversions, RgbToHsvMatchesColorsys)
{
    auto lines = PythonLines("import colorsys\n"
                             "for r in range(0,256,15):\n"
                             " for g in range(0,256,15):\n"
                             "  for b in range(0,256,15):\n"
                             "   h,s,v=colorsys.rgb_to_hsv(r/255,g/255,b/255)\n"
                             "   print(r,g,b,repr(h*360),repr(s),repr(v))\n");
    ASSERT_EQ(lines.size(), 18u * 18u * 18u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int r, g, b;
        double h, s, v;
        in >> r >> g >> b >> h >> s >> v;
        double oh, os, ov;
        ASSERT_EQ(RgbToHsv(r / 255.0, g / 255.0, b / 255.0, oh, os, ov), 0);
        EXPECT_NEAR(oh, h, 1e-9) << line;
        EXPECT_NEAR(os, s, 1e-12) << line;
        EXPECT_NEAR(ov, v, 1e-12) << line;
    }
}

TEST(ColorConversions, HsvToRgbMatchesColorsys)
{
    auto lines = PythonLines("import colorsys\n"
                             "for h in range(0,360,7):\n"
                             " for s in (0,0.1,0.5,0.99,1):\n"
                             "  for v in (0,0.3,0.75,1):\n"
                             "   r,g,b=colorsys.hsv_to_rgb(h/360,s,v)\n"
                             "   print(h,s,v,repr(r),repr(g),repr(b))\n");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream in(line);
        double h, s, v, r, g, b;
        in >> h >> s >> v >> r >> g >> b;
        double or_, og, ob;
        ASSERT_EQ(HsvToRgb(h, s, v, or_, og, ob), 0);
        EXPECT_NEAR(or_, r, 1e-12) << line;
        EXPECT_NEAR(og, g, 1e-12) << line;
        EXPECT_NEAR(ob, b, 1e-12) << line;
    }
}

TEST(ColorConversions, EdgesAndTexts)
{
    EXPECT_EQ(HsvToColor(0, 1, 1), 255u);
    EXPECT_EQ(HsvToColor(360, 1, 1), 255u);
    EXPECT_EQ(HsvToColor(120, 0, 0.5), RGB(127, 127, 127));
    EXPECT_EQ(HsvToColor(361, 1, 1), 0u);
    EXPECT_EQ(HsvToColor(0, 1.01, 1), 0u);
    double h, s, v;
    ASSERT_EQ(RgbToHsv(0, 0, 1, h, s, v), 0);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(RgbToHsv(1.2, 0, 0, h, s, v), -1);
    EXPECT_EQ(RgbToHsv(-0.1, 0, 0, h, s, v), -1);

    EXPECT_EQ(ColorToHexText(255), "#FF0000");
    EXPECT_EQ(ColorToHexText(RGB(0x0A, 0xBC, 0x01)), "#0ABC01");
    const struct {
        const char* text;
        COLORREF color;
    } texts[] = {{"#00FF00", RGB(0, 255, 0)}, {"#00ff0a", RGB(0, 255, 10)}, {"#00", 0},
                 {"00FF00", 0},              {"#00FF000", 0},              {"#GG0000", 0}};
    for (const auto& t : texts)
        EXPECT_EQ(HexTextToColor(t.text), t.color) << t.text;
}

// A parent that stays hidden, for widgets tested without a dialog.
struct Holder {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "holder");
    ~Holder() { frame->Destroy(); }
};

TEST(ColorSlider, ReversedHueUnitsAndMarks)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Holder holder;
    auto* slider = new CColorSliderWnd;
    ASSERT_TRUE(slider->Create(holder.frame, 1200, wxRect(0, 0, 40, 300)));
    slider->SetMode(CHANNEL_HUE | MODE_REVERSED);
    EXPECT_EQ(slider->GetStoredPosition(), 3599);   // the value 0 sits at the bottom
    EXPECT_EQ(slider->GetPositionDegrees(), 0);
    slider->SetPosition(2400);
    EXPECT_EQ(slider->GetStoredPosition(), 1199);
    EXPECT_EQ(slider->GetPositionDegrees(), 240);
    EXPECT_EQ(slider->GetLowMark(), 1199 - 200);
    EXPECT_EQ(slider->GetHighMark(), 1199 + 200);
    // Reversed, the high mark is the hue range's lower end.
    EXPECT_EQ(slider->GetHighMarkDegrees(), 220);
    EXPECT_EQ(slider->GetLowMarkDegrees(), 260);
    slider->SetMarkSpan(36);
    EXPECT_EQ(slider->GetHighMarkDegrees(), 230);
    slider->SetPositionDegrees(100, false);
    EXPECT_EQ(slider->GetPositionDegrees(), 100);
    EXPECT_EQ(slider->GetHighMarkDegrees(), 230);   // marks stay without the re-spread flag
    slider->SetFixedComponent(0, 1001);              // above the saturation's limit
    EXPECT_EQ(slider->GetFixedComponent(0), 0);
    slider->SetFixedComponent(0, 1000);
    EXPECT_EQ(slider->GetFixedComponent(0), 1000);
    slider->SetMode(7);                              // refused
    EXPECT_EQ(slider->GetMode(), CHANNEL_HUE | MODE_REVERSED);
}

// Records what the dialog tells its owner.
struct Owner : CColorTableOwner {
    void SetLayerColor(COLORREF color, int target) override
    {
        last = color;
        lastTarget = target;
        calls++;
    }
    COLORREF last = 0xFFFFFFFF;
    int lastTarget = 0;
    int calls = 0;
};

wxTextCtrl* Edit(CColorTableDlg& dlg, int id)
{
    return wxDynamicCast(dlg.FindWindow(id), wxTextCtrl);
}

// Replaces an edit's text by typing, as a person does.
void TypeInto(wxTextCtrl* edit, const std::string& text)
{
    wxSize size = edit->GetSize();
    MoveTo(edit, size.x / 2, size.y / 2);
    Xdo("click 1");
    Xdo("key ctrl+a BackSpace");
    Xdo("type --delay 30 '" + text + "'");
    Pump(150ms);
}

TEST(ColorTableDialog, TypedColourCodeAndEditsDriveTheWellAndTheOwner)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Owner owner;
    CColorTableDlg dlg(&owner);
    dlg.m_nTarget = 2;
    dlg.Move(40, 40);
    dlg.Show();
    Pump(300ms);
    // Without SetColor the dialog starts at pure red, in saturation mode.
    EXPECT_EQ(dlg.GetColor(), RGB(255, 0, 0));
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_HEX)->GetValue(), "#FF0000");
    EXPECT_EQ(dlg.GetField()->GetMode(), CHANNEL_SATURATION);

    wxTextCtrl* hex = Edit(dlg, CColorTableDlg::IDC_EDIT_HEX);
    TypeInto(hex, "#00");
    EXPECT_EQ(dlg.GetColor(), 0u) << "an incomplete code is black";
    Xdo("type --delay 30 FF00");
    Pump(150ms);
    EXPECT_EQ(dlg.GetColor(), RGB(0, 255, 0));
    EXPECT_EQ(hex->GetValue(), "#00FF00");   // the edit typed in is not rewritten
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_G)->GetValue(), "255");
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_H)->GetValue(), "120.000000");
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_S)->GetValue(), "100");
    EXPECT_EQ(owner.last, RGB(0, 255, 0));
    EXPECT_EQ(owner.lastTarget, 2);
    CColorWellWnd* well = dlg.GetWell();
    EXPECT_EQ(ScreenPixel(well, well->GetClientSize().x / 2, well->GetClientSize().y / 2), (unsigned long)RGB(0, 255, 0));

    // Out-of-range numbers are held to their range, and the text typed stays.
    TypeInto(Edit(dlg, CColorTableDlg::IDC_EDIT_H), "400");
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_H)->GetValue(), "400");
    EXPECT_EQ(dlg.GetColor(), HsvToColor(359, 1, 1));
    TypeInto(Edit(dlg, CColorTableDlg::IDC_EDIT_R), "300");
    EXPECT_EQ(GetRValue(dlg.GetColor()), 255);
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_R)->GetValue(), "300");

    // Another channel keeps the colour; only the axes change.
    COLORREF before = dlg.GetColor();
    wxWindow* r = dlg.FindWindow(CColorTableDlg::IDC_MODE_R);
    MoveTo(r, 6, r->GetSize().y / 2);
    Xdo("click 1");
    EXPECT_EQ(dlg.GetField()->GetMode(), CHANNEL_RED);
    EXPECT_EQ(dlg.GetColor(), before);
    Pump(100ms);
}

// In the value mode the field's axes are hue across and saturation up: a drag past the
// field's corner holds both at their maxima, and the colour is the one colorsys gives.
TEST(ColorTableDialog, DraggingInTheFieldMovesHueAndSaturationWithinTheirRanges)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    CColorTableDlg dlg(nullptr);
    dlg.SetColor(RGB(40, 90, 200));
    dlg.Move(40, 40);
    dlg.Show();
    Pump(300ms);
    wxWindow* v = dlg.FindWindow(int(CColorTableDlg::IDC_MODE_R) + int(CHANNEL_VALUE));
    MoveTo(v, 6, v->GetSize().y / 2);
    Xdo("click 1");
    CColorSelectorWnd* field = dlg.GetField();
    ASSERT_EQ(field->GetMode(), CHANNEL_VALUE);
    const int third = field->GetThird();
    wxRect area = field->FieldRect();

    MoveTo(field, area.x + area.width / 4, area.y + area.height / 2);
    Xdo("mousedown 1");
    MoveTo(field, area.x + area.width / 2, area.y + area.height / 4);
    EXPECT_NEAR(field->GetX(), 1800, 30);
    EXPECT_NEAR(field->GetY(), 750, 10);
    MoveTo(field, area.GetRight() + 40, area.y - 40);   // beyond the top-right corner
    Xdo("mouseup 1");
    EXPECT_EQ(field->GetX(), 3599);
    EXPECT_EQ(field->GetY(), 1000);
    EXPECT_EQ(field->GetThird(), third);

    auto lines = PythonLines("import colorsys,math\n"
                             "r,g,b=colorsys.hsv_to_rgb(359.9/360,1.0," + std::to_string(third / 1000.0) + ")\n"
                             "print(*[math.ceil(c*255-0.5) for c in (r,g,b)])\n");
    ASSERT_EQ(lines.size(), 1u);
    int r, g, b;
    std::istringstream(lines[0]) >> r >> g >> b;
    EXPECT_EQ(dlg.GetColor(), RGB(BYTE(r), BYTE(g), BYTE(b)));
    // The edits show the colour as colorsys reads it back (hue 359.9 rounds to pure red here).
    auto shown = PythonLines("import colorsys\n"
                             "h,s,v=colorsys.rgb_to_hsv(" + std::to_string(r) + "/255," + std::to_string(g) + "/255,"
                             + std::to_string(b) + "/255)\n"
                             "print(\"%f %d\" % (h*360, int(s*100)))\n");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Edit(dlg, CColorTableDlg::IDC_EDIT_H)->GetValue() + " " + Edit(dlg, CColorTableDlg::IDC_EDIT_S)->GetValue()
                  + "\n",
              shown[0]);

    // Keys move the point one unit, inside the same limits; without a window manager they go
    // to the window under the pointer.
    MoveTo(field, area.x + area.width / 2, area.y + area.height / 2);
    Xdo("key Right Down");
    EXPECT_EQ(field->GetX(), 3599);
    EXPECT_EQ(field->GetY(), 999);
    Xdo("key End");
    EXPECT_EQ(field->GetX(), 0);
    EXPECT_EQ(field->GetY(), 0);
    Pump(100ms);
}

} // namespace

int main(int argc, char** argv)
{
    return wxtest::RunWindowTests(argc, argv, "colour_gui_tests");
}

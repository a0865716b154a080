// The main tool bar.
#include "CSecondHandMenuDlgBar.h"

#include "ShellIds.h"
#include "ToolBarArt.h"

#include <algorithm>

#include <wx/anybutton.h>
#include <wx/dcbuffer.h>
#include <wx/slider.h>
#include <wx/utils.h>

namespace {

constexpr int kWideScreen = 1024;
constexpr int kLargeButtonWidth = 38;
constexpr int kLargeButtonHeight = 46;
constexpr int kToolSize = 26;
constexpr int kViewButtonWidth = 32;
constexpr int kViewButtonHeight = 28;
constexpr int kSliderWidth = 88;
constexpr int kSliderHeight = 30;

// The label is tested first, then the check flag. 打开 has a label and gets 38x46, the check button
// 选择工具 gets 26x26, and 实际像素, with neither, gets 32x28.
wxSize ButtonSize(const CSecondHandMenuDlgBar::ButtonDef& def)
{
    if (def.label[0])
        return wxSize(kLargeButtonWidth, kLargeButtonHeight);
    if (def.check)
        return wxSize(kToolSize, kToolSize);
    return wxSize(kViewButtonWidth, kViewButtonHeight);
}

}  // namespace

// The places of the right-hand group count from the screen's right edge on a wide screen.
const CSecondHandMenuDlgBar::ButtonDef CSecondHandMenuDlgBar::kButtons[kButtonCount] = {
    {32954, "打开", "打开", false, 17, 17, 2},
    {57604, "保存", "保存", false, 68, 68, 2},
    {57643, "撤消", "撤消", false, 128, 128, 2},
    {57644, "恢复", "恢复", false, 168, 168, 2},
    {32989, "插入图像", "插入", false, 218, 218, 2},
    {57646, "删除图像", "删除", false, 275, 275, 2},
    {32855, "左旋转90度", "左转", false, 332, 332, 2},
    {32856, "右旋转90度", "右转", false, 391, 391, 2},
    {32774, "水平翻转", "水平", false, 450, 450, 2},
    {32775, "垂直翻转", "垂直", false, 511, 511, 2},
    {32784, "图像调整", "调整", false, 580, 580, 2},
    {33006, "抠图", "抠图", false, 634, 634, 2},
    {33038, "浏览文档", "动画", false, 678, 678, 2},
    {33019, "加阴影", "阴影", false, 741, 741, 2},
    {32788, "实际像素", "", false, -54, 970, 3},
    {32789, "满画布显示", "", false, -90, 934, 3},
    {32955, "视图缩放", "", false, -217, 807, 7},
    {32871, "选择工具", "", true, -158, 866, 35},
    {32848, "裁切工具", "", true, -130, 894, 35},
    {32886, "文字工具", "", true, -102, 922, 35},
    {32869, "平移工具(双击满画布显示)", "", true, -74, 950, 35},
    {32874, "缩放工具(双击实际像素)", "", true, -46, 978, 35},
};

// A negative wideX is added to the screen width: -54 gives x = 1866 on a 1920 screen. A width of
// exactly 1024 still counts as narrow and uses narrowX, here 970, which is the same 54 from the
// edge.
wxPoint CSecondHandMenuDlgBar::ButtonPlace(const ButtonDef& def, int screenWidth)
{
    if (screenWidth > kWideScreen)
        return wxPoint(def.wideX < 0 ? screenWidth + def.wideX : def.wideX, def.y);
    return wxPoint(def.narrowX, def.y);
}

wxPoint CSecondHandMenuDlgBar::SliderPlace(int screenWidth)
{
    // The narrow place continues the same rule, since 1024 - 184 = 840.
    return screenWidth > kWideScreen ? wxPoint(screenWidth - 184, 2) : wxPoint(840, 2);
}

bool CSecondHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    // When the base fails, the slider and text tool pointers stay null, which the methods below
    // test for.
    if (!CDialogBar::Create(parent, id, kHeight))
        return false;
    // The bitmaps are made before the paint handler is bound, because OnPaint draws all three and
    // advances by the tile's width.
    m_tile = ToolBarArt::ToolBarTile();
    m_leftCap = ToolBarArt::ToolBarCap(true);
    m_rightCap = ToolBarArt::ToolBarCap(false);
    // The auto-buffered paint DC used in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSecondHandMenuDlgBar::OnPaint, this);
    // The width is that of the display, not of the bar, and is read once: the places do not follow
    // a later change.
    const int screen = wxGetDisplaySize().GetWidth();
    for (const ButtonDef& def : kButtons) {
        const wxSize size = ButtonSize(def);
        const wxString label = wxString::FromUTF8(def.label);
        wxAnyButton* button = AddButton(DesignerCommandId(def.number), ButtonPlace(def, screen),
                                        ToolBarArt::Button(def.number, label, size.x, size.y, false),
                                        ToolBarArt::Button(def.number, label, size.x, size.y, true),
                                        wxString::FromUTF8(def.tip), def.check);
        if (def.number == 32886)
            m_pTextTool = button;
    }
    m_pSlider = new wxSlider(this, IDC_ZOOM_SLIDER, 100, 50, 500, SliderPlace(screen),
                             wxSize(kSliderWidth, kSliderHeight), wxSL_HORIZONTAL);
    SetAccessibleName(m_pSlider, wxString::FromUTF8("视图缩放"));
    // Dragging reports through the first event and a finished move through the second, so the
    // callback can get the same position twice.
    m_pSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &CSecondHandMenuDlgBar::OnSlider, this);
    m_pSlider->Bind(wxEVT_SCROLL_CHANGED, &CSecondHandMenuDlgBar::OnSlider, this);
    m_blink.SetOwner(this, TIMER_TEXT_TOOL_BLINK);
    Bind(wxEVT_TIMER, &CSecondHandMenuDlgBar::OnBlink, this, TIMER_TEXT_TOOL_BLINK);
    return true;
}

void CSecondHandMenuDlgBar::SetZoomSlider(int min, int max, int pos)
{
    if (!m_pSlider)
        return;
    // Limits may come in either order, and the position always ends up inside them: (200, 50, 20)
    // is swapped to 50..200, then widened to 20..200.
    if (max < min)
        std::swap(min, max);
    min = std::min(min, pos);
    max = std::max(max, pos);
    // A range of one value is kept one step wide, which the toolkit's slider needs to draw.
    m_pSlider->SetRange(min, std::max(max, min + 1));
    // Set after the range, since the slider would hold a position to its old limits.
    m_pSlider->SetValue(pos);
}

void CSecondHandMenuDlgBar::ShowZoom(int pos)
{
    // The current limits are passed back in, so widening lasts: after a zoom of 800 on 50..500, a
    // zoom of 100 leaves the range at 50..800.
    if (m_pSlider)
        SetZoomSlider(m_pSlider->GetMin(), m_pSlider->GetMax(), pos);
}

int CSecondHandMenuDlgBar::GetZoomSliderPos() const
{
    return m_pSlider ? m_pSlider->GetValue() : 100;
}

void CSecondHandMenuDlgBar::OnSlider(wxScrollEvent& event)
{
    if (m_onZoomSlider)
        m_onZoomSlider(event.GetPosition());
}

// The ground tile between two end caps, and five separator lines between the button groups.
void CSecondHandMenuDlgBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The last tile may run into the right cap's place, so the caps are drawn after the tiles.
    for (int x = ToolBarArt::kCapWidth; x < size.x - ToolBarArt::kCapWidth; x += m_tile.GetWidth())
        dc.DrawBitmap(m_tile, x, 0, false);
    dc.DrawBitmap(m_leftCap, 0, 0, false);
    dc.DrawBitmap(m_rightCap, size.x - ToolBarArt::kCapWidth, 0, false);
    dc.SetPen(wxPen(wxColour(100, 100, 100)));
    for (int x : kSeparators)
        dc.DrawLine(x, 11, x, 41);
    if (m_bBlinkShown && m_pTextTool) {
        dc.SetPen(wxPen(m_bBlinkRed ? wxColour(255, 0, 0) : wxColour(0, 0, 255)));
        // Without a transparent brush the rectangle would be filled, not just outlined.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(TextToolRing());
    }
}

wxRect CSecondHandMenuDlgBar::TextToolRing() const
{
    // Two pixels are added on each side, so the frame lies on the bar around the button, not
    // beneath it: a 26x26 button gets a 30x30 ring.
    return m_pTextTool ? m_pTextTool->GetRect().Inflate(2) : wxRect();
}

void CSecondHandMenuDlgBar::StartTextToolBlink()
{
    // The timer repeats every half second until stopped, and the first change comes after one
    // interval.
    m_blink.Start(500);
}

void CSecondHandMenuDlgBar::StopTextToolBlink()
{
    m_blink.Stop();
    m_bBlinkShown = false;
    // The flag is cleared before this repaint, so OnPaint draws the ground there without the
    // frame.
    RefreshRect(TextToolRing());
}

// Each tick shows the frame in the other colour, or takes it away, so it flickers.
void CSecondHandMenuDlgBar::OnBlink(wxTimerEvent&)
{
    m_bBlinkRed = !m_bBlinkRed;
    m_bBlinkShown = !m_bBlinkShown || m_bBlinkRed;
    RefreshRect(TextToolRing());
}

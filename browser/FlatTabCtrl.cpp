// Geometry, painting, scrolling and mouse handling of the flat tab strip.
#include "FlatTabCtrl.h"

#include "BrowserIds.h"
#include "LinkStatic.h"
#include "MetaFileButton.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

// Keeps a tab's label, window pointer and tooltip at the same index in three vectors and derives
// the layout from them, the label font and the strip height. A change of widths is followed by a
// new total width, in some methods a corrected scroll offset, and then the state of the scroll
// buttons, since the later steps read the earlier results. Painting sets tabs side by side, while
// hit testing lets neighbours overlap by two pixels. A click on another tab asks SendSelChanging,
// selects, then announces with SendSelChange; closing and refreshing leave as menu commands for
// the parent windows.
wxDEFINE_EVENT(wxEVT_TCN_SELCHANGING, wxNotifyEvent);
wxDEFINE_EVENT(wxEVT_TCN_SELCHANGE, wxNotifyEvent);

// The second press of a quick pair arrives as a double click, so it shares OnLeftDown; otherwise
// fast clicks on tabs or the close box would be lost.
wxBEGIN_EVENT_TABLE(CFlatTabCtrl, wxWindow)
    EVT_PAINT(CFlatTabCtrl::OnPaint)
    EVT_ERASE_BACKGROUND(CFlatTabCtrl::OnEraseBackground)
    EVT_SIZE(CFlatTabCtrl::OnSize)
    EVT_LEFT_DOWN(CFlatTabCtrl::OnLeftDown)
    EVT_LEFT_DCLICK(CFlatTabCtrl::OnLeftDown)
    EVT_MOTION(CFlatTabCtrl::OnMotion)
    EVT_LEAVE_WINDOW(CFlatTabCtrl::OnLeave)
    EVT_BUTTON(IDC_TAB_LEFT, CFlatTabCtrl::OnScrollButton)
    EVT_BUTTON(IDC_TAB_RIGHT, CFlatTabCtrl::OnScrollButton)
    EVT_BUTTON(IDC_TAB_HOME, CFlatTabCtrl::OnScrollButton)
    EVT_BUTTON(IDC_TAB_END, CFlatTabCtrl::OnScrollButton)
    EVT_BUTTON(IDC_REFRESH_LINK, CFlatTabCtrl::OnRefreshLink)
wxEND_EVENT_TABLE()

namespace {

const wxColour kStripGrey(231, 231, 231);
const wxColour kTabEdge(0x96, 0x9B, 0xB4);   // COLORREF 0xB49B96

enum class FaceShape { LeftArrow, RightArrow, Home, End };

// The buttons' faces in a logical 100 x 100 square.
MetaFileFace MakeFace(FaceShape shape, const wxColour& colour)
{
    MetaFileFace face;
    face.colour = colour;
    // Home and End are the plain arrows with a bar added at the tip: at x = 0 for Home, at x = 100
    // for End.
    bool pointsLeft = shape == FaceShape::LeftArrow || shape == FaceShape::Home;
    if (pointsLeft)
        face.polygons.push_back({ { 100, 0 }, { 0, 50 }, { 100, 100 } });
    else
        face.polygons.push_back({ { 0, 0 }, { 100, 50 }, { 0, 100 } });
    if (shape == FaceShape::Home)
        face.lines.push_back({ { 0, 0 }, { 0, 100 } });
    if (shape == FaceShape::End)
        face.lines.push_back({ { 100, 0 }, { 100, 100 } });
    return face;
}

// Bytes of a character in the double-byte code page the labels were measured in.
int CodePageBytes(wxUniChar c)
{
    return c.GetValue() < 0x80 ? 1 : 2;
}

} // namespace

CFlatTabCtrl::CFlatTabCtrl(wxWindow* parent, wxWindowID id, long tabStyle)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
    , m_tabStyle(tabStyle)
{
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kStripGrey);
    RecreateFonts();
    CreateButtons();
    // The link is made whatever the style bits say, and OnSize uses it without a null check; the
    // four buttons are checked because their style bits may be off.
    m_pLink = new CLinkStatic(this, IDC_REFRESH_LINK, wxString::FromUTF8("重刷新"), wxPoint(110, 10),
                              wxSize(60, 20));
}

void CFlatTabCtrl::CreateButtons()
{
    const wxColour enabled(0, 0, 0), disabled(0x80, 0x80, 0x80);
    auto make = [&](int id, int x, FaceShape shape) {
        auto* button = new CMetaFileButton(this, id, wxPoint(x, 0), wxSize(25, 25));
        button->SetMetaFiles(MakeFace(shape, enabled), {}, {}, MakeFace(shape, disabled));
        return button;
    };
    if (m_tabStyle & kStyleHomeEnd) {
        m_pHome = make(IDC_TAB_HOME, 1, FaceShape::Home);
        m_pEnd = make(IDC_TAB_END, 78, FaceShape::End);
    }
    if (m_tabStyle & kStyleArrows) {
        m_pLeft = make(IDC_TAB_LEFT, 26, FaceShape::LeftArrow);
        m_pRight = make(IDC_TAB_RIGHT, 52, FaceShape::RightArrow);
        // There are no tabs to scroll yet; UpdateButtons enables the arrows once the tabs need
        // them.
        m_pLeft->Disable();
        m_pRight->Disable();
    }
}

CMetaFileButton* CFlatTabCtrl::GetButton(int id) const
{
    switch (id) {
    case IDC_TAB_LEFT: return m_pLeft;
    case IDC_TAB_RIGHT: return m_pRight;
    case IDC_TAB_HOME: return m_pHome;
    case IDC_TAB_END: return m_pEnd;
    }
    return nullptr;
}

// The order matters: widths are measured with the new font, the scroll offset depends on the
// widths, and the buttons depend on both.
void CFlatTabCtrl::SetLabelFontHeight(int pixels)
{
    m_nLabelFontHeight = pixels;
    RecreateFonts();
    RecomputeTotalWidth();
    KeepSelectedInView();
    UpdateButtons();
    Refresh();
}

void CFlatTabCtrl::RecreateFonts()
{
    // Both labels use the same thin CJK font, as the original pair did.
    wxFontInfo info(wxSize(0, m_nLabelFontHeight));
    info.FaceName(kLabelFace).Weight(wxFONTWEIGHT_THIN);
    m_fontNormal = wxFont(info);
    m_fontSelected = wxFont(info);
}

// A character is counted before it is added, so one that would cross the limit is dropped whole.
// Of thirteen Chinese characters twelve stay (24 bytes), as the next would make 26, over 25.
wxString CFlatTabCtrl::ShortLabel(const wxString& label)
{
    wxString out;
    int bytes = 0;
    for (wxUniChar c : label) {
        bytes += CodePageBytes(c);
        if (bytes > kShortLabelBytes)
            break;
        out += c;
    }
    return out + "...";
}

// Measured with the selected font even for other tabs, so selecting a tab cannot change its width
// and shift its neighbours.
int CFlatTabCtrl::LabelTextWidth(int index) const
{
    int width = 0, height = 0;
    GetTextExtent(m_labels[size_t(index)], &width, &height, nullptr, nullptr, &m_fontSelected);
    return width;
}

// The strip height serves as padding beside the text. At height 26, a text of 100 pixels gives 126
// and one of 200 is capped to give 176. A change of height therefore changes the widths too.
int CFlatTabCtrl::TabWidth(int index) const
{
    return std::min(LabelTextWidth(index), kLabelWidthCap) + m_nHeight;
}

wxRect CFlatTabCtrl::CloseBoxRect() const
{
    // A lone tab has no close box; DrawTab leaves out the glyph under the same condition, and the
    // two must stay in step.
    if (m_nSel < 0 || m_nSel >= GetItemCount() || GetItemCount() < 2)
        return {};
    int drawnLeft = kTabAreaStart + DrawnLeft(m_nSel) - m_nScroll;
    wxRect box(drawnLeft + TabWidth(m_nSel) + 1 - kCloseBoxWidth, 0, kCloseBoxWidth, kCloseBoxHeight);
    // Tabs scrolled under the buttons are not there to be clicked.
    return box.x >= kTabAreaStart ? box : wxRect();
}

// Left edge for hit testing and for the arrow buttons. With tabs 100 wide, the third starts at 196
// here but at 200 in DrawnLeft.
int CFlatTabCtrl::UnscrolledLeft(int index) const
{
    int left = 0;
    for (int j = 0; j < index; ++j)
        left += TabWidth(j) - 2;
    return left;
}

int CFlatTabCtrl::DrawnLeft(int index) const
{
    int left = 0;
    for (int j = 0; j < index; ++j)
        left += TabWidth(j);
    return left;
}

// Moves the offset only as far as needed. In a strip 600 wide, a tab of width 100 drawn at 550
// ends at 652, so the offset grows by 52. For a tab wider than the visible area the second limit
// stops at its left end.
void CFlatTabCtrl::KeepSelectedInView()
{
    if (m_nSel < 0 || m_nSel >= GetItemCount() || m_nWidth <= kTabAreaStart)
        return;
    int left = kTabAreaStart + DrawnLeft(m_nSel) - m_nScroll;
    int right = left + TabWidth(m_nSel) + 2;
    if (left < kTabAreaStart)
        m_nScroll -= kTabAreaStart - left;
    else if (right > m_nWidth)
        m_nScroll += std::min(right - m_nWidth, left - kTabAreaStart);   // its left end first
}

void CFlatTabCtrl::RecomputeTotalWidth()
{
    // The 2 extra pixels hold the right edge line of the last tab, which DrawTab puts at x + w +
    // 1.
    int total = 2;
    for (int i = 0; i < GetItemCount(); ++i)
        total += TabWidth(i);
    m_nTotalWidth = total;
}

bool CFlatTabCtrl::GetItemRect(int index, wxRect& rect) const
{
    if (index < 0 || index >= GetItemCount())
        return false;
    int left = kTabAreaStart + UnscrolledLeft(index) - m_nScroll;
    rect = wxRect(left, 0, TabWidth(index), m_nHeight);
    return true;
}

int CFlatTabCtrl::HitTest(const wxPoint& point) const
{
    // Scrolled tabs reach under the buttons and the link, so points left of the tab area must not
    // hit them.
    if (point.x < kTabAreaStart || GetItemCount() == 0)
        return -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        wxRect r;
        GetItemRect(i, r);
        // Both ends are inclusive, so the column shared with the next tab belongs to the earlier
        // one.
        if (r.x <= point.x && point.x <= r.x + r.width - 2)
            return i;
    }
    return -1;
}

int CFlatTabCtrl::InsertItem(int index, const wxString& label, wxWindow* data)
{
    if (index < 0 || index > GetItemCount())
        return -1;
    m_labels.push_back(label);
    m_data.push_back(data);
    m_tooltips.push_back(label);
    if (GetItemCount() == 1)
        m_nSel = 0;
    RecomputeTotalWidth();
    UpdateButtons();
    Refresh();
    return index;
}

bool CFlatTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_labels.erase(m_labels.begin() + index);
    m_data.erase(m_data.begin() + index);
    m_tooltips.erase(m_tooltips.begin() + index);
    // The selected tab stays selected when a tab before it goes.
    if (index < m_nSel)
        --m_nSel;
    // The tab is already gone here, so handlers see the shortened list. If the selected tab was
    // removed, its index now names the tab that followed; with four tabs left, a selection of 4
    // becomes 3.
    if (SendSelChanging()) {
        if (m_nSel >= GetItemCount() && GetItemCount() > 0)
            m_nSel = GetItemCount() - 1;
        Refresh();
        SendSelChange();
    }
    RecomputeTotalWidth();
    UpdateButtons();
    Refresh();
    return true;
}

// Sends no events itself; OnLeftDown sends them around this call, so selecting from code stays
// silent.
int CFlatTabCtrl::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount())
        return -1;
    int old = m_nSel;
    m_nSel = index;
    KeepSelectedInView();
    UpdateButtons();
    Refresh();
    return old;
}

bool CFlatTabCtrl::SetItemText(int index, const wxString& text)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_labels[size_t(index)] = text;
    // The new text replaces the tooltip as well, so a different tooltip has to be set after the
    // label.
    m_tooltips[size_t(index)] = text;
    RecomputeTotalWidth();
    // A page's title arrives after its tab was selected and may widen it past the edge.
    KeepSelectedInView();
    UpdateButtons();
    Refresh();
    return true;
}

bool CFlatTabCtrl::SetTooltipText(int index, const wxString& text)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_tooltips[size_t(index)] = text;
    return true;
}

bool CFlatTabCtrl::SetItemTextByData(wxWindow* data, const wxString& text)
{
    if (!data)
        return false;
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_data[size_t(i)] == data)
            return SetItemText(i, text);
    return false;
}

bool CFlatTabCtrl::SelectItemByData(wxWindow* data)
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_data[size_t(i)] == data) {
            SetCurSel(i);
            return true;
        }
    return false;
}

wxString CFlatTabCtrl::GetItemText(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_labels[size_t(index)] : wxString();
}

wxString CFlatTabCtrl::GetTooltipText(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_tooltips[size_t(index)] : wxString();
}

wxWindow* CFlatTabCtrl::GetItemData(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_data[size_t(index)] : nullptr;
}

wxString CFlatTabCtrl::GetShownTooltip() const
{
    return m_shownTooltip;
}

void CFlatTabCtrl::UpdateButtons()
{
    bool canGoLeft = m_nScroll != 0;
    // The right side is reached when the visible end passes the strip's end. With width 600, total
    // 502 and offset 0, 600 is below 669, so the right buttons are enabled.
    bool canGoRight = m_nWidth + m_nScroll < kTabAreaStart + m_nTotalWidth + 1;
    if (m_pLeft)
        m_pLeft->Enable(canGoLeft);
    if (m_pHome)
        m_pHome->Enable(canGoLeft);
    if (m_pRight)
        m_pRight->Enable(canGoRight);
    if (m_pEnd)
        m_pEnd->Enable(canGoRight);
}

// The handler runs before this returns, and its veto makes the result false; with no handler the
// change is allowed.
bool CFlatTabCtrl::SendSelChanging()
{
    wxNotifyEvent event(wxEVT_TCN_SELCHANGING, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
    return event.IsAllowed();
}

void CFlatTabCtrl::SendSelChange()
{
    wxNotifyEvent event(wxEVT_TCN_SELCHANGE, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void CFlatTabCtrl::OnScrollButton(wxCommandEvent& event)
{
    // Finds the first visible tab. The probe is one pixel inside, because the first column of a
    // tab scrolled to the edge still counts as its left neighbour's.
    int first = HitTest(wxPoint(kTabAreaStart + 1, 1));
    switch (event.GetId()) {
    case IDC_TAB_LEFT:
        if (first < 0)
            return;
        m_nScroll = first == 0 ? 0 : UnscrolledLeft(first - 1);
        break;
    case IDC_TAB_RIGHT:
        if (first < 0)
            return;
        m_nScroll = UnscrolledLeft(std::min(first + 1, GetItemCount() - 1));
        break;
    case IDC_TAB_HOME:
        m_nScroll = 0;
        break;
    case IDC_TAB_END:
        // The smallest offset at which UpdateButtons finds nothing further to the right, so End
        // and the right arrow go grey.
        m_nScroll = kTabAreaStart + m_nTotalWidth - m_nWidth + 1;
        break;
    }
    UpdateButtons();
    Refresh();
}

void CFlatTabCtrl::OnRefreshLink(wxCommandEvent&)
{
    // The frame's refresh command reloads the page it shows.
    wxCommandEvent refresh(wxEVT_MENU, ID_VIEW_REFRESH);
    refresh.SetEventObject(this);
    ProcessWindowEvent(refresh);
}

void CFlatTabCtrl::OnSize(wxSizeEvent& event)
{
    m_nWidth = event.GetSize().x;
    m_nHeight = event.GetSize().y;
    int cy = m_nHeight;
    if (m_pHome)
        m_pHome->SetSize(1, 0, 25, cy);
    if (m_pLeft)
        m_pLeft->SetSize(26, 0, 25, cy);
    if (m_pRight)
        m_pRight->SetSize(52, 0, 25, cy);
    if (m_pEnd)
        m_pEnd->SetSize(78, 0, 25, cy);
    // The height is kept at 1 or more when the strip is very low.
    m_pLink->SetSize(110, 3, 60, std::max(cy - 5, 1));
    RecreateFonts();
    // Tab widths include m_nHeight, so they must be summed again before the selected tab is
    // brought into view.
    RecomputeTotalWidth();
    KeepSelectedInView();
    UpdateButtons();
    Refresh();
}

void CFlatTabCtrl::OnLeftDown(wxMouseEvent& event)
{
    wxPoint point = event.GetPosition();
    int index = HitTest(point);
    // Tested before the tab hit, since the box's last columns can lie in the next tab's hit
    // rectangle and would select that tab. The return matters too: the command may remove a tab,
    // leaving index out of date.
    if (CloseBoxRect().Contains(point)) {
        wxCommandEvent close(wxEVT_MENU, ID_CLOSE_PAGE);
        close.SetEventObject(this);
        ProcessWindowEvent(close);
        return;
    }
    if (index >= 0 && index != m_nSel && SendSelChanging()) {
        SetCurSel(index);
        Refresh();
        SendSelChange();
    }
}

void CFlatTabCtrl::OnMotion(wxMouseEvent& event)
{
    if (!(m_tabStyle & kStyleTooltips))
        return;
    int index = HitTest(event.GetPosition());
    wxString text = index >= 0 ? m_tooltips[size_t(index)] : wxString();
    // Motion events come in streams; setting the tooltip only when its text changes keeps it from
    // being reset at each one.
    if (text == m_shownTooltip)
        return;
    m_shownTooltip = text;
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(text);
}

void CFlatTabCtrl::OnLeave(wxMouseEvent&)
{
    // Forgetting the text makes OnMotion set the tooltip again when the pointer returns to the
    // same tab.
    m_shownTooltip.clear();
    UnsetToolTip();
}

int CFlatTabCtrl::DrawTab(wxDC& dc, int index, int x, bool selected) const
{
    const wxString& label = m_labels[size_t(index)];
    int textWidth = LabelTextWidth(index);
    wxString shown = textWidth > kLabelWidthCap ? ShortLabel(label) : label;
    // Must match TabWidth, by which OnPaint advances and CloseBoxRect places the clickable box.
    int w = std::min(textWidth, kLabelWidthCap) + m_nHeight;
    if (selected) {
        // Open towards the page: the bottom edge lies below the strip.
        dc.SetPen(wxPen(kTabEdge));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(x, 0, w + 1, m_nHeight + 1);
    }
    dc.SetPen(wxPen(kTabEdge));
    // This line falls inside the next tab's area, as that tab starts at x + w.
    dc.DrawLine(x + w + 1, 0, x + w + 1, m_nHeight);
    dc.SetFont(selected ? m_fontSelected : m_fontNormal);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(selected ? *wxWHITE : kStripGrey);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    int labelHeight = dc.GetCharHeight();
    // Clipping keeps a long label out of most of the close glyph's corner; the lower limit of 0
    // covers tabs narrower than 11 pixels.
    dc.SetClippingRegion(x + 3, 5, std::max(w - 11, 0), labelHeight);
    dc.DrawText(shown, x + 3, 5);
    dc.DestroyClippingRegion();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (selected && GetItemCount() > 1) {
        // The close glyph: a small cross in the top right corner.
        int gx = x + w + 1 - kCloseBoxWidth + 2, gy = 4;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 2));
        dc.DrawLine(gx, gy, gx + 6, gy + 6);
        dc.DrawLine(gx + 6, gy, gx, gy + 6);
    }
    return w;
}

void CFlatTabCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const int L = kTabAreaStart;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kStripGrey));
    dc.DrawRectangle(0, 0, std::min(L, m_nWidth), m_nHeight);
    // Right of the strip: grey over a black baseline.
    int stripEnd = L + m_nTotalWidth - m_nScroll;
    if (stripEnd < m_nWidth) {
        dc.DrawRectangle(stripEnd, 0, m_nWidth - stripEnd, m_nHeight - 1);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(stripEnd, m_nHeight - 1, m_nWidth, m_nHeight - 1);
    }
    // A bitmap needs a positive size, and the height is 0 until the first size event.
    if (m_nHeight <= 0 || m_nTotalWidth <= 0)
        return;
    // The whole strip is drawn unscrolled off screen and then copied from the scroll offset, so a
    // partly scrolled tab is cut cleanly at the tab area's edge.
    wxBitmap strip(m_nTotalWidth, m_nHeight);
    wxMemoryDC mem(strip);
    mem.SetPen(*wxTRANSPARENT_PEN);
    mem.SetBrush(*wxBLACK_BRUSH);
    mem.DrawRectangle(0, 0, m_nTotalWidth, m_nHeight);
    mem.SetBrush(wxBrush(kStripGrey));
    // One row less than the black fill beneath it, which leaves the black baseline.
    mem.DrawRectangle(0, 0, m_nTotalWidth, m_nHeight - 1);
    int x = 0, selectedX = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (i == m_nSel)
            selectedX = x;
        else
            DrawTab(mem, i, x, false);
        x += TabWidth(i);
    }
    // Drawn last so that its white box and edge line lie over its neighbours and it covers the
    // baseline, joining the tab to the page below.
    if (m_nSel >= 0 && m_nSel < GetItemCount())
        DrawTab(mem, m_nSel, selectedX, true);
    // Copies no more than the window shows or the strip still has. With width 600, total 502 and
    // offset 98 it is 404, ending at 570, where the grey remainder began.
    int width = std::min(m_nWidth - L, m_nTotalWidth - m_nScroll);
    if (width > 0 && m_nScroll >= 0)
        dc.Blit(L, 0, width, m_nHeight, &mem, m_nScroll, 0);
}

// The docked, scrolling strip dialog.
#include "CScrollDialog.h"

#include "ShellServices.h"

#include <algorithm>

#include <wx/frame.h>
#include <wx/app.h>

// Scrolls a strip's content window in whole steps. CreateStrip builds the windows and runs
// OnInitDialog, which places the strip and records the content size; from then on a resize returns
// to the origin and works out new ranges. A scroll event is turned into a code, the code into a
// change held within the range, and the change into a shift of the content and its bar. Positions
// count steps, not pixels: content 1000 wide in a client 600 wide overflows by 400 / 8 = 50 steps.
void ScrollSteps::UpdateRanges(const wxSize& content, const wxSize& client)
{
    hOverflow = (content.x - client.x) / kStepX;
    vOverflow = (content.y - client.y) / kStepY;
    hMax = std::max(0, hOverflow);
    vMax = std::max(0, vOverflow);
    hPos = std::min(hPos, hMax);
    vPos = std::min(vPos, vMax);
}

// The clamp keeps the new position between 0 and hMax: at position 3 a page back asks for -8 and
// gets -3. THUMB_TRACK and the two ends are turned from a target into a difference first.
int ScrollSteps::HorizontalChange(Code code, int thumb) const
{
    int change = 0;
    switch (code) {
    case LINE_BACK: change = -1; break;
    case LINE_FORWARD: change = 1; break;
    case PAGE_BACK: change = -8; break;
    case PAGE_FORWARD: change = 8; break;
    case THUMB_TRACK: change = thumb - hPos; break;
    case TO_START: change = -hPos; break;
    case TO_END: change = hMax - hPos; break;
    case OTHER: break;
    }
    return std::clamp(change, -hPos, hMax - hPos);
}

int ScrollSteps::VerticalChange(Code code, int thumb) const
{
    // A page down is the whole overflow, so one page reaches the end; the minimum of 1 keeps the
    // page positive when nothing overflows, and the clamp then makes the change 0.
    const int page = vOverflow >= 1 ? vOverflow : 1;
    int change = 0;
    switch (code) {
    case LINE_BACK: change = -1; break;
    case LINE_FORWARD: change = 1; break;
    case PAGE_BACK: change = -page; break;
    case PAGE_FORWARD: change = page; break;
    case THUMB_TRACK: change = thumb - vPos; break;
    case TO_START: change = -vPos; break;
    case TO_END: change = vMax - vPos; break;
    case OTHER: break;
    }
    return std::clamp(change, -vPos, vMax - vPos);
}

CScrollDialog::CScrollDialog(unsigned nIDTemplate, wxWindow*) : m_nIDTemplate(nIDTemplate)
{
}

bool CScrollDialog::CreateStrip(wxWindow* pParent, const wxString& title)
{
    // Floating on the parent is asked for only when there is one, as that style needs a parent.
    if (!wxDialog::Create(pParent, wxID_ANY, title, wxDefaultPosition, wxSize(600, kStripHeight),
                          wxBORDER_SIMPLE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR
                              | (pParent ? wxFRAME_FLOAT_ON_PARENT : 0)))
        return false;
    m_pContent = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB);
    m_pContent->Bind(wxEVT_SCROLLWIN_TOP, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_BOTTOM, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_LINEUP, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_LINEDOWN, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_PAGEUP, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CScrollDialog::OnScroll, this);
    m_pContent->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CScrollDialog::OnScroll, this);
    Bind(wxEVT_SIZE, &CScrollDialog::OnSize, this);
    // The call is virtual, so a derived dialog's version runs here, when the content window
    // already exists to take its controls.
    return OnInitDialog();
}

bool CScrollDialog::OnInitDialog()
{
    RECT r;
    CShellServices* shell = Shell();
    // Without a client rectangle the strip keeps the size given at creation. With left 200, right
    // 1000 and bottom 700 it goes to 200, 555 and is 800 wide.
    if (shell && shell->GetMDIClientRect(&r))
        SetSize(r.left, r.bottom - kStripHeight, r.right - r.left, kStripHeight);
    m_pContent->SetSize(GetClientSize());
    m_steps.hPos = m_steps.vPos = 0;
    // The content starts as large as the client area, so nothing overflows until a derived dialog
    // widens the rectangle.
    m_rcContent = wxRect(wxPoint(0, 0), m_pContent->GetClientSize());
    // Set last: size events raised by the SetSize calls above are ignored by OnSize.
    m_bInitialized = true;
    return true;
}

void CScrollDialog::ResetScroll()
{
    if (!m_pContent)
        return;
    // Shifts the content back by the distance scrolled, 40 pixels for 5 steps across, so it must
    // come before the positions are cleared.
    m_pContent->ScrollWindow(m_steps.hPos * ScrollSteps::kStepX, m_steps.vPos * ScrollSteps::kStepY);
    m_steps.hPos = m_steps.vPos = 0;
    m_pContent->SetScrollPos(wxHORIZONTAL, 0);
    m_pContent->SetScrollPos(wxVERTICAL, 0);
}

void CScrollDialog::UpdateScrollRanges()
{
    if (!m_pContent)
        return;
    m_steps.UpdateRanges(m_rcContent.GetSize(), m_pContent->GetClientSize());
    // A range of 0 to max in steps: one step per thumb unit.
    m_pContent->SetScrollbar(wxHORIZONTAL, m_steps.hPos, 1, m_steps.hMax + 1, true);
    // With a thumb of 1, a range one above the maximum makes the maximum the last position: vMax
    // 20 gives 0 to 20.
    m_pContent->SetScrollbar(wxVERTICAL, m_steps.vPos, 1, m_steps.vMax + 1, true);
}

// The toolkit's event types are not compile-time constants, so they cannot be case labels. A thumb
// release falls through to OTHER and moves nothing, as tracking has already moved the content.
ScrollSteps::Code CScrollDialog::CodeOf(const wxEventType type)
{
    if (type == wxEVT_SCROLLWIN_LINEUP) return ScrollSteps::LINE_BACK;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) return ScrollSteps::LINE_FORWARD;
    if (type == wxEVT_SCROLLWIN_PAGEUP) return ScrollSteps::PAGE_BACK;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) return ScrollSteps::PAGE_FORWARD;
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) return ScrollSteps::THUMB_TRACK;
    if (type == wxEVT_SCROLLWIN_TOP) return ScrollSteps::TO_START;
    if (type == wxEVT_SCROLLWIN_BOTTOM) return ScrollSteps::TO_END;
    return ScrollSteps::OTHER;
}

void CScrollDialog::OnScroll(wxScrollWinEvent& event)
{
    ScrollSteps::Code code = CodeOf(event.GetEventType());
    if (event.GetOrientation() == wxHORIZONTAL) {
        int change = m_steps.HorizontalChange(code, event.GetPosition());
        if (change) {
            m_steps.hPos += change;
            // The content moves against the position, and its child controls move with it: 2 steps
            // forward shift it 16 pixels left.
            m_pContent->ScrollWindow(-change * ScrollSteps::kStepX, 0);
            m_pContent->SetScrollPos(wxHORIZONTAL, m_steps.hPos);
        }
    }
    else {
        int change = m_steps.VerticalChange(code, event.GetPosition());
        if (change) {
            m_steps.vPos += change;
            m_pContent->ScrollWindow(0, -change * ScrollSteps::kStepY);
            m_pContent->SetScrollPos(wxVERTICAL, m_steps.vPos);
        }
    }
}

void CScrollDialog::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!m_bInitialized)
        return;
    m_pContent->SetSize(GetClientSize());
    // Must precede the new ranges: they may cut the positions, and the shift back needs the old
    // ones.
    ResetScroll();
    UpdateScrollRanges();
}

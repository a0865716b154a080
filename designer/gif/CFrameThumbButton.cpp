#include "CFrameThumbButton.h"

#include "CDialogBar.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "GbkText.h"
#include "GifAnimation.h"
#include "PxImage.h"
#include "WxImageBridge.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>

wxDEFINE_EVENT(wxEVT_GIF_FRAME_COMMAND, wxCommandEvent);

namespace {
constexpr int kThumbSide = 63;
const wxPoint kThumbOrigin(7, 19);
const wxRect kTitleRect(1, 2, 76, 12);
const wxRect kDelayRect(1, 84, 76, 12);
// Ids of the context menu's entries; the menu's own, so they meet no command of the frame.
constexpr int kMenuFirst = wxID_HIGHEST + 1;
const wxColour kStateColours[2] = {wxColour(214, 222, 236), wxColour(58, 96, 160)};

using Clock = std::chrono::steady_clock;
// Paints closer together than this belong to one turn of the event loop.
constexpr auto kSameTurn = std::chrono::milliseconds(5);
// The time the thumbnails of one turn may take, and the wait before a left-out one is made.
constexpr auto kTurnBudget = std::chrono::milliseconds(40);
constexpr int kLaterMs = 60;
Clock::time_point g_lastPaintEnd;
Clock::duration g_turnSpent{};
}  // namespace

bool CFrameThumbButton::Create(wxWindow* parent, const wxString& title, int index, bool startsGroup)
{
    if (!wxControl::Create(parent, kFirstId + index, wxDefaultPosition, wxSize(kWidth, kHeight),
                           wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | (startsGroup ? wxRB_GROUP : 0)))
        return false;
    SetLabel(title);
    CDialogBar::SetAccessibleName(this, title);
    m_nIndex = index;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFrameThumbButton::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &CFrameThumbButton::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CFrameThumbButton::OnRightUp, this);
    m_later.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Repaint(); });
    return true;
}

bool CFrameThumbButton::SetCheckState(int state)
{
    if (state >= kStates || state < 0)
        return false;
    if (state != m_nCheck) {
        m_nCheck = state;
        wxControl::Refresh(false);
    }
    return true;
}

void CFrameThumbButton::Refresh(bool eraseBackground, const wxRect* rect)
{
    m_bThumbnailStale = true;
    wxControl::Refresh(eraseBackground, rect);
}

std::string CFrameThumbButton::ShownTitle(const std::string& utf8)
{
    std::string gbk = Utf8ToGbk(utf8);
    if (gbk.size() <= 10)
        return utf8;
    // A cut through a two-byte character drops its first half.
    size_t cut = 0;
    while (cut < 10) {
        size_t step = (static_cast<unsigned char>(gbk[cut]) >= 0x81) ? 2 : 1;
        if (cut + step > 10)
            break;
        cut += step;
    }
    return GbkToUtf8(gbk.substr(0, cut)) + "..";
}

wxRect CFrameThumbButton::ThumbnailBox(long width, long height)
{
    wxRect box;
    if (width >= 64 || height >= 64) {
        float scale = std::min(float(kThumbSide) / float(width), float(kThumbSide) / float(height));
        float w = float(width) * scale, h = float(height) * scale;
        box = wxRect(int((kThumbSide - w) * 0.5f), int((kThumbSide - h) * 0.5f), int(w), int(h));
    }
    else {
        box = wxRect(int((kThumbSide - width) / 2), int((kThumbSide - height) / 2), int(width), int(height));
    }
    box.Offset(kThumbOrigin);
    return box;
}

void CFrameThumbButton::TakePendingDelay()
{
    if (m_bDelayPending && m_pView && m_pView->GetImage()) {
        m_bDelayPending = false;
        m_dDelay = GifFrameDelaySeconds(m_pView->GetFrameDelay());
    }
}

void CFrameThumbButton::FollowDocumentTitle()
{
    // Documents made for frames are named after their view came: the title is read when drawn.
    CTesvanDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    const wxString title = doc->GetUserReadableName();
    if (!title.empty() && title != GetLabel()) {
        SetLabel(title);
        CDialogBar::SetAccessibleName(this, title);
    }
}

void CFrameThumbButton::MakeThumbnail()
{
    TakePendingDelay();
    // An opened animation's frame keeps its pixels in a layer and leaves the picture itself
    // empty: the thumbnail is the picture drawn with its layers, whichever holds the pixels.
    PxImage* image = m_pView ? m_pView->GetImage() : nullptr;
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        m_bThumbnailStale = false;
        m_thumbnail = wxBitmap();
        return;
    }
    const wxRect box = ThumbnailBox(image->GetWidth(), image->GetHeight());
    if (box.IsEmpty()) {
        m_bThumbnailStale = false;
        m_thumbnail = wxBitmap();
        return;
    }
    // The design is drawn at twice the box's size, not at its own: a strip beside a day's
    // photos would otherwise compose every one of them whole. The box average then smooths it.
    const double scale = std::min(1.0, 2.0 * std::max(double(box.width) / double(image->GetWidth()),
                                                      double(box.height) / double(image->GetHeight())));
    PxImage flat;
    if (!m_pView->FlattenScaled(flat, scale) || !flat.IsValid())
        return;   // a job holds the picture: the old thumbnail stays until its end redraws
    m_bThumbnailStale = false;
    wxImage picture = ToWxImage(flat);
    if (!picture.IsOk()) {
        m_thumbnail = wxBitmap();
        return;
    }
    if (picture.GetWidth() != box.width || picture.GetHeight() != box.height)
        picture.Rescale(box.width, box.height, wxIMAGE_QUALITY_BOX_AVERAGE);
    m_thumbnail = wxBitmap(picture);
}

bool CFrameThumbButton::MayMakeThumbnailNow()
{
    const Clock::time_point now = Clock::now();
    if (now - g_lastPaintEnd > kSameTurn)
        g_turnSpent = Clock::duration{};
    return g_turnSpent < kTurnBudget;
}

void CFrameThumbButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kStateColours[m_nCheck]));
    dc.Clear();
    if (!m_pView)
        return;
    if (m_bThumbnailStale) {
        if (MayMakeThumbnailNow()) {
            const Clock::time_point began = Clock::now();
            MakeThumbnail();
            g_turnSpent += Clock::now() - began;
        } else if (!m_later.IsRunning()) {
            m_later.StartOnce(kLaterMs);
        }
        g_lastPaintEnd = Clock::now();
    }
    FollowDocumentTitle();
    dc.SetFont(wxFont(wxFontInfo(8)));
    dc.SetTextForeground(m_nCheck == 1 ? *wxWHITE : *wxBLACK);
    if (!GetLabel().empty()) {
        dc.DrawLabel(wxString::FromUTF8(ShownTitle(GetLabel().utf8_string())), kTitleRect, wxALIGN_CENTER);
        dc.DrawLabel(wxString::Format("%.3fS", m_dDelay), kDelayRect, wxALIGN_CENTER);
        dc.DrawLabel(wxString::Format("#%d", m_nIndex + 1), kDelayRect, wxALIGN_RIGHT | wxALIGN_BOTTOM);
    }
    PxImage* image = m_pView->GetImage();
    if (!image)
        return;
    wxRect box = ThumbnailBox(image->GetWidth(), image->GetHeight());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    if (m_thumbnail.IsOk())
        dc.DrawBitmap(m_thumbnail, box.GetTopLeft(), true);
    // A sunken edge round the box: grey above and left, black below and right.
    wxRect edge = box.Inflate(1);
    dc.SetPen(wxPen(wxColour(100, 100, 100)));
    dc.DrawLine(edge.GetLeft(), edge.GetTop(), edge.GetRight(), edge.GetTop());
    dc.DrawLine(edge.GetLeft(), edge.GetTop(), edge.GetLeft(), edge.GetBottom());
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(edge.GetLeft(), edge.GetBottom(), edge.GetRight() + 1, edge.GetBottom());
    dc.DrawLine(edge.GetRight(), edge.GetTop(), edge.GetRight(), edge.GetBottom());
}

void CFrameThumbButton::UncheckGroup()
{
    for (wxWindow* sibling : GetParent()->GetChildren())
        if (auto* other = dynamic_cast<CFrameThumbButton*>(sibling); other && other != this)
            other->SetCheckState(0);
}

void CFrameThumbButton::OnLeftUp(wxMouseEvent& event)
{
    UncheckGroup();
    SetCheckState(1);
    PostCommand(GIF_FRAME_SELECT);
    event.Skip();
}

void CFrameThumbButton::OnRightUp(wxMouseEvent& event)
{
    static const char* const kEntries[] = {"插入", "复制", "删除", "后移一帧", "前移一帧", "帧间隔"};
    wxMenu menu;
    for (int i = 0; i < 6; i++)
        menu.Append(kMenuFirst + i, wxString::FromUTF8(kEntries[i]));
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen >= kMenuFirst && chosen < kMenuFirst + 6)
        PostCommand(GIF_FRAME_INSERT + (chosen - kMenuFirst));
    event.Skip();
}

void CFrameThumbButton::PostCommand(int command)
{
    wxCommandEvent message(wxEVT_GIF_FRAME_COMMAND);
    message.SetInt(command);
    message.SetExtraLong(m_nIndex);
    wxPostEvent(GetParent(), message);
}

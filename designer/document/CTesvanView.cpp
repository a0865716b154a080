// The picture view.
#include "CTesvanView.h"

#include "CChildFrame.h"
#include "PxImage.h"
#include "WxImageBridge.h"

#include <mutex>

#include <wx/dcclient.h>
#include <wx/frame.h>

// Composing and painting are separate steps here. An update from the document reaches OnUpdate,
// which has Compose build the bitmap m_composed, sets the scroll range and asks for a repaint; the
// canvas then hands its paint event to OnDraw, which just copies that bitmap. ImageRect places the
// bitmap for painting and for the coordinate conversions alike, so the two agree. The canvas
// exists from OnCreate to OnClose, and code outside that span has to expect a null m_pCanvas.
wxIMPLEMENT_DYNAMIC_CLASS(CTesvanView, wxView);

namespace {

const wxColour kClientBackground(0xE7, 0xE7, 0xE7);

// The canvas hands its painting to the view.
class CViewCanvas : public wxScrolledCanvas {
public:
    CViewCanvas(wxWindow* parent, CTesvanView* view)
        : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxHSCROLL | wxVSCROLL), m_pView(view)
    {
        SetBackgroundColour(kClientBackground);
        SetScrollRate(8, 8);
        // The bars come once the window has its size: a bar laid out in a window smaller than
        // itself upsets the toolkit.
        ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
        // Skip() lets the scrolled window do its own size handling too. Both sides must exceed 40
        // pixels: 41 by 41 brings the bars, 40 by 300 does not.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            if (event.GetSize().x > 40 && event.GetSize().y > 40)
                ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
        });
    }
    void OnDraw(wxDC& dc) override
    {
        // Null once the view has closed; a late paint event then draws nothing.
        if (m_pView)
            m_pView->OnDraw(&dc);
    }
    CTesvanView* m_pView;
};

} // namespace

bool CTesvanView::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    CChildFrame* frame = CChildFrame::CreateFor(doc, this);
    if (!frame)
        return false;
    // The canvas is a child window of the frame, which deletes it; the view only keeps a pointer.
    m_pCanvas = new CViewCanvas(frame, this);
    m_pCanvas->SetSize(frame->GetClientSize());
    SetFrame(frame);
    frame->Show();
    return true;
}

bool CTesvanView::OnClose(bool deleteWindow)
{
    if (!wxView::OnClose(deleteWindow))
        return false;
    // The canvas can outlive this call, so its way back to the view is cut before the frame is
    // destroyed. A close refused above leaves everything in place.
    if (m_pCanvas)
        static_cast<CViewCanvas*>(m_pCanvas)->m_pView = nullptr;
    m_pCanvas = nullptr;
    if (deleteWindow && GetFrame()) {
        GetFrame()->Destroy();
        SetFrame(nullptr);
    }
    return true;
}

// The design flattened at 100 % and scaled to the zoom; while a job holds the picture the
// last composition stays.
void CTesvanView::Compose()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    // Returning before m_composed is cleared is what keeps the last picture on screen during a
    // job.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    // Cleared first, so that a missing picture or a failed step below leaves an empty view and not
    // an outdated picture.
    m_composed = wxBitmap();
    if (!doc->m_pImage)
        return;
    PxImage flat;
    if (!FlattenPicture(*doc->m_pImage, flat))
        return;
    wxImage image = ToWxImage(flat);
    if (!image.IsOk())
        return;
    const float zoom = doc->GetZoom();
    // Fractions are cut off and the result is at least 1, as an image cannot be scaled to nothing:
    // 301 pixels at 0.5 give 150, and 1 pixel at 0.25 gives 1.
    const int width = std::max(1, int(image.GetWidth() * zoom));
    const int height = std::max(1, int(image.GetHeight() * zoom));
    if (width != image.GetWidth() || height != image.GetHeight())
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    m_composed = wxBitmap(image);
}

wxRect CTesvanView::ImageRect() const
{
    if (!m_composed.IsOk() || !m_pCanvas)
        return wxRect();
    wxSize client = m_pCanvas->GetClientSize();
    wxSize size = m_composed.GetSize();
    // Half the spare room goes on each side: a client width of 800 and a picture of 600 give x =
    // 100. A picture of 1000 would give -100, which becomes 0.
    return wxRect(std::max(0, (client.x - size.x) / 2), std::max(0, (client.y - size.y) / 2), size.x, size.y);
}

void CTesvanView::OnDraw(wxDC* dc)
{
    if (m_composed.IsOk())
        dc->DrawBitmap(m_composed, ImageRect().GetTopLeft(), false);
}

void CTesvanView::OnUpdate(wxView*, wxObject* hint)
{
    Compose();
    if (m_pCanvas) {
        // An update without a hint counts as a replaced picture. Other hints compose and repaint
        // but leave the scroll range alone.
        if (GetViewHint(hint) == HINT_IMAGE_REPLACED || !hint) {
            wxSize size = m_composed.IsOk() ? m_composed.GetSize() : wxSize(0, 0);
            m_pCanvas->SetVirtualSize(size);
        }
        m_pCanvas->Refresh();
    }
}

void CTesvanView::ResetSelection()
{
    m_rcSelection = RECT{};
}

RECT CTesvanView::GetImageRect()
{
    wxRect r = ImageRect();
    // wxRect's right and bottom are the last pixels inside, RECT's are one past them: x = 100 and
    // width 600 give GetRight() 699 and a right edge of 700.
    return RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

POINT CTesvanView::GetScrollPosition() const
{
    if (!m_pCanvas)
        return POINT{};
    wxPoint p = m_pCanvas->CalcUnscrolledPosition(wxPoint(0, 0));
    return POINT{p.x, p.y};
}

POINT CTesvanView::ViewToImage(POINT p) const
{
    CTesvanDoc* doc = GetDocument();
    float zoom = doc ? doc->GetZoom() : 1.0f;
    wxRect r = ImageRect();
    // At zoom 2 with the picture at x = 100, a point at 300 maps to 100. The result is not
    // clamped: a point at 50 gives -25, so callers must check the bounds.
    return POINT{LONG((p.x - r.x) / zoom), LONG((p.y - r.y) / zoom)};
}

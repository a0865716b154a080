/*
 * Plays a layered image as a looping child window over a view's canvas and connects it to the view
 * through hooks. The play hook reuses or creates the player, hands it a borrowed animation and an
 * owned background, then starts it. From there each step requests a repaint and arms a one-shot
 * timer, whose tick advances the frame index and takes the next step. Painting reads the same
 * index and running flag, so the loop itself draws nothing. Because the animation is borrowed, the
 * hooks that end playback stop the loop and then clear the pointer.
 */
#include "CGifPreviewCtrl.h"

#include "CTesvanView.h"
#include "GdiCanvas.h"
#include "PxImage.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

CGifPreviewCtrl::CGifPreviewCtrl() : m_timer(this) {}

CGifPreviewCtrl::~CGifPreviewCtrl()
{
    m_timer.Stop();
}

bool CGifPreviewCtrl::Create(wxWindow* parent)
{
    if (!wxWindow::Create(parent, IDC_PLAYER, wxPoint(0, 0), wxSize(0, 0), wxBORDER_NONE))
        return false;
    // wxAutoBufferedPaintDC requires this style, which also keeps the background from being erased
    // before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CGifPreviewCtrl::OnPaint, this);
    Bind(wxEVT_TIMER, &CGifPreviewCtrl::OnTimer, this);
    // Going away stops the loop before the window does.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events propagate up from child windows, so only the player's own one may end the
        // loop.
        if (event.GetEventObject() == this)
            Stop();
        event.Skip();
    });
    return true;
}

int CGifPreviewCtrl::FrameMilliseconds(const PxImage& frame)
{
    const long delay = long(frame.GetFrameDelay());
    return delay <= 0 ? 1000 : int(delay * 10);
}

void CGifPreviewCtrl::Play()
{
    if (m_bRunning || !m_pAnimation || m_pAnimation->GetNumLayers() <= 1)
        return;
    m_bRunning = true;
    m_nFrames = long(m_pAnimation->GetNumLayers());
    ShowStep();
}

void CGifPreviewCtrl::Stop()
{
    if (!m_bRunning)
        return;
    m_timer.Stop();
    m_bRunning = false;
    // The frame index stays where it was; the repaint shows layer 0 because the running flag is
    // now false.
    Refresh(false);
}

// Shows the current frame and waits out its delay; frames without pixels are passed over.
void CGifPreviewCtrl::ShowStep()
{
    // Each pass either arms the timer and returns or skips one empty frame. With three layers of
    // which only layer 2 has pixels, a start at 0 skips 0 and 1 and waits on 2.
    for (long passed = 0; m_bRunning; passed++) {
        Refresh(false);
        if (m_nFrame < 0 || m_nFrame >= m_nFrames) {
            // The loop ends by itself only when the frames went from under it.
            m_nFrame = 0;
            m_bRunning = false;
            return;
        }
        const PxImage* frame = m_pAnimation->GetLayer(m_nFrame);
        if (frame && frame->IsValid()) {
            m_timer.StartOnce(FrameMilliseconds(*frame));
            return;
        }
        if (passed >= m_nFrames) {
            // No frame has pixels: look again in a second rather than spin.
            m_timer.StartOnce(1000);
            return;
        }
        Advance();
    }
}

void CGifPreviewCtrl::Advance()
{
    const long count = m_pAnimation ? long(m_pAnimation->GetNumLayers()) : 0;
    // Wraps on the live layer count: with 3 layers, 2 goes to 0. Without an animation the count is
    // 0 and the index returns to 0.
    m_nFrame = m_nFrame >= count - 1 ? 0 : m_nFrame + 1;
}

void CGifPreviewCtrl::OnTimer(wxTimerEvent&)
{
    // A late tick after Stop must go no further, since ShowStep uses the animation without a null
    // check.
    if (!m_bRunning)
        return;
    Advance();
    ShowStep();
}

void CGifPreviewCtrl::OnPaint(wxPaintEvent&)
{
    // A paint handler must create its paint DC even when it then returns without drawing.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const long n = m_pAnimation ? long(m_pAnimation->GetNumLayers()) : 0;
    if (n <= 0 || m_nFrame < 0 || m_nFrame >= n || size.x <= 0 || size.y <= 0)
        return;
    GdiCanvas canvas(size.x, size.y);
    if (!canvas.IsValid())
        return;
    canvas.Clear(RGB(255, 255, 255));
    const RECT client{0, 0, size.x, size.y};
    if (m_pBackground && m_pBackground->IsValid())
        m_pBackground->Draw(&canvas, client);
    PxImage* frame = m_pAnimation->GetLayer(m_nFrame);
    if (!m_bRunning || !frame || !frame->IsValid())
        frame = m_pAnimation->GetLayer(0);
    if (frame && frame->IsValid())
        frame->DrawInPath(&canvas, client, nullptr, false, true, 0, 0, 0, 0, 1.0);
    wxImage image(size.x, size.y, false);
    unsigned char* out = image.GetData();
    for (int y = 0; y < size.y; ++y) {
        const uint8_t* row = canvas.GetBits() + size_t(y) * size_t(canvas.GetStride());
        for (int x = 0; x < size.x; ++x, out += 3) {
            // The canvas holds four bytes per pixel, blue first, while wxImage packs red, green,
            // blue: pixel 5 takes bytes 22, 21 and 20.
            out[0] = row[4 * x + 2];
            out[1] = row[4 * x + 1];
            out[2] = row[4 * x];
        }
    }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}

namespace {
CGifPreviewCtrl* PlayerOf(const CTesvanView* view)
{
    wxWindow* canvas = view ? view->GetCanvas() : nullptr;
    return canvas ? dynamic_cast<CGifPreviewCtrl*>(canvas->FindWindow(CGifPreviewCtrl::IDC_PLAYER)) : nullptr;
}
}  // namespace

void BindGifPlayerHooks()
{
    CTesvanView::PanelHooks& hooks = CTesvanView::s_panels;
    hooks.isGifPlaying = [](const CTesvanView* view) {
        CGifPreviewCtrl* player = PlayerOf(view);
        return player && player->IsPlaying();
    };
    // Returns false and leaves topLeft unwritten unless a loop was running. The hidden player
    // remains a child of the canvas for the play hook to reuse.
    hooks.stopGifPlayer = [](CTesvanView* view, POINT* topLeft) {
        CGifPreviewCtrl* player = PlayerOf(view);
        if (!player || !player->IsPlaying())
            return false;
        player->Stop();
        player->Hide();
        const wxPoint at = player->GetPosition();
        if (topLeft)
            *topLeft = POINT{at.x, at.y};
        // The document turns the animation into frames and deletes it.
        player->m_pAnimation = nullptr;
        return true;
    };
    hooks.destroyGifPlayer = [](CTesvanView* view) {
        if (CGifPreviewCtrl* player = PlayerOf(view)) {
            player->Stop();
            player->m_pAnimation = nullptr;
            player->Hide();
            player->Destroy();
        }
    };
    hooks.playGif = [](CTesvanView* view, PxImage* animation, const RECT& client, PxImage* background) {
        // Taking ownership before the early returns frees the background on those paths too.
        std::unique_ptr<PxImage> owned(background);
        wxWindow* canvas = view->GetCanvas();
        if (!canvas)
            return;
        CGifPreviewCtrl* player = PlayerOf(view);
        if (!player) {
            player = new CGifPreviewCtrl;
            if (!player->Create(canvas)) {
                delete player;
                return;
            }
        }
        // A player still running would make Play return at once and keep the old frame count, so
        // it is stopped before the new animation goes in.
        player->Stop();
        player->m_pBackground = std::move(owned);
        player->m_pAnimation = animation;
        player->m_nFrame = 0;
        player->SetSize(int(client.left), int(client.top), int(client.right - client.left),
                        int(client.bottom - client.top));
        player->Show();
        player->Play();
    };
}

// The pulsing please-wait window.
#include "CThreadRunDlg.h"

#include "CMainFrame.h"
#include "ShellIds.h"

#include <wx/frame.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/stattext.h>

// Shows a small window that pulses while a polled job runs, then removes itself. Open makes the
// object, hands it the poll function and creates the window; OnInitDialog then sets up picture,
// texts and position and starts the timer. A tick moves the pulse, applies it and asks about the
// job. The finished job, the link, Esc and a close request all meet in End, which settles the end
// code and schedules the deletion, so the opener must not delete the dialog.
wxBEGIN_EVENT_TABLE(CThreadRunDlg, wxDialog)
    EVT_TIMER(wxID_ANY, CThreadRunDlg::OnTimer)
    EVT_ERASE_BACKGROUND(CThreadRunDlg::OnEraseBackground)
    EVT_PAINT(CThreadRunDlg::OnPaint)
    EVT_CHAR_HOOK(CThreadRunDlg::OnCharHook)
    EVT_CLOSE(CThreadRunDlg::OnClose)
wxEND_EVENT_TABLE()

CThreadRunDlg* g_pThreadRunDlg = nullptr;

// On the way up 250 becomes 260, which is cut back to 250 and turns the pulse, so 250 is returned
// twice in a row. On the way down 180 still passes and 170 turns it upwards again.
int PulseAlpha::Step()
{
    alpha += rising ? 10 : -10;
    if (alpha >= 256) {
        rising = false;
        alpha = 250;
    }
    else if (alpha < 180 && !rising) {
        rising = true;
    }
    return alpha;
}

CThreadRunDlg::CThreadRunDlg(wxWindow*) : m_timer(this, 1)
{
}

CThreadRunDlg::~CThreadRunDlg()
{
    // Whoever watches the window's end sees it while it is still this dialog (wx would send
    // the event from its base class's destructor, after this one has ended).
    SendDestroyEvent();
    // Destroy delays the deletion, so a newer dialog may already have taken the pointer; clearing
    // it unconditionally would lose that one.
    if (g_pThreadRunDlg == this)
        g_pThreadRunDlg = nullptr;
}

// Null means that the window could not be created. Otherwise the pointer goes stale once the
// dialog has ended and been deleted.
CThreadRunDlg* CThreadRunDlg::Open(wxWindow* pParent, std::function<bool()> isJobRunning)
{
    auto* dlg = new CThreadRunDlg(pParent);
    dlg->m_isJobRunning = std::move(isJobRunning);
    if (!dlg->Create(pParent)) {
        dlg->Destroy();
        return nullptr;
    }
    dlg->ShowWithoutActivating();
    return dlg;
}

bool CThreadRunDlg::Create(wxWindow* pParent)
{
    const long style = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR
                       | (pParent ? wxFRAME_FLOAT_ON_PARENT : wxSTAY_ON_TOP);
    if (!wxDialog::Create(pParent, IDD_THREAD_RUN, wxEmptyString, wxDefaultPosition,
                          wxSize(kPictureWidth, kPictureHeight), style))
        return false;
    OnInitDialog();
    return true;
}

void CThreadRunDlg::OnInitDialog()
{
    g_pThreadRunDlg = this;
    m_bCanFade = CanSetTransparent();
    if (m_bCanFade)
        SetTransparent(wxByte(m_pulse.alpha));
    m_picture = MakePicture();
    m_bPictureLoaded = m_picture.IsOk();
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    // The two texts of the window, transparent over the picture.
    auto* hint = new wxStaticText;
    auto* link = new wxStaticText;
    // wx wants the transparent style set before the native control exists, hence the empty
    // constructor and the separate Create.
    hint->SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    link->SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    hint->Create(this, wxID_ANY, wxString::FromUTF8("如果此窗口长时间不自动退出,请按键盘左上方\"ESC\"键!"),
                 wxPoint(55, 60));
    link->Create(this, IDC_THREAD_RUN_LINK, wxString::FromUTF8("或单击这里退出"), wxPoint(258, 80));
    link->SetForegroundColour(wxColour(0, 0, 255));
    link->SetCursor(wxCursor(wxCURSOR_HAND));
    // Mouse events do not travel up to the parent window, so the handler is bound to the text
    // itself.
    link->Bind(wxEVT_LEFT_UP, &CThreadRunDlg::OnLinkClicked, this);

    wxRect client;
    RECT r;
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (frame && frame->GetMDIClientRect(&r))
        client = wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    else if (GetParent())
        client = GetParent()->GetScreenRect();
    wxSize size(kPictureWidth, kPictureHeight);
    if (m_bPictureLoaded)
        size = m_picture.GetSize();
    // With an area of 1000 x 700 at (100, 200), the 385 x 102 picture goes to x = 100 + 307 = 407
    // and y = 200 + 299 = 499.
    SetSize(client.x + (client.width - size.x) / 2, client.y + (client.height - size.y) / 2,
            size.x, size.y);
    m_timer.Start(kTimerMs);
}

void CThreadRunDlg::OnTimer(wxTimerEvent&)
{
    int alpha = m_pulse.Step();
    if (m_bCanFade)
        SetTransparent(wxByte(alpha & 0xFF));
    if (m_onPulse)
        m_onPulse(alpha);
    // An empty function counts as a finished job, so the first tick would close the window.
    if (!m_isJobRunning || !m_isJobRunning())
        End(wxID_OK);
}

void CThreadRunDlg::End(int code)
{
    // The first reason wins: the deletion is delayed, so another event can still arrive here and
    // must not change the code.
    if (m_nEndCode)
        return;
    m_nEndCode = code;
    m_timer.Stop();
    Hide();
    Destroy();
}

void CThreadRunDlg::OnLinkClicked(wxMouseEvent&)
{
    End(wxID_OK);
}

void CThreadRunDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
        End(wxID_CANCEL);
    else
        event.Skip();
}

void CThreadRunDlg::OnClose(wxCloseEvent&)
{
    End(wxID_CANCEL);
}

void CThreadRunDlg::OnEraseBackground(wxEraseEvent& event)
{
    if (!m_bPictureLoaded)
        event.Skip();
}

void CThreadRunDlg::OnPaint(wxPaintEvent&)
{
    // The paint DC is made even when there is nothing to draw, because Windows repeats the paint
    // request until one has been.
    wxPaintDC dc(this);
    if (m_bPictureLoaded)
        dc.DrawBitmap(m_picture, 0, 0, false);
}

// Our own picture: a soft blue card with a title and three dots.
wxBitmap CThreadRunDlg::MakePicture()
{
    wxBitmap bitmap(kPictureWidth, kPictureHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, kPictureWidth, kPictureHeight), wxColour(0xF4, 0xF8, 0xFC),
                          wxColour(0xC8, 0xDC, 0xF0), wxSOUTH);
    dc.SetPen(wxPen(wxColour(0x5A, 0x8C, 0xC8), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, kPictureWidth - 2, kPictureHeight - 2);
    dc.SetBrush(wxBrush(wxColour(0x3C, 0x78, 0xC8)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < 3; i++)
        dc.DrawCircle(24 + i * 12, 28, 4 - i);
    wxFont font(wxFontInfo(13).Bold().FaceName("WenQuanYi Zen Hei"));
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(0x20, 0x40, 0x70));
    dc.DrawText(wxString::FromUTF8("正在处理图像,请稍候..."), 64, 16);
    // The bitmap has to leave the DC before others may draw with it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

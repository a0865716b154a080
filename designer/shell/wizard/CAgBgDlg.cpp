// The dimmed backdrop of the start wizard.
#include "CAgBgDlg.h"

#include "CSelectTypeDlg.h"
#include "ScreenBackdrop.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

namespace {
// Whether the X server shows the window: under a window manager a top-level window lies in a
// frame of the manager's, and until that frame is mapped too, what the window draws is lost.
bool Viewable(GtkWidget* widget)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !gtk_widget_get_mapped(widget))
        return false;
    if (!GDK_IS_X11_WINDOW(window))
        return true;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes)
           && attributes.map_state == IsViewable;
}

// Run after the main window's drawing: the backdrop's copy of the screen is taken once what the
// window drew has reached the server, a moment after this handler returns.
gboolean RunOnceDrawnOnScreen(GtkWidget* widget, cairo_t*, gpointer data)
{
    auto* mainWindow = static_cast<wxWindow*>(data);
    // A drawing before the window manager has shown the window is lost: the one that follows
    // its frame's mapping counts.
    if (!Viewable(widget))
        return FALSE;
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(RunOnceDrawnOnScreen), data);
    mainWindow->CallAfter([mainWindow] { CAgBgDlg::RunOverDrawnWindow(mainWindow); });
    return FALSE;
}

gboolean OnBackdropFocused(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* backdrop = static_cast<CAgBgDlg*>(data);
    backdrop->CallAfter([backdrop] { backdrop->OnInputUnderWizard(false); });
    return FALSE;
}

// Keys are taken as they reach the backdrop's window, before the toolkit looks for a focused
// control in it (it has none).
gboolean OnBackdropKey(GtkWidget*, GdkEvent* event, gpointer data)
{
    if (event->type != GDK_KEY_PRESS)
        return FALSE;
    auto* backdrop = static_cast<CAgBgDlg*>(data);
    const bool escape = event->key.keyval == GDK_KEY_Escape;
    backdrop->CallAfter([backdrop, escape] { backdrop->OnInputUnderWizard(escape); });
    return TRUE;
}

}  // namespace

CAgBgDlg::CAgBgDlg(wxWindow* mainWindow) : m_pMainWindow(mainWindow)
{
    Create(mainWindow, wxID_ANY, wxString(), wxDefaultPosition, wxSize(186, 95),
           wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_ERASE_BACKGROUND, &CAgBgDlg::OnEraseBackground, this);
    Bind(wxEVT_PAINT, &CAgBgDlg::OnPaint, this);
    WatchInput();
}

CAgBgDlg::~CAgBgDlg()
{
    if (GtkWidget* widget = GetHandle()) {
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnBackdropFocused), this);
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnBackdropKey), this);
    }
}

int CAgBgDlg::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CAgBgDlg::RunStartWizard(wxWindow* mainWindow)
{
    GtkWidget* widget = mainWindow ? mainWindow->GetHandle() : nullptr;
    if (!widget) {
        RunOverDrawnWindow(mainWindow);
        return;
    }
    // The backdrop dims a copy of the screen: the main window draws itself all over first, on
    // the screen (at a first start the window manager may not have shown it yet).
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(RunOnceDrawnOnScreen), mainWindow);
    g_signal_connect_after(widget, "draw", G_CALLBACK(RunOnceDrawnOnScreen), mainWindow);
    gtk_widget_queue_draw(widget);
}

void CAgBgDlg::RunOverDrawnWindow(wxWindow* mainWindow)
{
    // On the heap: the wizard on it goes first, when the pending windows are deleted.
    auto* backdrop = new CAgBgDlg(mainWindow);
    backdrop->m_nFollowUpDialog = kStartWizard;
    backdrop->ShowModal();
    backdrop->Destroy();
}

// Half transparent where the display can blend windows; where it cannot, a dimmed copy of the
// screen taken before the backdrop covers it. The copy is of the whole screen, so the backdrop
// shows the right part of it wherever the window manager puts it.
void CAgBgDlg::OnInitDialog()
{
    if (m_pMainWindow)
        SetSize(ScreenBackdrop::OuterRect(m_pMainWindow));
    if (ScreenBackdrop::DisplayBlends())
        SetTransparent(kAlpha);
    else {
        // What lay over the main window a moment ago (the menu that chose the command) has
        // left the screen: the main window draws the parts it uncovered before the copy.
        gdk_display_sync(gdk_display_get_default());
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_UI);
        if (m_pMainWindow)
            m_pMainWindow->Update();
        m_under = ScreenBackdrop::DimmedCopy(ScreenBackdrop::RootRect(), kAlpha);
    }
    if (m_nFollowUpDialog == kStartWizard)
        CallAfter([this] { OpenStartWizard(); });
}

void CAgBgDlg::OpenStartWizard()
{
    // The wizard takes the input while it is up; the backdrop only passes clicks and keys on to
    // it, so it holds no grab that would keep them from reaching either window. Not modal for
    // the toolkit either: under a window manager the backdrop may be put on the screen only
    // now, and a modal window grabs the input again as it shows, leaving the wizard deaf.
    if (GtkWidget* widget = GetHandle())
        gtk_window_set_modal(GTK_WINDOW(widget), FALSE);
    auto* wizard = new CSelectTypeDlg;
    if (!wizard->CreateWnd(this)) {
        wizard->Destroy();
        EndModal(wxID_CANCEL);
        return;
    }
    m_pWizard = wizard;
    wizard->m_bOverBackdrop = true;
    wizard->ShowOverBackdrop();
}

// The wizard stays above its backdrop whatever the window manager stacks: a click on the
// backdrop or a key pressed there brings it back up and gives it the input; Esc closes it.
void CAgBgDlg::WatchInput()
{
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OnInputUnderWizard(false); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { OnInputUnderWizard(false); });
    if (GtkWidget* widget = GetHandle()) {
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnBackdropFocused), this);
        g_signal_connect(widget, "event", G_CALLBACK(OnBackdropKey), this);
    }
}

void CAgBgDlg::OnInputUnderWizard(bool escape)
{
    CSelectTypeDlg* wizard = m_pWizard.get();
    if (!wizard)
        return;
    if (escape)
        wizard->Close();
    else
        wizard->BringUp();
}

void CAgBgDlg::PaintDimmed(wxDC& dc)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_under.IsOk()) {
        const wxPoint origin = ClientToScreen(wxPoint(0, 0));
        dc.DrawBitmap(m_under, -origin.x, -origin.y);
    }
}

void CAgBgDlg::OnEraseBackground(wxEraseEvent& event)
{
    if (wxDC* dc = event.GetDC())
        PaintDimmed(*dc);
}

void CAgBgDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintDimmed(dc);
}

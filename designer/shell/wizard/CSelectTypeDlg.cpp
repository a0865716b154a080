// The start wizard.
#include "CSelectTypeDlg.h"

#include "CRegistry.h"
#include "CTesvanAppBase.h"
#include "SiteHosts.h"
#include "UserMessage.h"
#include "Utf8Text.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/app.h>
#include <wx/utils.h>

namespace {

// Handles the map-event that ShowOverBackdrop connects. BringUp is queued instead of called here,
// so it runs after the toolkit has finished with the event; FALSE lets other handlers see it too.
gboolean BringUpOnceMapped(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* wizard = static_cast<CSelectTypeDlg*>(data);
    wizard->CallAfter([wizard] { wizard->BringUp(); });
    return FALSE;
}

const wxColour kLabelColour(100, 100, 100);
const wxColour kLinkColour(150, 0, 0);

// A label that reports a click: a flat button, so it is reached by mouse and by the
// accessibility tree alike.
wxButton* AddLabelButton(wxWindow* parent, int id, const char* text, const wxPoint& at, const wxColour& colour)
{
    auto* button = new wxButton(parent, id, U(text), at, wxDefaultSize, wxBORDER_NONE | wxBU_EXACTFIT);
    button->SetForegroundColour(colour);
    // The same pale colour as the panel drawn by MakeBackground, so the button's rectangle does
    // not stand out from it.
    button->SetBackgroundColour(wxColour(244, 244, 240));
    return button;
}

} // namespace

// The order matters: an entry's index sets its place in the grid of two rows of five and its slot
// in m_choices. The loops in OnInitDialog and OnChoice count to 10 as well, so the sizes must
// change together.
const CSelectTypeDlg::Choice CSelectTypeDlg::kChoices[10] = {
    {1189, "宝贝图片", "商品缩略图", 1155},  {1190, "描述/细节展示", "商品描述", 1159},
    {1191, "商品相册", "商品相册", 1160},    {1192, "网店动画", "店标/动画", 1156},
    {1193, "广告/闪图", "广告动画", 1157},   {1194, "商品分类图", "产品分类图", 1154},
    {1195, "导航", "导航", 1158},            {1196, "抠图", "抠图", 1151},
    {1197, "图片处理", "图片处理", 1153},    {1198, "专家模式", "专家模式", 0},
};

// The index gives the column under the choice buttons; all five links share one row.
const CSelectTypeDlg::Link CSelectTypeDlg::kLinks[5] = {
    {1200, "●.单击打开抠图教程", "qsqs/thread-1166-1-1.html"},
    {1201, "●.单击打开制作教程", "qsqs/thread-1552-1-1.html"},
    {1202, "●.单击打开制作教程", "qsqs/thread-1633-1-1.html"},
    {1203, "●.单击打开制作教程", "qsqs/thread-1158-1-1.html"},
    {1204, "●.单击打开制作教程", "qsqs/thread-1159-1-1.html"},
};

CSelectTypeDlg::CSelectTypeDlg() : CDlgEx(kTemplateId, nullptr)
{
    m_strTemplateTitle = U("制作向导");
    m_nTemplateStyle = wxBORDER_SIMPLE;
    m_templateSize = wxSize(kWidth, kHeight);
}

// Our own art: a pale panel with a band across the top.
wxBitmap CSelectTypeDlg::MakeBackground()
{
    wxBitmap bitmap(kWidth, kHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(244, 244, 240)));
    dc.Clear();
    dc.GradientFillLinear(wxRect(0, 0, kWidth, 64), wxColour(96, 150, 210), wxColour(40, 90, 160), wxSOUTH);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFont(wxFontInfo(18).Bold().FaceName("WenQuanYi Zen Hei")));
    dc.DrawText(U("制作向导"), 24, 18);
    dc.SetPen(wxPen(wxColour(200, 200, 196)));
    dc.DrawLine(16, 420, kWidth - 16, 420);
    // The bitmap has to leave the DC before it is returned and drawn elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

bool CSelectTypeDlg::OnInitDialog()
{
    m_background = MakeBackground();
    // With this style the toolkit sends erase events, which OnEraseBackground answers with the
    // same picture that the paint handler draws.
    SetBackgroundStyle(wxBG_STYLE_ERASE);
    Bind(wxEVT_ERASE_BACKGROUND, &CSelectTypeDlg::OnEraseBackground, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        if (m_background.IsOk())
            dc.DrawBitmap(m_background, 0, 0, false);
    });

    for (int i = 0; i < 10; i++) {
        const Choice& choice = kChoices[i];
        // For i = 7 the column is 2 and the row 1, which gives x = 24 + 252 = 276 and y = 90 + 150
        // = 240. A step of 126 leaves 10 pixels between buttons 116 wide.
        wxPoint at(24 + (i % 5) * 126, 90 + (i / 5) * 150);
        auto* button = new wxToggleButton(this, choice.id, U(choice.text), at, wxSize(116, 80));
        button->SetToolTip(U(choice.tip));
        // Only the look of a preset: 1197 starts pressed, but nothing is posted until a button is
        // clicked.
        button->SetValue(choice.id == 1197);
        button->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { OnChoice(kChoices[i]); });
        m_choices[i] = button;
    }
    auto* list = new wxStaticText(this, 1003, U("购物列表显示的图 大小:310X310左右"), wxPoint(24, 176));
    list->SetForegroundColour(kLabelColour);
    auto* description = new wxStaticText(this, 1004, U("商品描述中显示的图 大小:800X800左右"), wxPoint(150, 196));
    description->SetForegroundColour(kLabelColour);
    // Id 1199 matches no entry of kChoices, so OnChoice releases all ten toggle buttons before it
    // posts 1161.
    AddLabelButton(this, 1199, "找张样图试试抠图效果", wxPoint(24, 330), kLabelColour)
        ->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChoice({1199, "", "", 1161}); });
    for (int i = 0; i < 5; i++) {
        const Link& link = kLinks[i];
        // Built once per link and captured by value, since the string ends with this pass of the
        // loop while the handler lives on. Following a link leaves the wizard open.
        std::string address = SiteHosts::GetWebRoot() + link.path;
        AddLabelButton(this, link.id, link.text, wxPoint(24 + i * 126, 360), kLinkColour)
            ->Bind(wxEVT_BUTTON, [address](wxCommandEvent&) { wxLaunchDefaultBrowser(wxString::FromUTF8(address)); });
    }

    m_pRunAgain = new wxCheckBox(this, kRunAgainCheck, U("启动时显示制作向导"), wxPoint(24, 440));
    m_pRunAgain->SetValue(TesvanApp()->m_bRunWizard != 0);
    m_pRunAgain->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRunAgainCheck(); });
    new wxButton(this, wxID_CANCEL, U("退出向导"), wxPoint(kWidth - 124, 434), wxSize(100, 30));

    return true;
}

void CSelectTypeDlg::ShowOverBackdrop()
{
    // Modal for the window manager (kept above the backdrop, given the focus in its place) but
    // without a grab: the backdrop passes its clicks and keys on to the wizard itself.
    GtkWidget* widget = GetHandle();
    if (widget) {
        gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
        // Connected before Show so that the first mapping is not missed; a window manager may map
        // the window well after Show has returned.
        g_signal_connect(widget, "map-event", G_CALLBACK(BringUpOnceMapped), this);
    }
    Show();
    if (widget)
        gtk_grab_remove(widget);
    // Sized to its picture and centred on the screen once shown.
    wxRect screen = wxDisplay(0u).GetGeometry();
    // On a screen of 1920 x 1080 the corner lands at (624, 298), the halves rounded down.
    SetSize((screen.width - kWidth) / 2, (screen.height - kHeight) / 2, kWidth, kHeight);
    BringUp();
}

void CSelectTypeDlg::BringUp()
{
    GtkWidget* widget = GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    // Calls queued by the map handler or the backdrop may arrive late: without a realized window,
    // while hidden or once OnCancel has begun, they do nothing.
    if (!window || !IsShown() || m_bClosing)
        return;
    // Shown late by a window manager, a modal window grabs the input again: the backdrop's
    // clicks and keys reach the backdrop, which passes them on.
    gtk_grab_remove(widget);
    gdk_window_raise(window);
    // The server's time now: the window manager's focus-stealing prevention lets it through.
    const guint32 now = GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(widget), now);
}

void CSelectTypeDlg::OnEraseBackground(wxEraseEvent& event)
{
    if (wxDC* dc = event.GetDC(); dc && m_background.IsOk())
        dc->DrawBitmap(m_background, 0, 0, false);
}

void CSelectTypeDlg::OnChoice(const Choice& choice)
{
    // Makes the ten toggles act as one group, undoing the click's own toggling when the pressed
    // button was clicked again. SetValue sends no toggle event, so this does not come back here.
    for (int i = 0; i < 10; i++)
        m_choices[i]->SetValue(kChoices[i].id == choice.id);
    // A message of 0, as for 1198, posts nothing and goes straight to closing.
    if (choice.message)
        if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
            PostUserMessage(main, choice.message, 0, 0);
    OnCancel();
}

bool CSelectTypeDlg::WriteRunAgain(bool on)
{
    CRegistry registry(HKEY_CURRENT_USER);
    registry.Open("Software\\");
    // The key is made on first use. If it still cannot be opened, the && skips the write and the
    // result is false.
    if (!registry.VerifyKey("Software\\Tesvan"))
        registry.CreateKey("Software\\Tesvan");
    bool written = registry.Open("Software\\Tesvan") && registry.Write("RUNAG", on ? 1 : 0);
    registry.Close();
    if (written)
        TesvanApp()->m_bRunWizard = on ? 1 : 0;
    return written;
}

void CSelectTypeDlg::OnRunAgainCheck()
{
    WriteRunAgain(m_pRunAgain->GetValue());
}

void CSelectTypeDlg::OnOK()
{
    // Accepting the dialog chooses nothing: it closes like a cancel, with no message posted.
    OnCancel();
}

// Closes the backdrop under the wizard (its modal run ends), then the wizard itself.
void CSelectTypeDlg::OnCancel()
{
    // A second close request must not end the backdrop's modal run or destroy the wizard twice.
    if (m_bClosing)
        return;
    // Set before the teardown, so a BringUp still in the queue cannot raise a window that is going
    // away.
    m_bClosing = true;
    // The wizard is the handler's data pointer, so the link is cut before the object goes.
    if (GtkWidget* widget = GetHandle())
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(BringUpOnceMapped), this);
    // The parent's modal run is ended only when the wizard was opened over the backdrop and that
    // run is still going; EndModal is valid only for a dialog that is being shown modally.
    if (m_bOverBackdrop)
        if (auto* backdrop = dynamic_cast<wxDialog*>(GetParent()); backdrop && backdrop->IsModal())
            backdrop->EndModal(wxID_CANCEL);
    // Destroy on a top-level window puts off the deletion until pending events are done, so the
    // button handler that led here can still return through this object. Hide takes the wizard off
    // the screen at once.
    Hide();
    Destroy();
}

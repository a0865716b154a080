// The frame-wide dialog bar and its command buttons.
#include "CDialogBar.h"

#include "ToolBarArt.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/bmpbuttn.h>
#include <wx/tglbtn.h>

bool CDialogBar::Create(wxWindow* frame, int id, int height)
{
    if (!wxPanel::Create(frame, id, wxDefaultPosition, wxSize(-1, height), wxBORDER_NONE))
        return false;
    SetMinSize(wxSize(-1, height));
    Bind(wxEVT_BUTTON, &CDialogBar::OnButtonEvent, this);
    Bind(wxEVT_TOGGLEBUTTON, &CDialogBar::OnButtonEvent, this);
    return true;
}

// The docking layout leaves a pixel at the right end of a top dock; a bar takes the whole
// width of its frame's client area.
void CDialogBar::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    if (GetParent() && width >= 0)
        width = GetParent()->GetClientSize().x - std::max(x, 0);
    wxPanel::DoSetSize(x, y, width, height, sizeFlags);
}

wxAnyButton* CDialogBar::AddButton(int id, const wxPoint& at, const wxBitmap& normal, const wxBitmap& hot,
                                   const wxString& tip, bool check)
{
    wxAnyButton* button = nullptr;
    if (check) {
        auto* toggle = new wxBitmapToggleButton(this, id, normal, at, normal.GetSize(),
                                                wxBORDER_NONE | wxBU_EXACTFIT);
        toggle->SetBitmapPressed(hot);
        button = toggle;
    } else {
        button = new wxBitmapButton(this, id, normal, at, normal.GetSize(), wxBORDER_NONE | wxBU_EXACTFIT);
    }
    button->SetBitmapCurrent(hot);
    button->SetBitmapDisabled(ToolBarArt::Faded(normal));
    button->SetToolTip(tip);
    SetAccessibleName(button, tip);
    MakeFlat(button);
    // The picture is the whole button, placed where the bar's layout puts it.
    button->SetSize(wxRect(at, normal.GetSize()));
    return button;
}

// The bar paints the ground: a button shows its picture only, in every state.
void CDialogBar::MakeFlat(wxWindow* window)
{
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            css, "* { background: none; border: none; box-shadow: none; padding: 0; outline: none; }", -1, nullptr);
        return css;
    }();
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (widget)
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void CDialogBar::SetAccessibleName(wxWindow* window, const wxString& name)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    if (AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr)
        atk_object_set_name(accessible, name.utf8_str());
}

void CDialogBar::OnButtonEvent(wxCommandEvent& event)
{
    OnButton(event.GetId());
}

void CDialogBar::OnButton(int id)
{
    wxWindow* frame = wxGetTopLevelParent(this);
    if (!frame)
        return;
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(command);
}

#include "TabCloseBox.h"

#include <string>

#include <gtk/gtk.h>
#include <wx/window.h>

namespace TabCloseBox {

namespace {

constexpr char kOurTab[] = "tesvan-tab-with-close-box";
constexpr char kCloseData[] = "tesvan-tab-close";
constexpr char kCloseIcon[] = "window-close-symbolic";

struct CloseTarget {
    wxWindow* page;
    std::function<void()> onClose;
};

void DeleteTarget(gpointer data)
{
    delete static_cast<CloseTarget*>(data);
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* target = static_cast<CloseTarget*>(data);
    // Closing destroys the tab and this button: not while the button is still handling its click.
    std::function<void()> onClose = target->onClose;
    target->page->CallAfter([onClose] { onClose(); });
}

GtkWidget* MakeButton(CloseTarget* target)
{
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    GtkWidget* button = theme && gtk_icon_theme_has_icon(theme, kCloseIcon)
                            ? gtk_button_new_from_icon_name(kCloseIcon, GTK_ICON_SIZE_MENU)
                            : gtk_button_new_with_label("×");
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_size_request(button, kSize, kSize);
    gtk_widget_set_tooltip_text(button, "关闭");
    atk_object_set_name(gtk_widget_get_accessible(button), "关闭");
    g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), target);
    return button;
}

// The title the toolkit set is kept (its label is first in the box, where screen readers look
// for a tab's name); the close box follows it.
void Wrap(GtkWidget* page, CloseTarget* target)
{
    GtkWidget* parent = gtk_widget_get_parent(page);
    if (!parent || !GTK_IS_NOTEBOOK(parent))
        return;
    GtkNotebook* notebook = GTK_NOTEBOOK(parent);
    GtkWidget* tab = gtk_notebook_get_tab_label(notebook, page);
    if (tab && g_object_get_data(G_OBJECT(tab), kOurTab))
        return;
    const char* text = gtk_notebook_get_tab_label_text(notebook, page);
    const std::string title = text ? text : "";
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kGap);
    g_object_set_data(G_OBJECT(box), kOurTab, GINT_TO_POINTER(1));
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(title.c_str()), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), MakeButton(target), FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_notebook_set_tab_label(notebook, page, box);
}

// A new title comes as a new plain label in place of the box: it is wrapped again.
void OnTabLabelChanged(GtkWidget* page, GParamSpec*, gpointer data)
{
    Wrap(page, static_cast<CloseTarget*>(data));
}

}  // namespace

void Add(wxWindow* page, std::function<void()> onClose)
{
    GtkWidget* widget = page ? page->GetHandle() : nullptr;
    if (!widget || !gtk_widget_get_parent(widget) || !GTK_IS_NOTEBOOK(gtk_widget_get_parent(widget)))
        return;
    auto* target = new CloseTarget{page, std::move(onClose)};
    g_object_set_data_full(G_OBJECT(widget), kCloseData, target, &DeleteTarget);
    g_signal_connect(widget, "child-notify::tab-label", G_CALLBACK(OnTabLabelChanged), target);
    Wrap(widget, target);
}

}  // namespace TabCloseBox

// Placing the picture and text dialogs over the main window again once a window manager's frame
// grows them, and drawing the main window again where they uncover it.
#include "DialogPlacement.h"

#include <gtk/gtk.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace {

struct ShrinkWatch {
    wxWeakRef<wxWindow> dialog;
    std::function<void()> repaintPage;
    int height = 0;
};

// The window system's own word of the dialog's size: a rolled-up dialog has uncovered the page
// only once this comes, some time after the toolkit asked (a window manager applies it), and the
// page's view paints the area only from a frame it makes after that.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    auto* watch = static_cast<ShrinkWatch*>(data);
    const bool shrank = watch->height > 0 && event->height < watch->height;
    watch->height = event->height;
    if (shrank && watch->dialog && !watch->dialog->IsBeingDeleted())
        watch->dialog->CallAfter(watch->repaintPage);
    return FALSE;
}

} // namespace

namespace DialogPlacement {

bool FrameGrewAround(const wxWindow& window, const wxSize& full, const wxRect& placed)
{
    return window.GetClientSize() == full && window.GetSize() != placed.GetSize() &&
           window.GetPosition() == placed.GetPosition();
}

void RedrawMainWhereUncovered(wxWindow& dialog, wxWindow& main, std::function<void()> repaintPage)
{
    auto* watch = new ShrinkWatch{&dialog, std::move(repaintPage)};
    g_signal_connect_data(dialog.GetHandle(), "configure-event", G_CALLBACK(OnConfigure), watch,
                          [](gpointer data, GClosure*) { delete static_cast<ShrinkWatch*>(data); },
                          GConnectFlags(0));
    wxWeakRef<wxWindow> target(&main);
    // Run after the window system was told of the change: the requests that draw come after it.
    auto redraw = [target](wxEvent& event) {
        event.Skip();
        if (target && !target->IsBeingDeleted())
            target->Refresh();
    };
    dialog.Bind(wxEVT_SIZE, redraw);
    dialog.Bind(wxEVT_MOVE, redraw);
    dialog.Bind(wxEVT_SHOW, redraw);
    dialog.Bind(wxEVT_DESTROY, [target, &dialog](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == &dialog && target && !target->IsBeingDeleted())
            target->Refresh();
    });
}

} // namespace DialogPlacement

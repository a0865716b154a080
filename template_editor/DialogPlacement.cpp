// Placing the picture and text dialogs over the main window again once a window manager's frame
// grows them, and drawing the main window again where they uncover it.
#include "DialogPlacement.h"

#include <wx/weakref.h>
#include <wx/window.h>

namespace DialogPlacement {

bool FrameGrewAround(const wxWindow& window, const wxSize& full, const wxRect& placed)
{
    return window.GetClientSize() == full && window.GetSize() != placed.GetSize() &&
           window.GetPosition() == placed.GetPosition();
}

void RedrawMainWhereUncovered(wxWindow& dialog, wxWindow& main)
{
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

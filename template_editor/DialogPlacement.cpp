// Placing the picture and text dialogs over the main window again once a window manager's frame
// grows them.
#include "DialogPlacement.h"

#include <wx/window.h>

namespace DialogPlacement {

bool FrameGrewAround(const wxWindow& window, const wxSize& full, const wxRect& placed)
{
    return window.GetClientSize() == full && window.GetSize() != placed.GetSize() &&
           window.GetPosition() == placed.GetPosition();
}

} // namespace DialogPlacement

// Placing the picture and text dialogs over the main window again once a window manager's frame
// grows them (the toolkit learns of the frame some time after the window shows), and drawing
// the main window again where they uncover it.
#pragma once

#include <functional>
#include <wx/gdicmn.h>

class wxWindow;

namespace DialogPlacement {

// Whether the window, placed at `placed` (its frame included) with the client area `full`,
// has since been grown around that same client area without being moved: it is to be placed
// again then.
bool FrameGrewAround(const wxWindow& window, const wxSize& full, const wxRect& placed);

// Draws the main window again whenever the dialog over it shrinks (rolled up), moves, hides or
// goes: the page's web view draws nothing where the window system uncovers it until asked to.
// Once the window system has shrunk the dialog, `repaintPage` has the page paint a new frame.
void RedrawMainWhereUncovered(wxWindow& dialog, wxWindow& main, std::function<void()> repaintPage);

} // namespace DialogPlacement

// Sizing windows that the user cannot resize (dialogs without a resize border).
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace FixedClientSize {

// Gives the window this client size and keeps it there. The toolkit holds a window without a
// resize border to the size request of its client area, which wx sets from its cached client
// size: empty until the window has been laid out, and again just after a window manager's
// frame arrives. A window manager then makes the window 1 pixel wide; the request is set here
// to the size asked for.
void Set(wxWindow* window, const wxSize& client);

}  // namespace FixedClientSize

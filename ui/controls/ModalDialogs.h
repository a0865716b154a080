// The modal dialogs, choosers and message boxes on show, ours and the toolkit's, and work that
// must wait until none is: what an event from outside (another program, a download, a worker,
// a timer) would do to a window while a person answers one of its dialogs.
#pragma once

#include <functional>

class wxWindow;

namespace ModalDialogs {

// Starts counting; call before the first dialog can show.
void Install();
bool AnyOpen();
// Runs the work now when no modal dialog is on show, else once the last one has closed, in the
// order asked. The work is dropped when `owner` (if given) is gone by then. True when it ran now.
bool WhenNoneOpen(wxWindow* owner, std::function<void()> work);

} // namespace ModalDialogs

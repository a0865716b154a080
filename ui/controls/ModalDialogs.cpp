// A modal loop runs the events that come meanwhile: a window closed or deleted from one of them
// is gone when its dialog's ShowModal returns into it. Such work waits for the loop's end.
#include "ModalDialogs.h"

#include <deque>
#include <utility>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace {

struct Waiting {
    bool hasOwner = false;
    wxWeakRef<wxWindow> owner;
    std::function<void()> work;
};

std::deque<Waiting>& Queue()
{
    static std::deque<Waiting> queue;
    return queue;
}

class ModalCount : public wxModalDialogHook {
public:
    static inline int s_open = 0;

protected:
    int Enter(wxDialog*) override
    {
        s_open++;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override;
};

// Runs the waiting work in order; what opens a dialog of its own leaves the rest waiting for
// that one.
void RunWaiting()
{
    while (!Queue().empty() && !ModalDialogs::AnyOpen()) {
        Waiting next = std::move(Queue().front());
        Queue().pop_front();
        if (!next.hasOwner || next.owner)
            next.work();
    }
}

void ModalCount::Exit(wxDialog*)
{
    // A dialog that was on show before the count began is not counted below zero.
    if (s_open > 0)
        s_open--;
    // Run from the loop that called ShowModal, once the dialog's caller has finished with it.
    if (s_open == 0 && !Queue().empty() && wxTheApp)
        wxTheApp->CallAfter([] { RunWaiting(); });
}

} // namespace

namespace ModalDialogs {

void Install()
{
    static ModalCount hook;
    static bool registered = false;
    if (!registered) {
        hook.Register();
        registered = true;
    }
}

bool AnyOpen()
{
    return ModalCount::s_open > 0;
}

bool WhenNoneOpen(wxWindow* owner, std::function<void()> work)
{
    Install();
    if (!AnyOpen() && Queue().empty()) {
        work();
        return true;
    }
    Waiting waiting;
    waiting.hasOwner = owner != nullptr;
    waiting.owner = owner;
    waiting.work = std::move(work);
    Queue().push_back(std::move(waiting));
    return false;
}

} // namespace ModalDialogs

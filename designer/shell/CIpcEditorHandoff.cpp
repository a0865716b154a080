// Finding the template editor's window, raising it and sending it the "saveok:" command.
#include "CIpcEditorHandoff.h"

#include "CPictureDoc.h"
#include "CopyDataChannel.h"
#include "WindowRegistry.h"

#include <X11/Xlib.h>

namespace {

// Asks the window manager to activate the window (which also restores a minimised one).
void RaiseWindow(uint64_t id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(id);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;   // the request comes from a tool acting for the user
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

}  // namespace

std::optional<uint64_t> CIpcEditorHandoff::FindEditorWindow()
{
    for (const WindowRecord& record : WindowRegistry::List()) {
        if (record.parent != 0)
            continue;
        if (record.title.find(TEXT_EDITOR_TITLE_1) != std::string::npos &&
            record.title.find(TEXT_EDITOR_TITLE_2) != std::string::npos)
            return record.id;
    }
    return std::nullopt;
}

bool CIpcEditorHandoff::SendSaveOk(const std::string& returnPath)
{
    std::optional<uint64_t> editor = FindEditorWindow();
    if (!editor)
        return false;
    RaiseWindow(*editor);
    return CopyDataChannel::SendCopyData(*editor, FormatSaveOk(returnPath), 256);
}

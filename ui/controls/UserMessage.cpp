// The event that carries the programs' own window messages.
#include "UserMessage.h"

wxDEFINE_EVENT(wxEVT_USER_MESSAGE, CUserMessageEvent);

// The message number becomes the event id, which is what lets EVT_USER_MESSAGE entries select by
// message.
CUserMessageEvent::CUserMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
    : wxEvent(int(message), wxEVT_USER_MESSAGE), m_wParam(wParam), m_lParam(lParam)
{
}

void PostUserMessage(wxEvtHandler* target, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // The queue takes ownership of the event and deletes it once handled.
    if (target)
        wxQueueEvent(target, new CUserMessageEvent(message, wParam, lParam));
}

bool SendUserMessage(wxEvtHandler* target, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (!target)
        return false;
    // The event can live on the stack because ProcessEvent() returns only after the handlers have
    // run.
    CUserMessageEvent event(message, wParam, lParam);
    return target->ProcessEvent(event);
}

// The programs' own window messages (WM_USER-based numbers such as 1025 or 1144) carried as
// wx events: the number is the event id, wParam and lParam travel with it. Workers post them
// with PostUserMessage, which is safe from any thread.
#pragma once

#include <cstdint>

#include <wx/event.h>

class CUserMessageEvent : public wxEvent {
public:
    CUserMessageEvent(unsigned message = 0, uintptr_t wParam = 0, intptr_t lParam = 0);
    wxEvent* Clone() const override { return new CUserMessageEvent(*this); }

    unsigned GetMessage() const { return unsigned(GetId()); }
    uintptr_t m_wParam;
    intptr_t m_lParam;
};

wxDECLARE_EVENT(wxEVT_USER_MESSAGE, CUserMessageEvent);

typedef void (wxEvtHandler::*CUserMessageEventFunction)(CUserMessageEvent&);
#define EVT_USER_MESSAGE(message, func) \
    wx__DECLARE_EVT1(wxEVT_USER_MESSAGE, message, wxEVENT_HANDLER_CAST(CUserMessageEventFunction, func))

// Queues the message for the handler (PostMessage); callable from any thread.
void PostUserMessage(wxEvtHandler* target, unsigned message, uintptr_t wParam, intptr_t lParam);
// Handles the message at once (SendMessage); the user-interface thread only. Returns whether
// a handler took it.
bool SendUserMessage(wxEvtHandler* target, unsigned message, uintptr_t wParam, intptr_t lParam);

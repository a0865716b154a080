// The MDI client area of the main frame: painted RGB(231,231,231) and redrawn whole, children
// included, when its size changes (the first size is only remembered).
#pragma once

#include <wx/event.h>

class wxWindow;

class CMdiClientWnd : public wxEvtHandler {
public:
    static const wxColour& Background();

    // Hooks the handler into the client window's events (it removes itself when the window
    // goes).
    void Attach(wxWindow* client);
    wxWindow* GetWindow() const { return m_pClient; }

private:
    void OnSize(wxSizeEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);

    wxWindow* m_pClient = nullptr;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
};

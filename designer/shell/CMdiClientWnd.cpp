// The main frame's client area.
#include "CMdiClientWnd.h"

#include <wx/window.h>

const wxColour& CMdiClientWnd::Background()
{
    static const wxColour colour(0xE7, 0xE7, 0xE7);
    return colour;
}

void CMdiClientWnd::Attach(wxWindow* client)
{
    m_pClient = client;
    client->SetBackgroundColour(Background());
    client->Bind(wxEVT_SIZE, &CMdiClientWnd::OnSize, this);
    client->Bind(wxEVT_DESTROY, &CMdiClientWnd::OnDestroy, this);
}

void CMdiClientWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    const wxSize size = event.GetSize();
    // Zero by zero stands for "no size seen yet": going from 0x0 to 800x600 is only remembered,
    // while 800x600 to 900x600 redraws.
    const bool first = m_nLastWidth == 0 && m_nLastHeight == 0;
    m_nLastWidth = size.x;
    m_nLastHeight = size.y;
    if (!first && m_pClient)
        m_pClient->Refresh(true);
}

void CMdiClientWnd::OnDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events travel up from child windows too, so the pointer is cleared only when the
    // client itself goes.
    if (event.GetEventObject() == m_pClient)
        m_pClient = nullptr;
}

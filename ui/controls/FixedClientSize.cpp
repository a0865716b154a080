#include "FixedClientSize.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace FixedClientSize {

void Set(wxWindow* window, const wxSize& client)
{
    if (!window)
        return;
    window->SetClientSize(client);
    // m_wxwindow: the client-area widget of wx on GTK.
    if (window->m_wxwindow)
        gtk_widget_set_size_request(window->m_wxwindow, client.x, client.y);
}

}  // namespace FixedClientSize

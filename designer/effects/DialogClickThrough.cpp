// The clicks of dialogs' buttons, noted for telling a double click's second half apart.
#include "DialogClickThrough.h"

#include <cstdlib>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace {

struct NotedClick {
    guint32 time = 0;   // the toolkit's event time, 0 when none was noted
    wxPoint at;         // on the screen
};

NotedClick s_lastDialogClick;

class DialogClickFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_BUTTON)
            return Event_Skip;
        // Any control that says it was clicked: the effect dialogs' own shaded buttons too.
        auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
        auto* dialog = control ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(control)) : nullptr;
        const guint32 time = gtk_get_current_event_time();
        if (dialog && time != GDK_CURRENT_TIME)
            s_lastDialogClick = {time, wxGetMousePosition()};
        return Event_Skip;
    }
};

int Setting(const char* name, int fallback)
{
    int value = fallback;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, name, &value, nullptr);
    return value;
}

}  // namespace

namespace DialogClickThrough {

void Watch()
{
    // Kept for the program's life: the toolkit's filter list holds it.
    static wxEventFilter* filter = [] {
        auto* made = new DialogClickFilter;
        wxEvtHandler::AddFilter(made);
        return made;
    }();
    (void)filter;
}

bool FollowsDialogClick()
{
    const guint32 now = gtk_get_current_event_time();
    if (now == GDK_CURRENT_TIME || s_lastDialogClick.time == 0 || now < s_lastDialogClick.time)
        return false;
    const wxPoint at = wxGetMousePosition();
    const int distance = Setting("gtk-double-click-distance", 5);
    return now - s_lastDialogClick.time <= guint32(Setting("gtk-double-click-time", 400)) &&
           std::abs(at.x - s_lastDialogClick.at.x) <= distance && std::abs(at.y - s_lastDialogClick.at.y) <= distance;
}

}  // namespace DialogClickThrough

// The record counter of the picture and text dialogs.
#include "RecordCounter.h"

#include <wx/stattext.h>

namespace RecordCounter {

wxStaticText* Create(wxWindow* parent, int id, const PupuLayout::Box& box)
{
    auto* counter = new wxStaticText(parent, id, wxEmptyString, wxPoint(box.x, box.y), wxSize(box.w, box.h),
                                     wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    counter->SetBackgroundColour(*wxBLACK);
    counter->SetForegroundColour(*wxRED);
    wxFont big = counter->GetFont();
    big.SetPixelSize(wxSize(0, 25));
    big.SetUnderlined(true);
    counter->SetFont(big);
    return counter;
}

int Show(wxStaticText* counter, int index, int count)
{
    // The remainder in C++ takes the sign of index, so count is added and the remainder taken
    // again. With count 5, index -1 gives -1, then 4, shown as 5/5; index 5 gives 0, shown as 1/5.
    int shown = (index % count + count) % count;
    counter->SetLabel(wxString::Format(" %d/%d ", shown + 1, count));
    return shown;
}

} // namespace RecordCounter

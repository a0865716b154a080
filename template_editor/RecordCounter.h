// The " n/m " counter over the records the picture and text dialogs step through.
#pragma once

#include "PupuLayout.h"

class wxStaticText;
class wxWindow;

namespace RecordCounter {

// Red underlined figures 25 pixels high on black, centred in the box.
wxStaticText* Create(wxWindow* parent, int id, const PupuLayout::Box& box);

// The index brought into 0..count-1 (a step past either end comes round to the other), shown
// on the counter. count is above 0.
int Show(wxStaticText* counter, int index, int count);

} // namespace RecordCounter

// The second click of a double click whose first click closed a dialog lands on whatever lay
// under the dialog: on the adjustment page, another effect's button. Such a click is told apart
// here, so that a double-clicked 确定 keeps one effect.
#pragma once

namespace DialogClickThrough {

// Starts noting the button clicks of dialogs (once per program; later calls do nothing).
void Watch();

// Whether the click now handled follows a dialog's button click as a double click's second
// half: within the double-click time and distance.
bool FollowsDialogClick();

}  // namespace DialogClickThrough

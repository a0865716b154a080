// A close box beside the title of a page's tab in the toolkit's notebook (the tabs of the
// MDI client area), kept there when the title is set anew.
#pragma once

#include <functional>

class wxWindow;

namespace TabCloseBox {

// The box's size in pixels, square; it sits this many pixels right of the title.
constexpr int kSize = 20;
constexpr int kGap = 4;

// Adds the box to the tab of `page` (a window that is a page of a notebook); a click runs
// `onClose` once the click's handling is over. Nothing when the window is no notebook page.
void Add(wxWindow* page, std::function<void()> onClose);

}  // namespace TabCloseBox

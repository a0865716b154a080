// The art of the top tab bar and the main tool bar, drawn in code: the tabs, the buttons'
// normal and pointed-at pictures (a glyph per command, with a short label for the large
// buttons), the bars' background tiles and the tool bar's end caps.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

namespace ToolBarArt {

constexpr int kTabWidth = 96;
constexpr int kTabHeight = 27;
constexpr int kTopBarHeight = 29;
constexpr int kToolBarHeight = 72;
constexpr int kCapWidth = 20;
// The plain colour of the top tab bar's middle rows.
const wxColour kTopBarColour(0x3A, 0x6E, 0xA5);

// A tab: normal, or pointed at / checked.
wxBitmap Tab(const wxString& text, bool hot);
// A tool-bar button of the command number: its glyph in a width × height picture, with the
// label under the glyph when one is given.
wxBitmap Button(int number, const wxString& label, int width, int height, bool hot);
// A picture as a disabled button shows it: faded into the ground behind it.
wxBitmap Faded(const wxBitmap& bitmap);
// The tiles the bars' backgrounds repeat, and the tool bar's end caps.
wxBitmap TopBarTile();
wxBitmap ToolBarTile();
wxBitmap ToolBarCap(bool left);

}  // namespace ToolBarArt

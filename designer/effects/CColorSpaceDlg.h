// The colour picker of the colourise effect: two colour tables over the dialog's grey. A click
// anywhere on the dialog (outside its buttons) takes the screen pixel under the eyedropper and
// posts it to the main window as a live preview; the opener applies the last colour on OK.
#pragma once

#include "WinTypes.h"

#include <wx/cursor.h>
#include <wx/dialog.h>

class wxRadioButton;

class CColorSpaceDlg : public wxDialog {
public:
    enum { IDD = 367, IDC_DARK_TONE = 1192, IDC_LIGHT_TONE = 1193 };
    static constexpr const char* kTitle = "着色";
    // The two colour tables, in client pixels: a hue-by-lightness table and a strip of greys
    // and pale tints below it.
    static constexpr int kTableLeft = 39, kTableTop = 37, kTableWidth = 200, kTableHeight = 100;
    static constexpr int kStripLeft = 37, kStripTop = 153, kStripWidth = 200, kStripHeight = 40;

    explicit CColorSpaceDlg(wxWindow* parent);

    // Builds the window at the placement rectangle.
    int ShowModal() override;

    // The colour of each table at a point of the table (RGB order of a COLORREF).
    static COLORREF TableColour(int x, int y);
    static COLORREF StripColour(int x, int y);

    wxRect m_rcPlace;                  // screen coordinates, set by the opener
    COLORREF m_crPicked = RGB(0, 0, 0);   // the last colour clicked

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    wxRadioButton* m_pDarkTone = nullptr;
    wxCursor m_eyedropper;

    wxDECLARE_EVENT_TABLE();
};

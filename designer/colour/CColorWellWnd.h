// The swatch of the colour picker: it shows the colour field's colour and, after each change,
// has the colour table dialog update its edits.
#pragma once

#include "ColorWidgetMessage.h"
#include "WinTypes.h"

#include <wx/window.h>

class CColorSelectorWnd;
class CColorTableDlg;

class CColorWellWnd : public wxWindow {
public:
    static constexpr const char* kTitle = "GTColorWellWnd";

    CColorWellWnd() = default;
    bool Create(wxWindow* parent, int id, const wxRect& rect);

    COLORREF GetColor() const { return m_crColor; }
    void SetColor(COLORREF color);

    CColorSelectorWnd* m_pSource = nullptr;   // the field whose colour the well shows
    CColorTableDlg* m_pDialog = nullptr;      // the dialog told of each change

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnFieldChanged(CUserMessageEvent& event);

    COLORREF m_crColor = RGB(128, 255, 0);

    wxDECLARE_EVENT_TABLE();
};

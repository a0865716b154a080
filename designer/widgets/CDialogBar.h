// The base of the main frame's two dialog bars: a strip along the top of the frame that is
// always exactly as wide as the frame's client area, whatever width the layout offers, and
// whose buttons act like the frame's menu items: a click reaches the frame as the command of
// the button's id, and the command's update handlers enable and tick the button.
#pragma once

#include <wx/panel.h>

class wxAnyButton;
class wxBitmap;

class CDialogBar : public wxPanel {
public:
    CDialogBar() = default;
    bool Create(wxWindow* frame, int id, int height);

    // A skinned button at a place of the bar: the normal picture, the one shown while pointed
    // at (and, for a check button, while checked), its tool tip, which is also its name for
    // screen readers.
    wxAnyButton* AddButton(int id, const wxPoint& at, const wxBitmap& normal, const wxBitmap& hot,
                           const wxString& tip, bool check);

    // Lets a button draw only its picture, whatever its state.
    static void MakeFlat(wxWindow* window);
    // Names a window for screen readers.
    static void SetAccessibleName(wxWindow* window, const wxString& name);

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    // A button of the bar was clicked: the frame runs the command of its id.
    virtual void OnButton(int id);

private:
    void OnButtonEvent(wxCommandEvent& event);
};

// The base of the main frame's two dialog bars: a strip along the top of the frame that is
// always exactly as wide as the frame's client area, whatever width the layout offers.
#pragma once

#include <wx/panel.h>

class CDialogBar : public wxPanel {
public:
    CDialogBar() = default;
    bool Create(wxWindow* frame, int id, int height);

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
};

// The adjustment panel: page 1 of the resource pane. Its buttons run one-click corrections on
// the active document, open the quick-fix strip and the photo-effect dialogs through the main
// frame's effect hub, and end an image-adjust document ("应用" and "取消").
#pragma once

#include <wx/panel.h>

class CTxtzDlg : public wxPanel {
public:
    CTxtzDlg() = default;
    bool Create(wxWindow* parent, int id);

    // Ends the active image-adjust document: with apply its picture goes back into the source
    // document's layer (or picture); it is closed either way.
    void EndAdjustDocument(bool apply);

private:
    void OnButton(wxCommandEvent& event);
};

// The quick-fix strip: a semi-transparent one-slider strip at the bottom right of the MDI
// client area. Its slider reports to the main frame's effect hub, which previews; "应 用"
// ends it with the slider's position, "取 消" and Esc without.
#pragma once

#include <wx/dialog.h>

class CBitmapSlider;

class CTxtzSpinDlg : public wxDialog {
public:
    explicit CTxtzSpinDlg(wxWindow* parent);

    int ShowModal() override;

    int m_nMin = 0, m_nMax = 100, m_nPos = 0;
    CBitmapSlider* m_pSlider = nullptr;

    static constexpr int kWidth = 460;
    static constexpr int kHeight = 36;

private:
    void OnButton(wxCommandEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    wxPoint m_dragStart;
    bool m_bDragging = false;
};

// The skin retouch dialog: chooses the tool the user paints with in the view (red-eye, spot
// and smoothing brushes, zoom in and out, pan) and the brush radius and smoothing strength
// the brushes use. "确定" keeps what was painted; "取消" puts back the copy the effect hub
// took when the dialog opened. '[' and ']' make the brush smaller or larger.
#pragma once

#include "DocRef.h"

#include <wx/dialog.h>

class CBitmapSlider;
class CTesvanDoc;
class CUserMessageEvent;
class wxToggleButton;

class CTxtzMeifuDlg : public wxDialog {
public:
    // Reads the radius and strength from the profile.
    CTxtzMeifuDlg();
    // Writes them back and forgets the open dialog.
    ~CTxtzMeifuDlg() override;

    bool CreateModeless(wxWindow* parent);

    // Hands a bracket key to the open dialog; false while none is open.
    static bool ForwardBracketKey(int key);
    // The open dialog, null when none.
    static CTxtzMeifuDlg* s_pOpen;

    int m_nRadius = 9;
    int m_nStrength = 30;
    wxRect m_rcPlace;
    // The document painted on; the dialog closes when it closes.
    DocRef m_doc;
    CTesvanDoc* Doc() const;

    // '[' makes the brush 2 smaller (not below 2), ']' 2 larger (not above 100).
    void OnBracketKey(int key);
    void OnOK();
    void OnCancel();

private:
    void OnSliderMoved(CUserMessageEvent& event);
    void OnTool(wxCommandEvent& event);
    void OnToolDoubleClick(int id);
    void OnButton(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnPaint(wxPaintEvent& event);
    void CheckOnly(int id);
    void RefreshPreview();

    CBitmapSlider* m_pRadius = nullptr;
    CBitmapSlider* m_pStrength = nullptr;
    wxToggleButton* m_pTools[6] = {};
    DocWatch m_watch{[this](CPictureDoc* doc) {
        if (!doc || m_doc.Is(doc))
            Destroy();
    }};
};

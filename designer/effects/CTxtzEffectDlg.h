// The photo-effect dialogs: soft light (modal), soft skin, soft focus and colour reveal
// (modeless). Each shows three bitmap sliders that report to the main frame's effect hub,
// which runs the previews; each keeps its three slider positions in its profile section.
// The modeless ones start their final job themselves on "确定".
#pragma once

#include "DocRef.h"

#include <wx/dialog.h>

class CBitmapSlider;
class CEffectHub;
class CTesvanDoc;

struct EffectSliderSpec {
    int id;
    const char* label;
    int min, max;
    const char* key;
    int def;
};

struct EffectDlgSpec {
    const char* title;
    const char* section;
    EffectSliderSpec sliders[3];
    const char* help;   // null: none
};

class CTxtzEffectDlg : public wxDialog {
public:
    explicit CTxtzEffectDlg(const EffectDlgSpec& spec);
    // Writes the three values to the dialog's profile section.
    ~CTxtzEffectDlg() override;

    // Makes the window at the placement rectangle; the modeless one is also shown.
    bool CreateModal(wxWindow* parent);
    bool CreateModeless(wxWindow* parent);

    int m_nValue[3] = {};
    wxRect m_rcPlace;
    // The document the effect works on; the dialog closes when it closes.
    DocRef m_doc;
    CTesvanDoc* Doc() const;
    CBitmapSlider* m_pSliders[3] = {};

    // "确定" and "取消" (Esc and closing too).
    void OnOK();
    void OnCancel();

protected:
    // The final job of a modeless dialog, with the hub's state.
    virtual void StartFinalJob(CEffectHub& hub) {}

private:
    bool BuildWindow(wxWindow* parent);
    void OnButton(wxCommandEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    const EffectDlgSpec& m_spec;
    bool m_bModeless = false;
    DocWatch m_watch{[this](CPictureDoc* doc) {
        if (!doc || m_doc.Is(doc))
            Destroy();
    }};
};

// Soft light, opened modally by the hub, which runs the final job after it returns.
class CTxtzRuguangDlg : public CTxtzEffectDlg {
public:
    CTxtzRuguangDlg();
};

class CTxtzRufuDlg : public CTxtzEffectDlg {
public:
    CTxtzRufuDlg();

protected:
    void StartFinalJob(CEffectHub& hub) override;
};

class CTxtzRujaoDlg : public CTxtzEffectDlg {
public:
    CTxtzRujaoDlg();

protected:
    void StartFinalJob(CEffectHub& hub) override;
};

class CTxtzHBCSDlg : public CTxtzEffectDlg {
public:
    CTxtzHBCSDlg();

protected:
    void StartFinalJob(CEffectHub& hub) override;
};

// The spacing of the dialogs' sliders: slider i lies at (kEffectSliderLeft, kEffectSliderTop
// + i * kEffectSliderStep) of the client area, kEffectSliderLeft short of each side.
constexpr int kEffectSliderLeft = 12;
constexpr int kEffectSliderTop = 36;
constexpr int kEffectSliderStep = 56;
constexpr int kEffectSliderHeight = 24;

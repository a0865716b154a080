// The shadow dialog: gives the selected layer a drop shadow (on or off, one of nine
// directions, transparency, offset, size and colour). Every change is applied at once by the
// document's shadow job; "确定" keeps the settings in "阴影.ini" as the next defaults.
#pragma once

#include <wx/dialog.h>

#include <string>

class CTesvanDoc;
class PxImage;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxScrollEvent;
class wxSlider;
class wxToggleButton;

// The five settings of "阴影.ini".
struct ShadowSettings {
    int bAuto = 1;
    int nDirection = 9;
    int nTransparency = 4;
    int nOffset = 2;
    int nSize = 2;
};

// Reads section "阴影"; false (settings untouched) when the file cannot be read. A key
// missing from the file keeps its value.
bool ReadShadowSettings(const std::string& path, ShadowSettings& settings);
// Writes the section through a temporary file; false when it cannot be written.
bool WriteShadowSettings(const std::string& path, const ShadowSettings& settings);

class CYYDlg : public wxDialog {
public:
    explicit CYYDlg(wxWindow* parent);

    // The layer command's opener: the dialog on the document's selected layer.
    static void RunForLayer(CTesvanDoc* doc, int layer);
    // The settings file in the user's data folder.
    static std::string SettingsPath();

    int ShowModal() override;

    CTesvanDoc* m_pDoc = nullptr;
    PxImage* m_pLayer = nullptr;

    // Reads the controls and starts the shadow job.
    void ApplyShadow();
    // The checked direction 1..9.
    int Direction() const;

private:
    void SetDirection(int direction);
    void OnUseShadow(wxCommandEvent& event);
    void OnDirection(wxCommandEvent& event);
    void OnColour(wxColourPickerEvent& event);
    void OnTrackbar(wxScrollEvent& event);
    void OnOK(wxCommandEvent& event);
    bool LayerHasPixels() const;

    wxCheckBox* m_pUse = nullptr;
    wxToggleButton* m_pDirections[9] = {};
    wxSlider* m_pTransparency = nullptr;
    wxSlider* m_pOffset = nullptr;
    wxSlider* m_pSize = nullptr;
    wxColourPickerCtrl* m_pColour = nullptr;
};

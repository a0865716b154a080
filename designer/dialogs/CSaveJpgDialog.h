// The JPEG options dialog "保存设置": shown after a picture was written as a JPEG file, it
// writes the same file again at each quality the user chooses and shows the new size, so the
// file on disk always carries the last quality chosen. OK and Cancel only close it.
#pragma once

#include <string>

#include <wx/dialog.h>

class PxImage;
class wxChoice;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

class CSaveJpgDialog : public wxDialog {
public:
    enum { IDD = 270, IDC_QUALITY_NAMES = 1010, IDC_QUALITY = 1138, IDC_SIZE = 1139, IDC_SIZE_LABEL = 1176 };
    static constexpr const char* kTitle = "保存设置";
    static constexpr int kSliderMin = 60;
    static constexpr int kSliderMax = 100;

    explicit CSaveJpgDialog(wxWindow* parent);

    // The name's row of a quality (-1 when none holds it) and the quality a row sets.
    static int NameOfQuality(int quality);
    static int QualityOfName(int row);
    static const char* const kNames[6];

    PxImage* m_pImage = nullptr;   // set by the opener; may be null
    int m_nQuality = 90;           // the last quality chosen
    std::string m_strPath;         // the written file; may be empty

    void OnQualityChange(wxCommandEvent& event);
    void OnSliderReleased(wxScrollEvent& event);
    void ShowFileSize();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    bool CanWrite() const;
    void Rewrite();

    int m_nWritten = -1;   // the quality the file on disk has, as far as the dialog knows
    wxChoice* m_pNames;
    wxSlider* m_pSlider;
    wxStaticText* m_pSizeLabel;
    wxStaticText* m_pSize;

    wxDECLARE_EVENT_TABLE();
};

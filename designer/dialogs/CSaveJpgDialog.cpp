// The JPEG options dialog.
#include "CSaveJpgDialog.h"

#include "CTesvanAppBase.h"
#include "FileSizeText.h"
#include "PxImage.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(CSaveJpgDialog, wxDialog)
    EVT_INIT_DIALOG(CSaveJpgDialog::OnInitDialog)
    EVT_CHOICE(CSaveJpgDialog::IDC_QUALITY_NAMES, CSaveJpgDialog::OnQualityChange)
    EVT_COMMAND_SCROLL(CSaveJpgDialog::IDC_QUALITY, CSaveJpgDialog::OnSliderReleased)
wxEND_EVENT_TABLE()

namespace {

// Rows in the order they are listed: the quality a row sets and the qualities that select it.
struct QualityName {
    int set, low, high;
};
// Rows are searched from the top and the first range that holds the quality wins. 87 lies in 80 to
// 89 and selects row 2, which itself sets 85; a quality below 30 has no row and gives -1.
constexpr QualityName kRows[6] = {{100, 96, 100}, {90, 90, 95}, {85, 80, 89}, {50, 50, 79}, {40, 41, 49}, {30, 30, 40}};

} // namespace

const char* const CSaveJpgDialog::kNames[6] = {"不压缩", "效果最好", "最佳", "一般", "较差", "很差"};

CSaveJpgDialog::CSaveJpgDialog(wxWindow* parent) : wxDialog(parent, IDD, U(kTitle))
{
    m_pNames = new wxChoice(this, IDC_QUALITY_NAMES);
    m_pSlider = new wxSlider(this, IDC_QUALITY, kSliderMin, kSliderMin, kSliderMax, wxDefaultPosition,
                             wxSize(240, -1), wxSL_HORIZONTAL);
    m_pSizeLabel = new wxStaticText(this, IDC_SIZE_LABEL, U("大小预览:"));
    m_pSize = new wxStaticText(this, IDC_SIZE, wxString(), wxDefaultPosition, wxSize(120, -1));

    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, U("压缩质量:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pNames, 0, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(m_pSlider, 0, wxEXPAND);
    grid->Add(m_pSizeLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pSize, 0, wxALIGN_CENTER_VERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, U("确定"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL | wxEXPAND, 12);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

int CSaveJpgDialog::NameOfQuality(int quality)
{
    for (int row = 0; row < 6; row++)
        if (quality >= kRows[row].low && quality <= kRows[row].high)
            return row;
    return -1;
}

int CSaveJpgDialog::QualityOfName(int row)
{
    return row >= 0 && row < 6 ? kRows[row].set : -1;
}

void CSaveJpgDialog::OnInitDialog(wxInitDialogEvent& event)
{
    for (const char* name : kNames)
        m_pNames->Append(U(name));
    if (m_pImage && m_pImage->IsValid()) {
        m_nQuality = m_pImage->GetJpegQuality();
    } else {
        // Without a valid picture nothing can be written, so the size row is hidden and the choice
        // starts from 90.
        m_pSizeLabel->Hide();
        m_pSize->Hide();
        m_nQuality = 90;
    }
    m_pSlider->SetValue(m_nQuality);
    // The file is taken to have the starting quality, so a slider event that changes nothing
    // causes no rewrite.
    m_nWritten = m_nQuality;
    if (!m_strPath.empty())
        ShowFileSize();
    // A row of -1 is wxNOT_FOUND and leaves the list with no selection.
    m_pNames->SetSelection(NameOfQuality(m_nQuality));
    // Lets wxDialog's own handling of the init event run as well.
    event.Skip();
}

bool CSaveJpgDialog::CanWrite() const
{
    return m_pImage && m_pImage->IsValid() && !m_strPath.empty();
}

void CSaveJpgDialog::Rewrite()
{
    m_nWritten = m_nQuality;
    // Save takes no quality argument, so it has to be set on the picture first; the size is read
    // after the file is written. Callers check CanWrite beforehand, since m_pImage is used here
    // without a test.
    m_pImage->SetJpegQuality(BYTE(m_nQuality));
    m_pImage->Save(m_strPath.c_str(), PXIMAGE_FORMAT_JPG);
    ShowFileSize();
}

// A name sets its quality; the application's quality stays.
void CSaveJpgDialog::OnQualityChange(wxCommandEvent&)
{
    int row = m_pNames->GetSelection();
    if (row == wxNOT_FOUND)
        return;
    m_nQuality = QualityOfName(row);
    m_pSlider->SetValue(m_nQuality);   // below the slider's range it shows at its lowest position
    // Without a file to write, the choice is still kept in m_nQuality.
    if (CanWrite())
        Rewrite();
}

// A quality chosen on the slider also becomes the application's. The slider reports a drag
// once, when the thumb is let go; a key or a click beside the thumb is a finished choice too.
void CSaveJpgDialog::OnSliderReleased(wxScrollEvent& event)
{
    // The event table routes the slider's scroll events of every kind here; without this test one
    // drag would write the file at each step.
    if (event.GetEventType() == wxEVT_SCROLL_THUMBTRACK)
        return;
    // One gesture can end in two events. After a drag from 90 to 75 the first rewrites and sets
    // m_nWritten to 75, so the second stops here.
    if (m_pSlider->GetValue() == m_nWritten)
        return;
    m_nQuality = m_pSlider->GetValue();
    m_pNames->SetSelection(NameOfQuality(m_nQuality));
    if (!CanWrite())
        return;
    TesvanApp()->m_nJpegQuality = BYTE(m_nQuality);
    Rewrite();
}

void CSaveJpgDialog::ShowFileSize()
{
    std::string text;
    // When no size text can be had, the label keeps what it showed before.
    if (FileSizeTextOf(m_strPath, text))
        m_pSize->SetLabel(wxString::FromUTF8(text));
}

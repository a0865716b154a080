// The shadow dialog.
#include "CYYDlg.h"
#include "CShadedButton.h"

#include "AppGlobals.h"
#include "CTesvanDoc.h"
#include "EffectIds.h"
#include "PxImage.h"
#include "SafeSave.h"
#include "Utf8Text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <fstream>
#include <mutex>

namespace {

constexpr const char* kFileName = "阴影.ini";
constexpr const char* kShadowSection = "阴影";

// The direction buttons, directions 1..9 row by row from the top left.
const char* const kDirectionTips[9] = {"左上方", "上方", "右上方", "左边", "中间", "右边", "左下方", "下方", "右下方"};

// Strips blanks at both ends and keeps inner ones; text of blanks alone gives an empty string.
// Removing '\r' lets files with Windows line ends parse alike.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Packs red into the lowest byte, then green, then blue: (255, 128, 0) becomes 0x0080FF.
// FromColorRef is the inverse and ignores the top byte.
COLORREF ToColorRef(const wxColour& c)
{
    return COLORREF(c.Red()) | (COLORREF(c.Green()) << 8) | (COLORREF(c.Blue()) << 16);
}

wxColour FromColorRef(unsigned long c)
{
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

// Parses line by line into a copy and assigns it at the end. A file that opens but lacks the
// section still returns true, with the values unchanged. Numbers are not range-checked here;
// SetDirection handles a direction outside 1..9.
bool ReadShadowSettings(const std::string& path, ShadowSettings& settings)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    ShadowSettings read = settings;
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        // A UTF-8 byte order mark would otherwise stick to the first line, and a section header
        // there would not start with '['.
        if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line = Trim(line.substr(3));
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        // Keys count only inside the shadow section, so equal names in other sections have no
        // effect.
        if (section != kShadowSection || eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        int value = 0;
        try {
            // stoi throws on text without a leading number and on values too large for int; such a
            // line is skipped and the earlier value stays. "12abc" reads as 12.
            value = std::stoi(Trim(line.substr(eq + 1)));
        } catch (...) {
            continue;
        }
        if (key == "自动")
            read.bAuto = value;
        else if (key == "位置")
            read.nDirection = value;
        else if (key == "透明度")
            read.nTransparency = value;
        else if (key == "偏移")
            read.nOffset = value;
        else if (key == "大小")
            read.nSize = value;
    }
    settings = read;
    return true;
}

// Replaces the whole file with this one section, in the form ReadShadowSettings parses. Commit
// runs only after a successful Write, so a partial text is not committed.
bool WriteShadowSettings(const std::string& path, const ShadowSettings& s)
{
    CSafeSave file(path);
    if (!file.IsOpen())
        return false;
    const std::string text = std::string("[") + kShadowSection + "]\n" + "自动=" + std::to_string(s.bAuto) + "\n" +
                             "位置=" + std::to_string(s.nDirection) + "\n" + "透明度=" +
                             std::to_string(s.nTransparency) + "\n" + "偏移=" + std::to_string(s.nOffset) + "\n" +
                             "大小=" + std::to_string(s.nSize) + "\n";
    return file.Write(text.data(), text.size()) && file.Commit();
}

std::string CYYDlg::SettingsPath()
{
    // The parts are joined without a separator, so the folder string has to end with one.
    return g_strAppFolder + kFileName;
}

// Does nothing without a document or image, or when the zero-based layer index is out of range.
// The document and layer must be set before ShowModal, which reads the layer's shadow and may
// start a job at once.
void CYYDlg::RunForLayer(CTesvanDoc* doc, int layer)
{
    if (!doc || !doc->m_pImage || layer < 0 || layer >= doc->m_pImage->GetNumLayers())
        return;
    CYYDlg dialog(doc->DialogParent());
    dialog.m_pDoc = doc;
    dialog.m_pLayer = doc->m_pImage->GetLayer(layer);
    dialog.ShowModal();
}

CYYDlg::CYYDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("阴影"))
{
    m_pUse = new wxCheckBox(this, IDC_SHADOW_USE, U("使用阴影"));
    auto* grid = new wxGridSizer(3, 2, 2);
    for (int i = 0; i < 9; i++) {
        // The ids run in step with the index, 1105 for direction 1 up to 1113 for direction 9;
        // OnDirection relies on that to get the direction back from the id.
        m_pDirections[i] = new wxToggleButton(this, IDC_SHADOW_DIR_FIRST + i, U(kDirectionTips[i]),
                                              wxDefaultPosition, wxSize(64, 28));
        m_pDirections[i]->SetToolTip(U(kDirectionTips[i]));
        grid->Add(m_pDirections[i]);
    }
    auto trackbar = [this](int id, int max) {
        return new wxSlider(this, id, 0, 0, max, wxDefaultPosition, wxSize(200, -1));
    };
    m_pTransparency = trackbar(IDC_SHADOW_TRANSPARENCY, 150);
    m_pOffset = trackbar(IDC_SHADOW_OFFSET, 30);
    m_pSize = trackbar(IDC_SHADOW_SIZE, 30);
    m_pColour = new wxColourPickerCtrl(this, IDC_SHADOW_COLOUR, *wxBLACK);
    auto* fields = new wxFlexGridSizer(2, 6, 6);
    auto row = [&](const char* label, wxWindow* control) {
        fields->Add(new wxStaticText(this, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
        fields->Add(control);
    };
    row("透明度:", m_pTransparency);
    row("偏移:", m_pOffset);
    row("大小:", m_pSize);
    row("颜色:", m_pColour);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new CShadedButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pUse, 0, wxALL, 8);
    top->Add(grid, 0, wxLEFT | wxRIGHT, 8);
    top->Add(fields, 0, wxALL, 8);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);

    m_pUse->Bind(wxEVT_CHECKBOX, &CYYDlg::OnUseShadow, this);
    // Toggle events travel up from the buttons to the dialog, so one handler serves all nine.
    Bind(wxEVT_TOGGLEBUTTON, &CYYDlg::OnDirection, this);
    m_pColour->Bind(wxEVT_COLOURPICKER_CHANGED, &CYYDlg::OnColour, this);
    // This event comes when a slider move is finished, not at every step of a drag, so a drag does
    // not start a shadow job for each position.
    for (wxSlider* s : {m_pTransparency, m_pOffset, m_pSize})
        s->Bind(wxEVT_SCROLL_CHANGED, &CYYDlg::OnTrackbar, this);
    // Only OK has a handler here. Cancel is left to wxDialog and skips just the saving of
    // defaults; a shadow already applied stays.
    Bind(wxEVT_BUTTON, &CYYDlg::OnOK, this, wxID_OK);
}

// Fills the controls from the saved defaults first, then lets the layer's own shadow override
// them. Setting values from code sends no change events, so filling the controls starts no job by
// itself.
int CYYDlg::ShowModal()
{
    ShadowSettings settings;
    // The result can be ignored: when the file cannot be read, the defaults of ShadowSettings
    // remain.
    ReadShadowSettings(SettingsPath(), settings);
    m_pUse->SetValue(settings.bAuto != 0);
    SetDirection(settings.nDirection);
    m_pTransparency->SetValue(settings.nTransparency);
    m_pOffset->SetValue(settings.nOffset);
    m_pSize->SetValue(settings.nSize);
    if (m_pLayer && m_pLayer->YYMaskIsValid()) {
        // A layer with a shadow shows its own settings and is not changed until the user acts.
        m_pUse->SetValue(true);
        SetDirection(m_pLayer->GetYYType());
        m_pSize->SetValue(m_pLayer->GetYYSize());
        m_pOffset->SetValue(m_pLayer->GetYYPos());
        // Kept within the slider's own range, 0..150.
        m_pTransparency->SetValue(std::clamp(m_pLayer->GetYYAlpha(), 0, 150));
        m_pColour->SetColour(FromColorRef(m_pLayer->GetYYColor()));
    } else if (m_pUse->GetValue()) {
        // With the automatic setting on, a layer without a shadow gets one before the dialog
        // appears. Its colour is the picker's initial black, since the file stores none.
        ApplyShadow();
    }
    return wxDialog::ShowModal();
}

// Checks exactly one button. Anything outside 1..9, such as a bad number from the file, falls back
// to 5, the middle.
void CYYDlg::SetDirection(int direction)
{
    if (direction < 1 || direction > 9)
        direction = 5;
    for (int i = 0; i < 9; i++)
        m_pDirections[i]->SetValue(i + 1 == direction);
}

int CYYDlg::Direction() const
{
    for (int i = 0; i < 9; i++)
        if (m_pDirections[i]->GetValue())
            return i + 1;
    return 5;
}

// The handlers that touch the layer directly ask this first, because they use both pointers
// without further checks.
bool CYYDlg::LayerHasPixels() const
{
    return m_pDoc && m_pLayer && m_pLayer->IsValid();
}

// Passes the current state of all controls, not just the changed one, so each job describes the
// complete shadow. No layer is passed along; m_pLayer is not used here.
void CYYDlg::ApplyShadow()
{
    if (!m_pDoc)
        return;
    m_pDoc->StartShadowJob(Direction(), m_pOffset->GetValue(), m_pSize->GetValue(), m_pTransparency->GetValue(),
                           ToColorRef(m_pColour->GetColour()));
}

void CYYDlg::OnUseShadow(wxCommandEvent&)
{
    if (!LayerHasPixels())
        return;
    if (m_pUse->GetValue()) {
        ApplyShadow();
        return;
    }
    {
        // The mask is deleted under the document's job mutex, so code holding that mutex does not
        // see it vanish midway. The inner block releases the lock before the views are updated.
        std::lock_guard<std::recursive_mutex> lock(m_pDoc->m_jobMutex);
        m_pLayer->YYMaskDelete();
    }
    m_pDoc->UpdateViews(HINT_IMAGE_REPLACED);
}

// Turns the button id into a direction: 1107 - 1105 + 1 = 3, the top right. Clicking the checked
// button would uncheck it, and SetDirection checks it again. Other toggle ids are passed on.
void CYYDlg::OnDirection(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id < IDC_SHADOW_DIR_FIRST || id > IDC_SHADOW_DIR_LAST) {
        event.Skip();
        return;
    }
    // Radio behaviour: the clicked direction is the only checked one.
    SetDirection(id - IDC_SHADOW_DIR_FIRST + 1);
    ApplyShadow();
}

void CYYDlg::OnColour(wxColourPickerEvent&)
{
    ApplyShadow();
}

void CYYDlg::OnTrackbar(wxScrollEvent& event)
{
    if (!LayerHasPixels())
        return;
    // The transparency is also written straight to the layer. The lock covers only that write and
    // is released before ApplyShadow starts the job.
    if (event.GetId() == IDC_SHADOW_TRANSPARENCY) {
        std::lock_guard<std::recursive_mutex> lock(m_pDoc->m_jobMutex);
        m_pLayer->SetYYAlpha(m_pTransparency->GetValue());
    }
    ApplyShadow();
}

// Saves the controls as the next defaults; the layer needs no update here because changes were
// applied as they were made. The colour is not among the saved settings.
void CYYDlg::OnOK(wxCommandEvent&)
{
    ShadowSettings s;
    s.bAuto = m_pUse->GetValue() ? 1 : 0;
    s.nDirection = Direction();
    s.nTransparency = m_pTransparency->GetValue();
    s.nOffset = m_pOffset->GetValue();
    s.nSize = m_pSize->GetValue();
    WriteShadowSettings(SettingsPath(), s);
    EndModal(wxID_OK);
}

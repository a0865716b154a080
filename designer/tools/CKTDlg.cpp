/*
 * An editor window that keys a colour out of a picture and stores the result. A colour picked on
 * the canvas goes through SetKeyColor into the key members; OnRun gathers these and the edit
 * fields into one settings value and lets a worker thread change the canvas's working picture.
 * RunFinished counts the runs down and gives the canvas back after the last one. While a run is
 * going, saving and ordinary closing are refused, because the worker is writing the pixels. The
 * result goes back into the document's picture or layer, or into a file when no document is bound.
 */
#include "CKTDlg.h"

#include "CKTView.h"
#include "AppGlobals.h"
#include "CLoginStatsDlg.h"
#include "CutoutPreset.h"
#include "CPictureDoc.h"
#include "CTesvanDoc.h"
#include "PxImage.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace {

wxString U(const char* text)
{
    return wxString::FromUTF8(text);
}

enum {
    IDC_PICK = 1083, IDC_ZOOM = 1101,
    IDC_VIEW_SOURCE = 1033, IDC_VIEW_TRANSPARENT = 1034, IDC_VIEW_MASK = 1038, IDC_VIEW_FILTERED = 1039,
    IDC_RUN = 1031, IDC_AUTO = 1089,
    IDC_SAT_HIGH = 1059, IDC_SAT_LOW = 1060, IDC_VAL_HIGH = 1061, IDC_VAL_LOW = 1062,
    IDC_STRENGTH_HIGH = 1071, IDC_STRENGTH_LOW = 1072,
};
constexpr int RIGHT_PANEL_WIDTH = 250;
// Half the width of the hue range that SetKeyColor builds around a picked colour.
constexpr long HUE_SPREAD = 20;  // degrees on each side of the key hue

// Returns the fallback when there is no control or its text is not wholly a number, so an empty
// field counts as the fallback. The number is not limited to a range here.
long EditValue(const wxTextCtrl* edit, long fallback)
{
    long value = 0;
    return edit && edit->GetValue().ToLong(&value) ? value : fallback;
}

}  // namespace

void KeyOutPicture(PxImage& picture, const KeyOutSettings& s)
{
    if (!picture.IsValid())
        return;
    // An opaque alpha channel is made only when there is none. An existing one is kept, so a
    // second run goes on from the transparency the first one left.
    if (!picture.AlphaIsValid())
        picture.AlphaCreate(255);
    double h = 0, sat = 0, val = 0;
    PxImage::RGBtoHSV(s.red, s.green, s.blue, &h, &sat, &val);
    long hueLow = s.hueLow, hueHigh = s.hueHigh;
    bool grey = true;
    // Hue says little about a pale or very dark key colour, so the hue range is opened to the full
    // circle and the last argument becomes false. Saturation 5 with value 95 takes this branch;
    // saturation 5 with value 50 keeps the given range.
    if ((sat <= 10 && val >= 80) || (val >= 0 && val <= 10)) {
        hueLow = 0;
        hueHigh = 360;
        grey = false;
    }
    picture.KeyOutColor(RGB(s.red, s.green, s.blue), s.keyHue, hueLow, hueHigh, s.satLow, s.satHigh, s.valLow,
                        s.valHigh, s.strengthLow, s.strengthHigh, s.softening, grey);
}

CKTDlg::CKTDlg()
    : wxFrame(nullptr, wxID_ANY, U("编辑图片(抠图)"), wxDefaultPosition, wxSize(1000, 700))
{
    BuildControls();
    Bind(wxEVT_CLOSE_WINDOW, &CKTDlg::OnClose, this);
}

CKTDlg::~CKTDlg()
{
    // The workers use this object's mutex and the working picture, so they must end before the
    // members go. Destroying the editor during a run therefore blocks until the run is over.
    for (auto& worker : m_workers)
        if (worker.joinable())
            worker.join();
}

// Adds one row with a low and a high field. The low field is the return value and the high one
// comes back through highOut, which must not be null.
wxTextCtrl* CKTDlg::AddRangeEdits(wxSizer* sizer, const char* caption, int lowId, int highId, long low, long high,
                                  wxTextCtrl** highOut)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, U(caption)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* lowEdit = new wxTextCtrl(this, lowId, wxString::Format("%ld", low), wxDefaultPosition, wxSize(60, -1));
    auto* highEdit = new wxTextCtrl(this, highId, wxString::Format("%ld", high), wxDefaultPosition, wxSize(60, -1));
    lowEdit->SetName(U(caption) + "-low");
    highEdit->SetName(U(caption) + "-high");
    row->Add(lowEdit);
    row->Add(highEdit, 0, wxLEFT, 4);
    sizer->Add(row, 0, wxALL, 3);
    *highOut = highEdit;
    return lowEdit;
}

void CKTDlg::BuildControls()
{
    SetBackgroundColour(wxColour(231, 231, 231));
    m_pCanvas = new CKTView(this);
    auto* panel = new wxBoxSizer(wxVERTICAL);

    struct Button { int id; const char* caption; int tool; };
    const Button tools[] = {{IDC_PICK, "吸取抠图色", CKTView::TOOL_PICK}, {IDC_ZOOM, "缩放工具", CKTView::TOOL_ZOOM}};
    const Button views[] = {{IDC_VIEW_SOURCE, "原图", 0}, {IDC_VIEW_TRANSPARENT, "透明", 1},
                            {IDC_VIEW_MASK, "掩图", 2}, {IDC_VIEW_FILTERED, "滤色后", 3}};
    auto radioRow = [this, panel](const Button* buttons, size_t count, bool isView) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        std::vector<wxToggleButton*> group;
        // The whole group is made before the first Bind, because each handler takes its own copy
        // of the list; binding inside this loop would leave the early buttons with a shorter one.
        for (size_t i = 0; i < count; i++)
            group.push_back(new wxToggleButton(this, buttons[i].id, U(buttons[i].caption)));
        for (size_t i = 0; i < count; i++) {
            group[i]->SetToolTip(U(buttons[i].caption));
            const int value = buttons[i].tool;
            group[i]->Bind(wxEVT_TOGGLEBUTTON, [this, group, i, value, isView](wxCommandEvent&) {
                // Sets the clicked button and releases the others, so clicking the pressed button
                // again leaves it pressed. SetValue sends no event, so this does not call the
                // handlers again.
                for (size_t j = 0; j < group.size(); j++)
                    group[j]->SetValue(j == i);
                if (isView) {
                    if (!IsRunning())
                        m_pCanvas->SetViewMode(value);
                } else {
                    m_pCanvas->SetTool(value);
                }
            });
            row->Add(group[i], 0, wxRIGHT, 2);
        }
        group[0]->SetValue(true);
        panel->Add(row, 0, wxALL, 3);
    };
    radioRow(tools, std::size(tools), false);
    radioRow(views, std::size(views), true);

    m_pSatLow = AddRangeEdits(panel, "饱和度", IDC_SAT_LOW, IDC_SAT_HIGH, 0, 100, &m_pSatHigh);
    m_pValLow = AddRangeEdits(panel, "亮度", IDC_VAL_LOW, IDC_VAL_HIGH, 0, 100, &m_pValHigh);
    m_pStrengthLow =
        AddRangeEdits(panel, "抠图力度", IDC_STRENGTH_LOW, IDC_STRENGTH_HIGH, 100, 200, &m_pStrengthHigh);

    auto* runRow = new wxBoxSizer(wxHORIZONTAL);
    auto* run = new wxButton(this, IDC_RUN, U("抠   图"));
    m_pAuto = new wxCheckBox(this, IDC_AUTO, U("自动"));
    m_pAuto->SetValue(true);
    runRow->Add(run);
    runRow->Add(m_pAuto, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    panel->Add(runRow, 0, wxALL, 3);
    run->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRun(); });

    auto* save = new wxButton(this, wxID_OK, U("保 存"));
    save->Bind(wxEVT_BUTTON, &CKTDlg::OnSave, this);
    panel->AddStretchSpacer();
    panel->Add(save, 0, wxALL | wxALIGN_RIGHT, 6);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pCanvas, 1, wxEXPAND);
    top->Add(panel, 0, wxEXPAND);
    panel->SetMinSize(wxSize(RIGHT_PANEL_WIDTH, -1));
    SetSizer(top);

    // The colour must be stored before OnRun, which reads the key from the members. With the
    // automatic box off, a pick only changes the key for the next run.
    m_pCanvas->onPick = [this](unsigned char r, unsigned char g, unsigned char b) {
        SetKeyColor(r, g, b);
        if (m_pAuto->GetValue())
            OnRun();
    };
}

std::string CKTDlg::DefaultPresetPath()
{
    return g_strAppFolder + "KTMB/默认配置.ini";
}

// Brings in the settings of the last save to a document. The folder is made even when there is no
// preset yet, and a missing file leaves the starting values without a message.
void CKTDlg::LoadDefaultPreset()
{
    const std::string path = DefaultPresetPath();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!std::filesystem::exists(path, ignored))
        return;
    CutoutPreset preset;
    std::string error;
    if (!ReadCutoutPreset(path, preset, error)) {
        // The settings the editor started with stay.
        wxMessageBox(wxString::FromUTF8(error + "; the default settings are used."), U("编辑图片(抠图)"),
                     wxOK | wxICON_WARNING, this);
        return;
    }
    // ChangeValue, unlike SetValue, sends no text event while the fields are being filled.
    m_pSatLow->ChangeValue(wxString::Format("%d", preset.satLow));
    m_pSatHigh->ChangeValue(wxString::Format("%d", preset.satHigh));
    m_pValLow->ChangeValue(wxString::Format("%d", preset.valLow));
    m_pValHigh->ChangeValue(wxString::Format("%d", preset.valHigh));
    m_pStrengthLow->ChangeValue(wxString::Format("%d", preset.strengthLow));
    m_pStrengthHigh->ChangeValue(wxString::Format("%d", preset.strengthHigh));
    // A colour part outside 0 to 255 in the file is brought to the nearest end, 300 to 255 for
    // example; the hue values are taken as they stand.
    m_keyRed = short(std::clamp(preset.red, 0, 255));
    m_keyGreen = short(std::clamp(preset.green, 0, 255));
    m_keyBlue = short(std::clamp(preset.blue, 0, 255));
    m_hueKey = preset.hue;
    m_hueLow = preset.hueLow;
    m_hueHigh = preset.hueHigh;
    m_pAuto->SetValue(preset.autoRun != 0);
    m_pCanvas->m_nBrushSize = std::clamp(preset.brushSize, 1, 100);
    m_pCanvas->m_nSoftening = std::clamp(preset.softening, 0, 50);
    // Keeps the three colour bytes and drops the rest.
    m_crBackground = (unsigned long)preset.background & 0xFFFFFF;
}

// Stores the current fields, key and canvas settings as the values the next editor starts with.
// The result of the write is not looked at, so a failure does not hold up saving the picture.
void CKTDlg::WriteDefaultPreset()
{
    const KeyOutSettings s = ReadSettings();
    CutoutPreset preset;
    preset.satLow = int(s.satLow);
    preset.satHigh = int(s.satHigh);
    preset.valLow = int(s.valLow);
    preset.valHigh = int(s.valHigh);
    preset.strengthLow = int(s.strengthLow);
    preset.strengthHigh = int(s.strengthHigh);
    preset.red = s.red;
    preset.green = s.green;
    preset.blue = s.blue;
    preset.hue = int(s.keyHue);
    preset.hueLow = int(s.hueLow);
    preset.hueHigh = int(s.hueHigh);
    preset.autoRun = m_pAuto->GetValue() ? 1 : 0;
    preset.brushSize = int(m_pCanvas->m_nBrushSize);
    preset.softening = int(s.softening);
    preset.background = int(m_crBackground);
    const std::string path = DefaultPresetPath();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    WriteCutoutPreset(path, preset);
}

// Stores the key and derives its hue range: hue 120 gives 100 to 140, and hue 10 gives -10 to 30,
// without wrapping round the circle. The fraction of the hue is cut off.
void CKTDlg::SetKeyColor(unsigned char r, unsigned char g, unsigned char b)
{
    m_keyRed = r;
    m_keyGreen = g;
    m_keyBlue = b;
    double h = 0, s = 0, v = 0;
    PxImage::RGBtoHSV(r, g, b, &h, &s, &v);
    m_hueKey = long(h);
    m_hueLow = m_hueKey - HUE_SPREAD;
    m_hueHigh = m_hueKey + HUE_SPREAD;
}

// Reads the controls, so it belongs on the UI thread. The fallbacks equal the values the fields
// start with, so an emptied field acts as if it had not been changed.
KeyOutSettings CKTDlg::ReadSettings() const
{
    KeyOutSettings s;
    s.red = (unsigned char)m_keyRed;
    s.green = (unsigned char)m_keyGreen;
    s.blue = (unsigned char)m_keyBlue;
    s.keyHue = m_hueKey;
    s.hueLow = m_hueLow;
    s.hueHigh = m_hueHigh;
    s.satLow = EditValue(m_pSatLow, 0);
    s.satHigh = EditValue(m_pSatHigh, 100);
    s.valLow = EditValue(m_pValLow, 0);
    s.valHigh = EditValue(m_pValHigh, 100);
    s.strengthLow = EditValue(m_pStrengthLow, 100);
    s.strengthHigh = EditValue(m_pStrengthHigh, 200);
    s.softening = m_pCanvas->m_nSoftening;
    return s;
}

// Starts one run on a new thread and returns at once; the end arrives through RunFinished. Without
// a valid working picture nothing happens.
void CKTDlg::OnRun()
{
    PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid())
        return;
    m_pCanvas->SetViewMode(CKTView::VIEW_TRANSPARENT);
    // The settings are read here, on the UI thread; the worker touches only the picture.
    const KeyOutSettings settings = ReadSettings();
    // Shared by the worker and the progress window, so the flag lives until the later of the two
    // lets go of it.
    auto token = std::make_shared<std::atomic<bool>>(false);
    auto* progress = new CLoginStatsDlg(this, token, [this] { RunFinished(); });
    progress->SetLabel(2);
    progress->Show();
    // Counted before the thread starts, so the editor already refuses to save or close when the
    // worker first touches the picture.
    m_nRunning++;
    m_pCanvas->SetInputEnabled(false);
    m_workers.emplace_back([this, working, settings, token] {
        // Runs started close together change the same picture, so the mutex lets them work one
        // after another.
        std::lock_guard<std::mutex> step(m_ktStep);
        working->SetProgress(0);
        KeyOutPicture(*working, settings);
        working->SetProgress(100);
        // Set last, after the final change to the picture, so whoever sees true also sees the
        // finished pixels.
        token->store(true);
    });
}

// With two runs going, the first call takes the count from 2 to 1 and returns. The second reaches
// 0, and only then is input allowed again and the view rebuilt from pixels that no worker is
// changing.
void CKTDlg::RunFinished()
{
    if (--m_nRunning > 0)
        return;
    m_pCanvas->SetInputEnabled(true);
    m_pCanvas->Rebuild();
}

bool CKTDlg::SaveToFile(const std::string& path)
{
    PxImage* working = m_pCanvas->GetWorking();
    // During a run the pixels are half changed, so saving fails instead of writing a mixed
    // picture.
    if (IsRunning() || !working || !working->IsValid())
        return false;
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != ".jpg")
        return working->Save(path.c_str(), PXIMAGE_FORMAT_PNG);
    // JPEG has no alpha: flatten over the background colour.
    PxImage flat(working->GetWidth(), working->GetHeight(), 24);
    const long w = long(working->GetWidth()), h = long(working->GetHeight());
    // Without an alpha channel the alpha counts as 255 below, which leaves the colours unchanged.
    const bool hasAlpha = working->AlphaIsValid();
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const RGBQUAD c = working->GetPixelColor(x, y, false);
            const int a = hasAlpha ? working->AlphaGet(x, y) : 255;
            // Weighted by alpha: foreground 200 over background 100 with alpha 51 gives (200 * 51
            // + 100 * 204) / 255 = 120. Alpha 0 gives the background alone.
            auto mix = [a](int fg, int bg) { return BYTE((fg * a + bg * (255 - a)) / 255); };
            flat.SetPixelColor(x, y,
                               RGB(mix(c.rgbRed, GetRValue(m_crBackground)), mix(c.rgbGreen, GetGValue(m_crBackground)),
                                   mix(c.rgbBlue, GetBValue(m_crBackground))));
        }
    return flat.Save(path.c_str(), PXIMAGE_FORMAT_JPG);
}

// Replaces the source picture or layer with the working one and closes the editor. When a check
// fails, the editor stays open and the document is untouched.
void CKTDlg::SaveToDocument()
{
    PxImage* working = m_pCanvas->GetWorking();
    if (IsRunning() || !m_pDoc || !m_pSource || !working || !working->IsValid())
        return;
    int left = 0, top = 0;
    // Read before the source is destroyed and overwritten, since a whole picture gets this place
    // back below.
    m_pSource->GetLeftTop(left, top);
    m_pSource->Destroy(true);
    m_pSource->Copy(*working);
    if (m_bEditLayer)
        m_pSource->AlphaCropKeepPosition();
    int newLeft = 0, newTop = 0;
    m_pSource->GetLeftTop(newLeft, newTop);
    // A layer keeps the place it has after the crop, which may have cut off transparent edges; a
    // whole picture is not cropped and returns to its old place.
    if (!m_bEditLayer) {
        newLeft = left;
        newTop = top;
    }
    m_pSource->SetLeftTop(newLeft, newTop, 0, 0);
    WriteDefaultPreset();
    m_pDoc->SetModifiedFlag(true);
    // Comes after pixels and place are final, so the views redraw the finished state.
    m_pDoc->UpdateViews(HINT_IMAGE_REPLACED);
    Destroy();
}

void CKTDlg::OnSave(wxCommandEvent&)
{
    if (IsRunning())
        return;
    // With a document the result goes straight back into it; a file name is asked for only when
    // the editor was opened on a loose picture.
    if (m_pDoc) {
        SaveToDocument();
        return;
    }
    wxFileDialog dialog(wxTheApp->GetTopWindow(), U("保存"), "", "", U("PNG (.png)|*.png|jpeg (.jpg)|*.jpg"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) {
        std::string path = dialog.GetPath().utf8_string();
        // A name without a dot after the last slash gets the ending of the chosen filter, where
        // index 0 is PNG and 1 is JPEG. SaveToFile then picks the format from that ending.
        if (path.find('.', path.find_last_of('/') + 1) == std::string::npos)
            path += dialog.GetFilterIndex() == 1 ? ".jpg" : ".png";
        SaveToFile(path);
    }
    Destroy();
}

void CKTDlg::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed goes ahead even during a run; the destructor then waits for
    // the workers.
    if (IsRunning() && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

// Opens the editor on one layer, or on the whole picture when the layer number is out of range, -1
// for example. The editor keeps plain pointers to the document and the source, so both must
// outlive it. It returns null when there is nothing valid to edit.
CKTDlg* CKTDlg::OpenForDocument(CTesvanDoc* doc, int layer)
{
    if (!doc || !doc->m_pImage)
        return nullptr;
    PxImage* picture = doc->m_pImage;
    const bool editLayer = layer >= 0 && layer < picture->GetNumLayers();
    PxImage* source = editLayer ? picture->GetLayer(layer) : picture;
    if (!source || !source->IsValid())
        return nullptr;
    auto* editor = new CKTDlg;
    editor->m_pDoc = doc;
    editor->m_bEditLayer = editLayer;
    editor->m_pSource = source;
    editor->LoadDefaultPreset();
    editor->Maximize();
    editor->Show();
    editor->m_pCanvas->SetSourceImage(*source);
    return editor;
}

// Takes ownership of the picture and binds no document, so saving goes through the file dialog.
// The window deletes itself through Destroy; the caller must not delete the returned pointer.
CKTDlg* CKTDlg::OpenForPicture(std::unique_ptr<PxImage> picture)
{
    if (!picture || !picture->IsValid())
        return nullptr;
    auto* editor = new CKTDlg;
    editor->m_pOwnedSource = std::move(picture);
    editor->m_pSource = editor->m_pOwnedSource.get();
    editor->LoadDefaultPreset();
    editor->Maximize();
    editor->Show();
    editor->m_pCanvas->SetSourceImage(*editor->m_pSource);
    return editor;
}

// Must run before document code uses the hook. The returned editor is dropped, since the window
// ends itself.
void InstallCutoutEditorHook()
{
    CTesvanDoc::s_layerHooks.openCutoutEditor = [](CTesvanDoc* doc, int layer) { CKTDlg::OpenForDocument(doc, layer); };
}

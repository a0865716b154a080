/*
 * Runs the cut-out editor, which keys a background colour out of a private working picture. Picks
 * and presets fill the key colour and ranges, ReadSettings gathers them, and StartRun hands them
 * with the picture to a worker thread; RunFinished then gives the canvas back and carries out a
 * close or save asked for meanwhile. Threshold clean-ups work on copies, numbered so that only the
 * latest may land. During a run the working picture, undo ring and alpha backup belong to the
 * worker, so UI code has to test IsRunning before changing them. Saving ends the editor.
 */
#include "CKTDlg.h"

#include "AppGlobals.h"
#include "ButtonArt.h"
#include "CAlphaSetion.h"
#include "CColorSliderWnd.h"
#include "CKTView.h"
#include "CLoginStatsDlg.h"
#include "CPictureDoc.h"
#include "CShadedButton.h"
#include "CTesvanDoc.h"
#include "CutoutAlpha.h"
#include "PaletteAlpha.h"
#include "DocServices.h"
#include "FailureText.h"
#include "FileDialogs.h"
#include "GroundFill.h"
#include "ModalDialogs.h"
#include "PxImage.h"
#include "SliderBoth.h"
#include "UserMessage.h"
#include "Utf8Text.h"
#include "WorkerThreads.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

enum {
    IDC_PICK = 1083, IDC_LINE = 1100, IDC_MANUAL = 1102, IDC_ERASER = 1075, IDC_RESTORE_BRUSH = 1094,
    IDC_ZOOM = 1101, IDC_PAN = 1103, IDC_LASSO = 1073, IDC_POLYGON = 1074, IDC_RECT = 1095, IDC_ELLIPSE = 1096,
    IDC_LIGHTEN = 1092, IDC_DEEPEN = 1093,
    IDC_VIEW_SOURCE = 1033, IDC_VIEW_TRANSPARENT = 1034, IDC_VIEW_MASK = 1038, IDC_VIEW_FILTERED = 1039,
    IDC_RUN = 1031, IDC_AUTO = 1089, IDC_RESTORE = 1036, IDC_UNDO = 1032, IDC_REDO = 1035,
    IDC_DELETE = 1041, IDC_DELETE_OUTSIDE = 1042, IDC_SELECTION_RESTORE = 1044,
    IDC_SIZE = 1087, IDC_SOFTEN = 1091, IDC_THRESHOLD = 1088, IDC_LAYER_ALPHA = 1099,
    IDC_GRABS = 1097, IDC_PRESETS = 1010, IDC_SAVE_PRESET = 1037, IDC_DEFAULT_PRESET = 1040,
    IDC_SMALL = 1201, IDC_MEDIUM = 1202, IDC_LARGE = 1203, IDC_USE_BACKGROUND = 1206,
    IDC_SAT_HIGH = 1059, IDC_SAT_LOW = 1060, IDC_VAL_HIGH = 1061, IDC_VAL_LOW = 1062,
    IDC_STRENGTH_HIGH = 1071, IDC_STRENGTH_LOW = 1072, IDC_COLOUR_TEXT = 1066, IDC_HSV_TEXT = 1084,
    IDC_HUE = 1200,
    IDC_SAT_SLIDER = 59149, IDC_VAL_SLIDER = 59150, IDC_STRENGTH_SLIDER = 59152,
};
constexpr int RIGHT_PANEL_WIDTH = 250;
constexpr long MAX_BRUSH_SIZE = 1000;   // a preset's brush larger than this is not a brush

// Text that is not wholly a number, such as an empty edit or "12x", gives the fallback. A number
// is returned as typed, with no check against the slider's range.
long EditValue(const wxTextCtrl* edit, long fallback)
{
    long value = 0;
    return edit && edit->GetValue().ToLong(&value) ? value : fallback;
}

int NudgeStep()
{
    return DocApp() ? std::max(1, DocApp()->m_nNudgeStep) : 2;
}

}  // namespace

// Changes the picture's alpha through one of two keying routines. Pale or near-black keys that
// came from a picked rectangle go to KeyOutGround, which also receives that rectangle; other keys
// go to KeyOutColor. It touches no control, so the worker thread can call it.
void KeyOutPicture(PxImage& picture, const KeyOutSettings& s)
{
    if (!picture.IsValid())
        return;
    if (!picture.AlphaIsValid())
        picture.AlphaCreate(255);
    double h = 0, sat = 0, val = 0;
    PxImage::RGBtoHSV(s.red, s.green, s.blue, &h, &sat, &val);
    long hueLow = s.hueLow, hueHigh = s.hueHigh;
    bool grey = true;
    // A colour this pale or dark has no telling hue, so the whole hue circle is accepted.
    // Saturation 5 with value 90 qualifies, and so does value 8 at whatever saturation; saturation
    // 5 with value 50 does not and keeps the chosen hue range.
    if ((sat <= 10 && val >= 80) || (val >= 0 && val <= 10)) {
        hueLow = 0;
        hueHigh = 360;
        grey = false;
    }
    if (!grey && s.picked) {
        // The library counts rows from the bottom.
        const long bottomRow = long(picture.GetHeight()) - 1;
        const POINT from{LONG(s.pickLeft), LONG(bottomRow - s.pickTop)};
        const POINT to{LONG(s.pickRight), LONG(bottomRow - s.pickBottom)};
        pxground::KeyOutGround(picture, from, to, RGB(s.red, s.green, s.blue), s.keyHue, hueLow, hueHigh, s.satLow,
                               s.satHigh, s.valLow, s.valHigh, s.strengthLow, s.strengthHigh, s.softening, grey);
        return;
    }
    picture.KeyOutColor(RGB(s.red, s.green, s.blue), s.keyHue, hueLow, hueHigh, s.satLow, s.satHigh, s.valLow,
                        s.valHigh, s.strengthLow, s.strengthHigh, s.softening, grey);
}

CKTDlg::CKTDlg()
    : wxFrame(nullptr, wxID_ANY, U("编辑图片(抠图)"), wxDefaultPosition, wxSize(1000, 700))
{
    // The controls come first because the rest reaches them: the preset list must be filled before
    // LoadDefaultPreset can select the default's name in it, and the cursor is set last, once the
    // preset has been applied.
    BuildControls();
    Bind(wxEVT_CLOSE_WINDOW, &CKTDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CKTDlg::OnCharHook, this);
    Bind(wxEVT_USER_MESSAGE, &CKTDlg::OnAlphaStepsMessage, this, WM_KT_ALPHA_STEPS);
    FillPresetList(PresetFolder());
    LoadDefaultPreset();
    m_pCanvas->UpdateCursor();
}

// Runs still on are not waited for: they end alone on the working copy, which goes with the
// last of them.
CKTDlg::~CKTDlg()
{
    // The worker holds a plain pointer to the picture but shares ownership of m_runs. Moving the
    // picture there keeps its address and lets it outlive the canvas; left in the slot it would be
    // freed while the worker still writes to it.
    if (m_nRunning > 0 && m_pCanvas)
        m_runs->picture = std::move(m_pCanvas->WorkingSlot());
}

// ---- Controls ----

void CKTDlg::AddToolButtons(wxSizer* sizer, wxWindow* parent)
{
    using ButtonArt::Shape;
    // The theme's icon where one means the tool, our own picture otherwise.
    struct Button { int id; const char* caption; int value; const char* icon; Shape shape; };
    static const Button tools[] = {
        {IDC_PICK, "吸取抠图色", CKTView::TOOL_PICK, nullptr, Shape::Pick},
        {IDC_LINE, "线性采集抠图色", CKTView::TOOL_LINE, nullptr, Shape::LineSample},
        {IDC_MANUAL, "手动抠图", CKTView::TOOL_MANUAL, nullptr, Shape::Manual},
        {IDC_ERASER, "橡皮擦", CKTView::TOOL_ERASER, nullptr, Shape::Eraser},
        {IDC_RESTORE_BRUSH, "还原笔", CKTView::TOOL_RESTORE, nullptr, Shape::RestoreBrush},
        {IDC_ZOOM, "缩放工具", CKTView::TOOL_ZOOM, "zoom-in", Shape::Zoom},
        {IDC_PAN, "平移工具", CKTView::TOOL_PAN, nullptr, Shape::Pan},
        {IDC_LASSO, "套索", CKTView::TOOL_LASSO, nullptr, Shape::Lasso},
        {IDC_POLYGON, "多边形套索", CKTView::TOOL_POLYGON, nullptr, Shape::Polygon},
        {IDC_RECT, "矩形", CKTView::TOOL_RECT, nullptr, Shape::Rect},
        {IDC_ELLIPSE, "圆形", CKTView::TOOL_ELLIPSE, nullptr, Shape::Ellipse},
        {IDC_LIGHTEN, "减淡", CKTView::TOOL_LIGHTEN, nullptr, Shape::Lighten},
        {IDC_DEEPEN, "加深", CKTView::TOOL_DEEPEN, nullptr, Shape::Deepen}};
    static const Button views[] = {{IDC_VIEW_SOURCE, "原图", 0, nullptr, Shape::Original},
                                   {IDC_VIEW_TRANSPARENT, "透明", 1, nullptr, Shape::Transparent},
                                   {IDC_VIEW_MASK, "掩图", 2, nullptr, Shape::Mask},
                                   {IDC_VIEW_FILTERED, "滤色后", 3, nullptr, Shape::Filtered}};
    auto group = [&](const Button* buttons, size_t count, bool isView) {
        auto* grid = new wxGridSizer(isView ? 4 : 5, 2, 2);
        auto& list = isView ? m_viewButtons : m_toolButtons;
        for (size_t i = 0; i < count; i++) {
            const Button& b = buttons[i];
            auto* button = new wxToggleButton(parent, b.id, U(b.caption), wxDefaultPosition, wxDefaultSize,
                                              wxBU_NOTEXT);
            const int size = 24;
            ButtonArt::ShowPictureOnly(button, b.icon ? ButtonArt::Themed(b.icon, b.shape, size)
                                                      : ButtonArt::Draw(b.shape, size), U(b.caption));
            button->SetToolTip(U(b.caption));
            list.emplace_back(button, buttons[i].value);
            grid->Add(button, 0, wxEXPAND);
            const int value = buttons[i].value;
            button->Bind(wxEVT_TOGGLEBUTTON, [this, isView, value, button](wxCommandEvent&) {
                // Pressing the toggle that is already down would release it; setting each one by
                // comparison puts it down again, so exactly one stays pressed.
                for (auto& [other, v] : isView ? m_viewButtons : m_toolButtons)
                    other->SetValue(other == button);
                if (isView) {
                    m_pCanvas->SetViewMode(value);
                    return;
                }
                m_pCanvas->SetTool(value);
                // The restore brush starts unsoftened on the trackbar; the softening itself
                // changes when the trackbar is next released.
                if (value == CKTView::TOOL_RESTORE)
                    m_pSoften->SetValue(0);
            });
        }
        sizer->Add(grid, 0, wxEXPAND | wxALL, 3);
    };
    group(tools, std::size(tools), false);
    group(views, std::size(views), true);
    // These positions follow the tables above: the first tool is the colour pick and the second
    // view the transparent one. Setting a toggle in code sends no event, so the canvas is not told
    // here.
    m_toolButtons.front().first->SetValue(true);
    m_viewButtons[1].first->SetValue(true);
}

// The edits hold the values a run uses; the slider is a second way to fill them. Moving a thumb
// rewrites both texts, while typing leaves the thumbs where they are, and ReadSettings later reads
// the texts.
wxTextCtrl* CKTDlg::AddRange(wxSizer* sizer, wxWindow* parent, const char* caption, int sliderId, int lowId,
                             int highId, int max, long low, long high, wxTextCtrl** highOut, SliderBoth** sliderOut)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, U(caption), wxDefaultPosition, wxSize(56, -1)), 0,
             wxALIGN_CENTER_VERTICAL);
    auto* lowEdit = new wxTextCtrl(parent, lowId, wxString::Format("%ld", low), wxDefaultPosition, wxSize(48, -1));
    auto* highEdit = new wxTextCtrl(parent, highId, wxString::Format("%ld", high), wxDefaultPosition, wxSize(48, -1));
    lowEdit->SetName(U(caption) + "-low");
    highEdit->SetName(U(caption) + "-high");
    row->Add(lowEdit);
    row->Add(highEdit, 0, wxLEFT, 2);
    sizer->Add(row, 0, wxLEFT | wxTOP, 3);
    auto* slider = new SliderBoth;
    // The toolkit's window ids stop below the numbers these sliders had; they go by pointer.
    (void)sliderId;
    slider->Create(parent, wxRect(0, 0, 170, 27), wxID_ANY);
    slider->SetRange(0, max);
    slider->SetPosition(int(low), int(high));
    slider->SetName(U(caption));
    sizer->Add(slider, 0, wxLEFT, 3);
    slider->Bind(wxEVT_SLIDER, [slider, lowEdit, highEdit](wxCommandEvent&) {
        int lo = 0, hi = 0;
        slider->GetPosition(lo, hi);
        lowEdit->ChangeValue(wxString::Format("%d", lo));
        highEdit->ChangeValue(wxString::Format("%d", hi));
    });
    *highOut = highEdit;
    *sliderOut = slider;
    return lowEdit;
}

// Routes three kinds of slider event to OnTrackbar, so dragging with the mouse acts on release
// while keys act at once. The same release may arrive twice; OnTrackbar drops the repeat.
wxSlider* CKTDlg::AddTrackbar(wxSizer* sizer, wxWindow* parent, const char* caption, int id, int min, int max,
                              int value)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, U(caption), wxDefaultPosition, wxSize(64, -1)), 0,
             wxALIGN_CENTER_VERTICAL);
    auto* slider = new wxSlider(parent, id, value, min, max, wxDefaultPosition, wxSize(160, -1));
    slider->SetName(U(caption));
    row->Add(slider, 1);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
    // The value counts once the thumb is let go (or set by the keyboard or a screen reader).
    auto released = [this, id](wxEvent&) { OnTrackbar(id); };
    slider->Bind(wxEVT_SCROLL_THUMBRELEASE, released);
    slider->Bind(wxEVT_SCROLL_CHANGED, released);
    slider->Bind(wxEVT_SLIDER, [this, id](wxCommandEvent&) {
        if (!wxGetMouseState().LeftIsDown())
            OnTrackbar(id);
    });
    return slider;
}

// Creates the canvas before the controls, whose handlers use it. Child windows belong to their
// parents and sizers to the windows they are set on, so the members filled here are plain pointers
// for later access, apart from the thumbnail list.
void CKTDlg::BuildControls()
{
    SetBackgroundColour(wxColour(231, 231, 231));
    m_pCanvas = new CKTView(this, this);
    auto* panel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(RIGHT_PANEL_WIDTH, -1),
                                       wxVSCROLL);
    panel->SetScrollRate(0, 10);
    panel->SetBackgroundColour(wxColour(231, 231, 231));
    auto* box = new wxBoxSizer(wxVERTICAL);
    AddToolButtons(box, panel);

    // The key hue beside the three two-thumb ranges.
    auto* ranges = new wxBoxSizer(wxHORIZONTAL);
    m_pHueSlider = new CColorSliderWnd;
    m_pHueSlider->Create(panel, IDC_HUE, wxRect(0, 0, 30, 200));
    m_pHueSlider->SetMode(CHANNEL_HUE | MODE_REVERSED);
    m_pHueSlider->m_bMarksEnabled = true;
    m_pHueSlider->m_pNotifyWnd = this;
    // Saturation and value count in thousandths in the colour widgets, so 1000 is their maximum.
    m_pHueSlider->SetFixedComponent(0, 1000);
    m_pHueSlider->SetFixedComponent(1, 1000);
    // Hue counts in tenths of a degree: 2400 is 240 degrees, blue.
    m_pHueSlider->SetPosition(2400);
    m_pHueSlider->SetMinSize(wxSize(30, 200));
    ranges->Add(m_pHueSlider, 0, wxALL, 3);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_pSatLow = AddRange(column, panel, "饱和度", IDC_SAT_SLIDER, IDC_SAT_LOW, IDC_SAT_HIGH, 100, 0, 100, &m_pSatHigh,
                         &m_pSatSlider);
    m_pValLow = AddRange(column, panel, "亮度", IDC_VAL_SLIDER, IDC_VAL_LOW, IDC_VAL_HIGH, 100, 0, 100, &m_pValHigh,
                         &m_pValSlider);
    m_pStrengthLow = AddRange(column, panel, "抠图力度", IDC_STRENGTH_SLIDER, IDC_STRENGTH_LOW, IDC_STRENGTH_HIGH, 150,
                              100, 200, &m_pStrengthHigh, &m_pStrengthSlider);
    // The strength presets under the ranges they set, beside the tall hue slider: the panel
    // stays short enough for a small screen.
    auto* strength = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> strengths[] = {{IDC_SMALL, "小"}, {IDC_MEDIUM, "中"}, {IDC_LARGE, "大"}};
    for (int i = 0; i < 3; i++) {
        auto* link = new wxButton(panel, strengths[i].first, U(strengths[i].second), wxDefaultPosition,
                                  wxDefaultSize, wxBU_EXACTFIT);
        link->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { SetStrengthPreset(i); });
        strength->Add(link, 0, wxRIGHT, 4);
    }
    column->Add(strength, 0, wxLEFT | wxTOP, 3);
    ranges->Add(column);
    box->Add(ranges);

    auto button = [panel](wxSizer* row, int id, const char* caption, auto handler) {
        auto* b = new wxButton(panel, id, U(caption), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        b->Bind(wxEVT_BUTTON, handler);
        row->Add(b, 0, wxRIGHT, 3);
        return b;
    };
    auto* runRow = new wxBoxSizer(wxHORIZONTAL);
    button(runRow, IDC_RUN, "抠   图", [this](wxCommandEvent&) { OnRun(); });
    m_pAuto = new wxCheckBox(panel, IDC_AUTO, U("自动"));
    m_pAuto->SetValue(true);
    m_pAuto->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_pCanvas->UpdateCursor(); });
    runRow->Add(m_pAuto, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    button(runRow, IDC_RESTORE, "还原", [this](wxCommandEvent&) { OnRestore(); });
    m_pUndoButton = button(runRow, IDC_UNDO, "撤消", [this](wxCommandEvent&) { Undo(); });
    m_pRedoButton = button(runRow, IDC_REDO, "恢复", [this](wxCommandEvent&) { Redo(); });
    box->Add(runRow, 0, wxALL, 3);
    UpdateUndoButtons();

    auto* selectionRow = new wxBoxSizer(wxHORIZONTAL);
    button(selectionRow, IDC_DELETE, "删除", [this](wxCommandEvent&) { SelectionToAlpha(0, false); });
    button(selectionRow, IDC_DELETE_OUTSIDE, "删除选区外", [this](wxCommandEvent&) { SelectionToAlpha(0, true); });
    button(selectionRow, IDC_SELECTION_RESTORE, "选区还原", [this](wxCommandEvent&) { SelectionToAlpha(255, false); });
    box->Add(selectionRow, 0, wxALL, 3);

    m_pSize = AddTrackbar(box, panel, "大小:", IDC_SIZE, 1, 100, 10);
    m_pSoften = AddTrackbar(box, panel, "柔化:", IDC_SOFTEN, 0, 50, 2);
    m_pThreshold = AddTrackbar(box, panel, "清除域值:", IDC_THRESHOLD, 0, 255, 0);
    m_pLayerAlpha = AddTrackbar(box, panel, "图层透明:", IDC_LAYER_ALPHA, 0, 255, 0);
    // Building the trackbar at 2 reports no change, so the canvas is given the same softening by
    // hand.
    m_pCanvas->m_nSoftening = 2;

    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    m_pPresets = new wxChoice(panel, IDC_PRESETS, wxDefaultPosition, wxSize(110, -1));
    m_pPresets->SetName(U("配置"));
    m_pPresets->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPresetSelected(); });
    presetRow->Add(m_pPresets, 0, wxRIGHT, 3);
    button(presetRow, IDC_SAVE_PRESET, "保存配置", [this](wxCommandEvent&) { OnSavePreset(); });
    box->Add(presetRow, 0, wxALL, 3);
    auto* backgroundRow = new wxBoxSizer(wxHORIZONTAL);
    m_pUseBackground = new wxCheckBox(panel, IDC_USE_BACKGROUND, U("背景色"));
    m_pUseBackground->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_pCanvas->SetBackground(m_pUseBackground->GetValue(), m_crBackground);
    });
    backgroundRow->Add(m_pUseBackground, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_pSwatch = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(40, 24), wxBORDER_SIMPLE);
    m_pSwatch->SetName(U("背景颜色"));
    m_pSwatch->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { ChooseBackground(); });
    backgroundRow->Add(m_pSwatch, 0, wxRIGHT, 3);
    button(backgroundRow, IDC_DEFAULT_PRESET, "恢复默认", [this](wxCommandEvent&) { LoadDefaultPreset(); });
    box->Add(backgroundRow, 0, wxALL, 3);
    RedrawSwatch();

    m_pGrabList = new wxListCtrl(panel, IDC_GRABS, wxDefaultPosition, wxSize(RIGHT_PANEL_WIDTH - 20, 90),
                                 wxLC_ICON | wxLC_SINGLE_SEL);
    m_pGrabList->SetName(U("细节抓取"));
    ButtonArt::SetAccessibleName(m_pGrabList, U("细节抓取"));
    // SetImageList leaves ownership with the caller, so the list is kept in a member that must
    // live as long as the control shows it.
    m_pThumbs = std::make_unique<wxImageList>(kThumbSize, kThumbSize, false);
    m_pGrabList->SetImageList(m_pThumbs.get(), wxIMAGE_LIST_NORMAL);
    m_pGrabList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { DeleteGrab(e.GetIndex()); });
    box->Add(m_pGrabList, 0, wxALL, 3);

    panel->SetSizer(box);
    panel->FitInside();

    // The read-out of the point under the pointer and 保 存 stay in sight below the panel
    // however far that is scrolled.
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(panel, 1, wxEXPAND);
    auto* info = new wxStaticBoxSizer(wxVERTICAL, this, U("信息"));
    m_pColourText = new wxStaticText(info->GetStaticBox(), int(IDC_COLOUR_TEXT), wxString());
    m_pHsvText = new wxStaticText(info->GetStaticBox(), int(IDC_HSV_TEXT), wxString());
    info->Add(m_pColourText);
    info->Add(m_pHsvText);
    right->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 3);
    // SaveIfAsked, OnSave and OpenForPicture find this button again by wxID_OK, so the id has to
    // stay unique in the frame.
    auto* save = new CShadedButton(this, wxID_OK, U("保 存"));
    save->SetIcon(ButtonArt::Themed("document-save", ButtonArt::Shape::Save), CShadedButton::kIconLeft);
    save->Bind(wxEVT_BUTTON, &CKTDlg::OnSave, this);
    right->Add(save, 0, wxALL | wxALIGN_RIGHT, 6);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pCanvas, 1, wxEXPAND);
    top->Add(right, 0, wxEXPAND);
    SetSizer(top);
}

void CKTDlg::ShowMaximized()
{
    // Without a window manager maximising does nothing: take the work area ourselves.
    SetSize(wxGetClientDisplayRect());
    Maximize();
    Show();
    Layout();
}

void CKTDlg::RedrawSwatch()
{
    m_pSwatch->SetBackgroundColour(
        wxColour(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground)));
    m_pSwatch->Refresh();
}

// Choosing a colour also switches the background on. Setting the box in code sends no event, so
// the canvas is told directly; cancelling the dialog changes nothing.
void CKTDlg::ChooseBackground()
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour c = dialog.GetColourData().GetColour();
    m_crBackground = RGB(c.Red(), c.Green(), c.Blue());
    m_pUseBackground->SetValue(true);
    m_pCanvas->SetBackground(true, m_crBackground);
    RedrawSwatch();
}

void CKTDlg::SetStatusTexts(const wxString& colour, const wxString& hsv)
{
    // The note that the editor closes after its run stays until it does.
    if (m_bCloseAsked)
        return;
    m_pColourText->SetLabel(colour);
    m_pHsvText->SetLabel(hsv);
}

// ---- Key colour and ranges ----

bool CKTDlg::IsAutoChecked() const
{
    return m_pAuto && m_pAuto->GetValue();
}

// The key lives in three places that must agree: the components ReadSettings uses, the canvas's
// copy for the alpha steps, and the hue slider. The pick rectangle is not touched; SetPickArea
// sets it separately.
void CKTDlg::SetKeyColor(COLORREF colour, int hue)
{
    m_keyRed = GetRValue(colour);
    m_keyGreen = GetGValue(colour);
    m_keyBlue = GetBValue(colour);
    m_pCanvas->m_crKey = colour;
    if (m_pHueSlider)
        m_pHueSlider->SetPositionDegrees(hue, true);
}

// Rows count from the top here; KeyOutPicture turns them over. The rectangle stays in force for
// later runs until a sample range or a preset clears the picked flag.
void CKTDlg::SetPickArea(long left, long top, long right, long bottom)
{
    m_pick.picked = true;
    m_pick.pickLeft = left;
    m_pick.pickTop = top;
    m_pick.pickRight = right;
    m_pick.pickBottom = bottom;
}

KeyOutSettings CKTDlg::ReadSettings() const
{
    KeyOutSettings s = m_pick;
    s.red = (unsigned char)m_keyRed;
    s.green = (unsigned char)m_keyGreen;
    s.blue = (unsigned char)m_keyBlue;
    // The slider is reversed: its high mark is the hue range's lower end.
    s.keyHue = m_pHueSlider->GetPositionDegrees();
    s.hueLow = m_pHueSlider->GetHighMarkDegrees();
    s.hueHigh = m_pHueSlider->GetLowMarkDegrees();
    s.satLow = EditValue(m_pSatLow, 0);
    s.satHigh = EditValue(m_pSatHigh, 100);
    s.valLow = EditValue(m_pValLow, 0);
    s.valHigh = EditValue(m_pValHigh, 100);
    s.strengthLow = EditValue(m_pStrengthLow, 100);
    s.strengthHigh = EditValue(m_pStrengthHigh, 200);
    s.softening = m_pCanvas->m_nSoftening;
    return s;
}

// which is 0 for saturation, 1 for value and 2 for strength, and is not checked. Edits and slider
// are set together so that the panel shows the range that ReadSettings will return.
void CKTDlg::SetRange(int which, int low, int high)
{
    wxTextCtrl* lows[] = {m_pSatLow, m_pValLow, m_pStrengthLow};
    wxTextCtrl* highs[] = {m_pSatHigh, m_pValHigh, m_pStrengthHigh};
    SliderBoth* sliders[] = {m_pSatSlider, m_pValSlider, m_pStrengthSlider};
    lows[which]->ChangeValue(wxString::Format("%d", low));
    highs[which]->ChangeValue(wxString::Format("%d", high));
    sliders[which]->SetPosition(low, high);
}

// Only lifts the range, never lowers it, and keeps its width: with 100 to 200 and a distance of
// 130.7 it becomes 130 to 230. A low end already at or above the distance is left alone.
void CKTDlg::RaiseStrength(double distance)
{
    const long low = EditValue(m_pStrengthLow, 100), high = EditValue(m_pStrengthHigh, 200);
    if (double(low) >= distance)
        return;
    const long newLow = long(distance);
    SetRange(2, int(newLow), int(std::labs(high - low) + newLow));
}

// The sample array holds three pairs of low and high: hue, saturation, value. The ranges take the
// pairs as they are, and the key colour is computed from their midpoints, so hue 100 to 140 gives
// 120. The controls are updated even without a picture; the key colour is not.
void CKTDlg::ApplySampleRanges()
{
    const int* r = m_sampleRange;
    m_pHueSlider->SetPositionDegrees((r[0] + r[1]) / 2, false);
    // The slider is reversed, so the upper hue goes to its low mark, as ReadSettings reads it
    // back.
    m_pHueSlider->SetLowMarkDegrees(r[1]);
    m_pHueSlider->SetHighMarkDegrees(r[0]);
    SetRange(0, r[2], r[3]);
    SetRange(1, r[4], r[5]);
    const PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid())
        return;
    double red = 0, green = 0, blue = 0;
    PxImage::HSVtoRGB(short((r[0] + r[1]) / 2), (r[2] + r[3]) / 2, (r[4] + r[5]) / 2, &red, &green, &blue);
    auto byte = [](double v) { return BYTE(std::clamp(std::lround(v), 0L, 255L)); };
    const COLORREF key = RGB(byte(red), byte(green), byte(blue));
    m_pick.picked = false;
    m_keyRed = GetRValue(key);
    m_keyGreen = GetGValue(key);
    m_keyBlue = GetBValue(key);
    m_pCanvas->m_crKey = key;
}

// Saturation and value are opened fully, leaving the strength and the hue span to decide. The hue
// span narrows as the strength rises: 36, 18, 12. An index outside 0 to 2 is taken as the nearest
// one.
void CKTDlg::SetStrengthPreset(int which)
{
    static const int lows[] = {5, 10, 15}, highs[] = {25, 50, 60};
    static const double spans[] = {36, 18, 12};
    which = std::clamp(which, 0, 2);
    SetRange(2, lows[which], highs[which]);
    SetRange(0, 0, 100);
    SetRange(1, 0, 100);
    m_pHueSlider->SetMarkSpan(spans[which]);
}

void CKTDlg::OnCanvasRightClick()
{
    std::fill(std::begin(m_sampleRange), std::end(m_sampleRange), 0);
    LoadDefaultPreset();
}

// ---- Runs ----

void CKTDlg::RunIfAuto()
{
    if (IsAutoChecked())
        OnRun();
}

void CKTDlg::OnRun()
{
    // The sampled line is finished with once a run starts from it. The comma makes both calls the
    // body of the if, so points of other tools are kept.
    if (m_pCanvas->GetTool() == CKTView::TOOL_LINE)
        m_pCanvas->CancelInProgress(), m_pCanvas->m_points.clear();
    StartRun(false);
}

void CKTDlg::StartSingleColorRun()
{
    StartRun(true);
}

// Prepares on the UI thread and leaves the pixel work to a worker: a pending clean-up is dropped
// so that it cannot land on the new alpha, settings are copied, the run is counted and input is
// locked, then the thread starts. The shared token joins worker and progress window; the window
// was given the call to RunFinished, which undoes the lock. A manual run makes only the
// colour-distance mask, the other keys the picture in full.
void CKTDlg::StartRun(bool manual)
{
    PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid())
        return;
    DropThresholdJob();
    m_pCanvas->SetViewMode(manual ? CKTView::VIEW_MASK : CKTView::VIEW_TRANSPARENT);
    // The settings are read here, on the UI thread; the worker touches only the picture, the
    // undo ring and the alpha backup, which the UI leaves alone while a run is on.
    const KeyOutSettings settings = ReadSettings();
    auto token = std::make_shared<std::atomic<bool>>(false);
    auto* progress = new CLoginStatsDlg(this, token, [this, manual] { RunFinished(manual); });
    progress->SetLabel(2);
    progress->SetProgressSource([working] { return working->GetProgress(); });
    progress->CentreOnParent();
    progress->Show();
    // Counted before the thread starts, so no handler can find the editor idle while the worker
    // already writes.
    m_nRunning++;
    m_bChanged = true;
    m_pCanvas->SetInputEnabled(false);
    // Holds m_runs by shared pointer and no pointer to the editor, so the thread may outlast the
    // window.
    WorkerThreads::Start([runs = m_runs, working, settings, token, manual] {
        std::lock_guard<std::mutex> step(runs->step);
        // Stored before the first change, so one undo step takes back the whole run.
        runs->undo.PushUndo(working);
        working->SetProgress(0);
        if (manual) {
            if (!working->AlphaIsValid())
                working->AlphaCreate(255);
            working->AlphaFromColorDistance(RGB(settings.red, settings.green, settings.blue));
        } else {
            KeyOutPicture(*working, settings);
        }
        working->SetProgress(100);
        runs->alphaBackup = cutout::CopyAlpha(*working);
        // Set last: whoever reads true here also sees the finished picture and backup.
        token->store(true);
    });
}

// Only the last of several runs unlocks the canvas and redraws. A waiting close comes before the
// alpha steps and the waiting save, and returns early because the close asks its own question.
void CKTDlg::RunFinished(bool manual)
{
    if (--m_nRunning <= 0) {
        m_nRunning = 0;
        m_pCanvas->SetInputEnabled(true);
        m_pCanvas->Rebuild();
        UpdateUndoButtons();
    }
    if (m_bCloseAsked && !IsRunning()) {
        // Closed while the run worked: it closes now, asking about the work as any close does.
        m_bCloseAsked = false;
        m_pColourText->SetLabel(wxString());
        // Put off until the present event has ended, as this is called for the progress window,
        // and until no dialog is open over the editor.
        CallAfter([this] { ModalDialogs::WhenNoneOpen(this, [this] { Close(); }); });
        return;
    }
    // Opened only if the manual tool is still chosen; the message lets this call finish before the
    // panel appears.
    if (manual && m_pCanvas->GetTool() == CKTView::TOOL_MANUAL)
        PostUserMessage(this, WM_KT_ALPHA_STEPS, 0, 0);
    SaveIfAsked();
}

void CKTDlg::OnAlphaStepsMessage(CUserMessageEvent&)
{
    OpenAlphaSteps();
}

void CKTDlg::OpenAlphaSteps()
{
    m_pCanvas->SetViewMode(CKTView::VIEW_FILTERED);
    auto* panel = new CAlphaSetion(this);
    if (panel->CreateWnd(this))
        panel->Show();
}

// Each release starts again from the alpha backup, so going from 40 to 20 gives the same as 20
// alone. At 0 the restored alpha is the result and no job starts; SaveIfAsked then runs a waiting
// save, as nothing is pending.
void CKTDlg::OnThresholdReleased()
{
    if (IsRunning())
        return;
    m_pCanvas->m_nThreshold = m_pThreshold->GetValue();
    PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid() || !working->AlphaIsValid())
        return;
    DropThresholdJob();
    // The clean-up always starts from the state after the last run, brush or selection command.
    if (!cutout::RestoreAlpha(*working, m_alphaBackup))
        m_alphaBackup = cutout::CopyAlpha(*working);
    m_bChanged = true;
    if (m_pCanvas->m_nThreshold != 0)
        StartThresholdJob(*working);
    m_pCanvas->Rebuild();
    SaveIfAsked();
}

// A big picture takes seconds to clean up, so the work runs off the UI thread on copies of the
// alpha and the selection, all the clean-up reads; only the latest release's alpha lands, and
// only while the working alpha is still the one it began from (no run, undo or edit came in
// between).
void CKTDlg::StartThresholdJob(const PxImage& working)
{
    const int job = ++m_nThresholdJob;
    const long w = long(working.GetWidth()), h = long(working.GetHeight());
    m_thresholdBase = cutout::CopyAlpha(working);
    auto alpha = std::make_shared<const std::vector<BYTE>>(m_thresholdBase);
    auto selection = std::make_shared<std::vector<BYTE>>();
    // An empty vector stands for no selection; otherwise there is one byte per pixel, width times
    // height.
    if (working.SelectionIsValid())
        selection->assign(working.SelectionGetPointer(), working.SelectionGetPointer() + size_t(w) * size_t(h));
    const long amount = m_pCanvas->m_nThreshold, radius = m_pCanvas->m_nSoftening;
    m_thresholdToken = std::make_shared<std::atomic<bool>>(false);
    auto* progress = new CLoginStatsDlg(this, m_thresholdToken, nullptr);
    progress->SetLabel(2);
    progress->CentreOnParent();
    progress->Show();
    m_bThresholdPending = true;
    m_pCanvas->SetInputEnabled(false);
    CDocShell* shell = DocShell();
    // The editor may be destroyed before the job ends; the posted call looks at this before it
    // uses the editor.
    std::weak_ptr<bool> alive = m_alive;
    WorkDoneToken token = m_thresholdToken;
    shell->RunInBackground([this, poster = shell->WorkerPoster(), alive, w, h, alpha, selection, amount, radius,
                            token, job] {
        auto result = std::make_shared<std::vector<BYTE>>(ThresholdAlpha(w, h, *alpha, *selection, amount, radius));
        // Set before the post, so the progress window learns of the end even when the result is
        // dropped.
        token->store(true);
        poster->Post([this, alive, result, job] {
            if (!alive.expired())
                ThresholdDone(job, *result);
        });
    });
}

// Rebuilds just enough of a picture for AlphaSoftenEdge: a blank one of the same size with the
// alpha and selection copied in. If the picture, its alpha or the restore fails, the input comes
// back unchanged, which amounts to no clean-up.
std::vector<BYTE> CKTDlg::ThresholdAlpha(long width, long height, const std::vector<BYTE>& alpha,
                                         const std::vector<BYTE>& selection, long amount, long radius)
{
    PxImage picture(DWORD(width), DWORD(height), 24);
    if (!picture.IsValid() || !picture.AlphaCreate(255) || !cutout::RestoreAlpha(picture, alpha))
        return alpha;
    if (!selection.empty() && picture.SelectionCreate()) {
        std::memcpy(picture.SelectionGetPointer(), selection.data(), selection.size());
        // The bytes were written past the picture's own methods, so its selection box has to be
        // worked out anew.
        picture.SelectionRebuildBox();
    }
    picture.AlphaSoftenEdge(amount, radius);
    return cutout::CopyAlpha(picture);
}

// Accepts a result only if its number is the latest, a job is still pending and the frame is not
// being destroyed. The clean-up lands only when the working alpha equals the kept base byte for
// byte; otherwise it is thrown away in favour of the newer edit. A waiting save is looked at in
// both cases.
void CKTDlg::ThresholdDone(int job, const std::vector<BYTE>& result)
{
    if (job != m_nThresholdJob || !m_bThresholdPending || wxTheApp->IsScheduledForDestruction(this))
        return;
    m_bThresholdPending = false;
    m_thresholdToken.reset();
    const std::vector<BYTE> base = std::move(m_thresholdBase);
    if (!IsRunning()) {
        m_pCanvas->SetInputEnabled(true);
        PxImage* working = m_pCanvas->GetWorking();
        if (working && working->AlphaIsValid() && cutout::CopyAlpha(*working) == base &&
            cutout::RestoreAlpha(*working, result))
            m_pCanvas->Rebuild();
    }
    SaveIfAsked();
}

// Gives up a job without stopping its thread: the raised number makes its result stale, and the
// token lets the progress window finish. Input is unlocked only when no run needs the lock.
void CKTDlg::DropThresholdJob()
{
    ++m_nThresholdJob;
    if (m_thresholdToken)
        m_thresholdToken->store(true);
    m_thresholdToken.reset();
    m_thresholdBase.clear();
    if (m_bThresholdPending && !IsRunning())
        m_pCanvas->SetInputEnabled(true);
    m_bThresholdPending = false;
}

// 保 存 pressed while a clean-up or a run works saves once it has landed: what is saved is
// what the person asked for, and the UI thread never waits for it.
void CKTDlg::SaveIfAsked()
{
    // Called wherever waiting work ends, so it must do nothing while another run or clean-up is
    // still on.
    if (!m_bSaveAsked || IsRunning() || IsThresholdPending())
        return;
    // Cleared first: OnClose refuses to close while it is set, and a second call must not queue
    // another save.
    m_bSaveAsked = false;
    if (wxWindow* save = FindWindow(wxID_OK))
        save->Enable();
    // The save closes the editor: a chooser or message of the editor still up is answered first.
    CallAfter([this] {
        ModalDialogs::WhenNoneOpen(this, [this] {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            OnSave(click);
        });
    });
}

void CKTDlg::OnLayerTransparency()
{
    if (IsRunning())
        return;
    PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid())
        return;
    if (!working->AlphaIsValid())
        working->AlphaCreate(255);
    working->SetImageAlpha(std::clamp(m_pLayerAlpha->GetValue(), 0, 255));
    m_bChanged = true;
    m_pCanvas->Rebuild();
}

void CKTDlg::OnTrackbar(int id)
{
    // A release reports itself twice on this toolkit (thumb released, value changed): one
    // release is one action.
    auto* slider = dynamic_cast<wxSlider*>(FindWindow(id));
    const auto now = std::chrono::steady_clock::now();
    // A repeat has the same id and value within 200 ms. Moving from 40 to 41 and back in that time
    // is not one, because 41 replaced the remembered value.
    if (slider && id == m_lastTrackbarId && slider->GetValue() == m_nLastTrackbarValue &&
        now - m_lastTrackbarTime < std::chrono::milliseconds(200))
        return;
    m_lastTrackbarId = id;
    m_nLastTrackbarValue = slider ? slider->GetValue() : -1;
    m_lastTrackbarTime = now;
    switch (id) {
    case IDC_SIZE:
        m_pCanvas->m_nBrushSize = m_pSize->GetValue();
        m_pCanvas->MakeBrushCursor();
        break;
    case IDC_SOFTEN: m_pCanvas->m_nSoftening = m_pSoften->GetValue(); break;
    case IDC_THRESHOLD: OnThresholdReleased(); break;
    case IDC_LAYER_ALPHA: OnLayerTransparency(); break;
    default: break;
    }
    // The second report comes after the first one's handling, however long that took.
    m_lastTrackbarTime = std::chrono::steady_clock::now();
}

// Brushes may be larger than the trackbar can show: 250 is kept as 250 while the trackbar stands
// at 100. Sizes are held within 1 and 1000.
void CKTDlg::SetBrushSize(long size)
{
    m_pCanvas->m_nBrushSize = std::clamp(size, 1L, MAX_BRUSH_SIZE);
    m_pSize->SetValue(int(std::min(m_pCanvas->m_nBrushSize, 100L)));
    m_pCanvas->MakeBrushCursor();
}

// ---- Undo, alpha backup, selections ----

void CKTDlg::PushUndo()
{
    // During a run the worker stores its own step in the same ring.
    if (IsRunning())
        return;
    m_bChanged = true;
    m_undo.PushUndo(m_pCanvas->GetWorking());
    UpdateUndoButtons();
}

// The running test stands first so the ring is not touched beside the worker. The ring gets the
// slot itself, so the picture object may be exchanged; the selection drawn on the old one is
// dropped before the redraw.
void CKTDlg::Undo()
{
    if (IsRunning() || !m_undo.Undo(m_pCanvas->WorkingSlot()))
        return;
    m_bChanged = true;
    m_pCanvas->DropSelection();
    m_pCanvas->Rebuild();
    UpdateUndoButtons();
}

void CKTDlg::Redo()
{
    if (IsRunning() || !m_undo.Redo(m_pCanvas->WorkingSlot()))
        return;
    m_bChanged = true;
    m_pCanvas->Rebuild();
    UpdateUndoButtons();
}

// Goes back to the untouched picture, and clearing the ring means this cannot be undone. An old
// alpha backup left behind would be laid over the restored picture by the next threshold release.
void CKTDlg::OnRestore()
{
    if (IsRunning())
        return;
    m_undo.Clear();
    m_bChanged = true;
    // The backup belonged to the work just thrown away.
    m_alphaBackup.clear();
    m_pCanvas->RestoreUntouched();
    UpdateUndoButtons();
}

void CKTDlg::UpdateUndoButtons()
{
    m_pUndoButton->Enable(m_undo.CanUndo());
    m_pRedoButton->Enable(m_undo.CanRedo());
}

void CKTDlg::SaveAlphaBackup()
{
    // Every change of the mask ends here (runs, brushes, selection commands, the alpha steps).
    m_bChanged = true;
    if (const PxImage* working = m_pCanvas->GetWorking())
        m_alphaBackup = cutout::CopyAlpha(*working);
}

// Level 0 hides and 255 shows the pixels inside the selection, or outside it when outside is set.
// The undo step comes before the change and the alpha backup after it, so undo returns the old
// mask and the threshold starts from the new one.
void CKTDlg::SelectionToAlpha(BYTE level, bool outside)
{
    PxImage* working = m_pCanvas->GetWorking();
    if (IsRunning() || !working || !working->IsValid() || !working->SelectionIsValid())
        return;
    PushUndo();
    working->SelectionToAlpha(level, short(std::clamp(m_pCanvas->m_nSoftening, 0L, 32767L)), outside);
    m_pCanvas->Rebuild();
    SaveAlphaBackup();
}

// ---- Keys ----

void CKTDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), shift = event.ShiftDown();
    PxImage* working = m_pCanvas->GetWorking();
    const bool selection = working && working->IsValid() && working->SelectionIsValid();
    // Typing into the range edits keeps its keys.
    if (dynamic_cast<wxTextCtrl*>(FindFocus()) && key != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    // Only Esc works during a run; the other shortcuts would change the picture under the worker.
    if (IsRunning() && key != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    switch (key) {
    case WXK_ESCAPE: OnCancel(); return;
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
        // Arrows move a polygon only when it has at least three points and a selection; otherwise
        // the key goes on to the other controls. A step of 2 becomes 4 with Shift.
        if (m_pCanvas->m_points.size() > 2 && selection) {
            const long step = NudgeStep() * (shift ? 2 : 1);
            const long dx = key == WXK_LEFT ? -step : key == WXK_RIGHT ? step : 0;
            const long dy = key == WXK_UP ? -step : key == WXK_DOWN ? step : 0;
            m_pCanvas->NudgePolygon(dx, dy);
            return;
        }
        break;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        if (selection) {
            // Delete hides the inside, Ctrl+Delete shows it again, and Ctrl+Shift+Delete hides the
            // outside. Shift without Ctrl makes no difference.
            if (!ctrl)
                SelectionToAlpha(0, false);
            else
                SelectionToAlpha(shift ? 0 : 255, shift);
            return;
        }
        break;
    case '[':
        SetBrushSize(std::max(2L, m_pCanvas->m_nBrushSize - 2));
        return;
    case ']':
        SetBrushSize(m_pCanvas->m_nBrushSize + 2);
        return;
    default: break;
    }
    if (ctrl && !shift) {
        switch (key) {
        case 'C':
            // When nothing could be grabbed the key is passed on as an ordinary copy.
            if (selection && m_pCanvas->m_points.size() > 2 && GrabDetail())
                return;
            break;
        case 'D': m_pCanvas->DropSelection(); return;
        case 'Y':
            if (m_undo.CanRedo()) {
                Redo();
                return;
            }
            break;
        case 'Z':
            // With no step left, undo goes all the way back to the untouched picture.
            if (m_undo.CanUndo())
                Undo();
            else
                OnRestore();
            return;
        default: break;
        }
    }
    event.Skip();
}

// ---- Detail grabs ----

bool CKTDlg::GrabDetail()
{
    // Copies the selected part of the working picture, with the canvas's softening, into a picture
    // of its own that SaveToDocument later adds as a layer. False means nothing was grabbed.
    PxImage* working = m_pCanvas->GetWorking();
    if (!working || !working->IsValid() || !working->SelectionIsValid())
        return false;
    if (m_grabs.size() >= kMaxGrabs) {
        wxMessageBox(U("细节抓取图片的数量不能超过20,自动返回,操作失败!"), U("编辑图片(抠图)"), wxOK, this);
        return false;
    }
    auto grab = std::make_unique<PxImage>();
    working->SelectionCopyToImage(grab.get(), m_pCanvas->m_nSoftening);
    if (!grab->IsValid())
        return false;
    grab->SelectionDelete();
    m_bChanged = true;
    m_grabs.push_back(std::move(grab));
    RebuildGrabList();
    return true;
}

// Rebuilt in full so that a list item, its thumbnail and its place in m_grabs share one index, on
// which DeleteGrab relies.
void CKTDlg::RebuildGrabList()
{
    m_pGrabList->DeleteAllItems();
    m_pThumbs->RemoveAll();
    for (size_t i = 0; i < m_grabs.size(); i++) {
        PxImage& grab = *m_grabs[i];
        // The grab over white, scaled into the thumbnail and centred.
        const long w = long(grab.GetWidth()), h = long(grab.GetHeight());
        // The smaller ratio fits both sides: a grab of 400 by 200 fills the width and half the
        // height.
        const double scale = std::min(double(kThumbSize) / w, double(kThumbSize) / h);
        grab.SetShowZoom(scale);
        wxImage picture(static_cast<int>(w), static_cast<int>(h));
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) {
                const RGBQUAD c = grab.GetPixelColor(x, h - 1 - y, false);
                const int a = grab.AlphaIsValid() ? grab.AlphaGet(x, h - 1 - y) : 255;
                // Mixed with white by alpha: a red of 100 at alpha 128 gives (12800 + 32385) / 255
                // = 177.
                picture.SetRGB(int(x), int(y), BYTE((c.rgbRed * a + 255 * (255 - a)) / 255),
                               BYTE((c.rgbGreen * a + 255 * (255 - a)) / 255),
                               BYTE((c.rgbBlue * a + 255 * (255 - a)) / 255));
            }
        const int tw = std::max(1, int(w * scale)), th = std::max(1, int(h * scale));
        picture.Rescale(tw, th, wxIMAGE_QUALITY_HIGH);
        wxImage thumb(kThumbSize, kThumbSize);
        thumb.SetRGB(wxRect(0, 0, kThumbSize, kThumbSize), 255, 255, 255);
        thumb.Paste(picture, (kThumbSize - tw) / 2, (kThumbSize - th) / 2);
        const int image = m_pThumbs->Add(wxBitmap(thumb));
        m_pGrabList->InsertItem(long(i), wxString::Format("%d", int(i)), image);
    }
}

void CKTDlg::DeleteGrab(long item)
{
    // A second double click on the same place deletes nothing.
    if (item < 0 || item == m_nLastDeletedGrab || size_t(item) >= m_grabs.size()) {
        // The refused click clears the memory, so a further one on the same place deletes again.
        m_nLastDeletedGrab = -1;
        return;
    }
    m_nLastDeletedGrab = item;
    m_grabs.erase(m_grabs.begin() + item);
    RebuildGrabList();
}

// ---- Presets ----

std::string CKTDlg::PresetFolder()
{
    // No separator is added here, so the application folder has to end with one.
    return g_strAppFolder + "KTMB/";
}

std::string CKTDlg::DefaultPresetPath()
{
    return PresetFolder() + "默认配置.ini";
}

// Creates the folder if needed and lists the names without ".ini"; the match is exact, so ".INI"
// is passed over. The error codes keep a folder that cannot be opened from throwing: the list is
// then empty.
void CKTDlg::FillPresetList(const std::string& folder)
{
    if (folder.empty())
        return;
    m_pPresets->Clear();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (!entry.is_directory(error) && entry.path().extension() == ".ini")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        m_pPresets->Append(wxString::FromUTF8(name));
}

// Goes through ReadSettings, so the preset holds what a run would use now, including the fallbacks
// for unreadable edits.
CutoutPreset CKTDlg::CurrentPreset() const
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
    preset.autoRun = IsAutoChecked() ? 1 : 0;
    preset.brushSize = int(m_pCanvas->m_nBrushSize);
    preset.softening = int(m_pCanvas->m_nSoftening);
    preset.backgroundCheck = m_pUseBackground->GetValue() ? 1 : 0;
    preset.background = int(m_crBackground);
    return preset;
}

// Puts a preset into controls, key and canvas alike; it starts no run itself. Values from a file
// may be anything, so key colour, brush size and softening are brought into range.
void CKTDlg::ApplyPreset(const CutoutPreset& p)
{
    SetRange(0, p.satLow, p.satHigh);
    SetRange(1, p.valLow, p.valHigh);
    SetRange(2, p.strengthLow, p.strengthHigh);
    m_pick.picked = false;
    m_keyRed = short(std::clamp(p.red, 0, 255));
    m_keyGreen = short(std::clamp(p.green, 0, 255));
    m_keyBlue = short(std::clamp(p.blue, 0, 255));
    m_pCanvas->m_crKey = RGB(m_keyRed, m_keyGreen, m_keyBlue);
    m_pHueSlider->SetHighMarkDegrees(p.hueLow);
    m_pHueSlider->SetLowMarkDegrees(p.hueHigh);
    m_pHueSlider->SetPositionDegrees(p.hue, false);
    m_pAuto->SetValue(p.autoRun != 0);
    SetBrushSize(p.brushSize);
    // The canvas accepts up to 255, the trackbar only 50: a softening of 80 works as 80 and shows
    // as 50.
    m_pCanvas->m_nSoftening = std::clamp(p.softening, 0, 255);
    m_pSoften->SetValue(std::min(int(m_pCanvas->m_nSoftening), 50));
    m_pUseBackground->SetValue(p.backgroundCheck != 0);
    m_crBackground = (unsigned long)p.background & 0xFFFFFF;
    m_pCanvas->SetBackground(p.backgroundCheck != 0, m_crBackground);
    RedrawSwatch();
    m_pCanvas->UpdateCursor();
}

bool CKTDlg::ReadPreset(const std::string& path)
{
    // Starts from the present settings, so an entry the reader leaves alone keeps its value.
    CutoutPreset preset = CurrentPreset();
    std::string error;
    if (ReadCutoutPreset(path, preset, error)) {
        ApplyPreset(preset);
        return true;
    }
    std::error_code ignored;
    // A preset that is there but cannot be used says why; a missing one is simply not used.
    if (std::filesystem::exists(path, ignored))
        wxMessageBox(wxString::FromUTF8(error + ",将使用默认配置."), U("编辑图片(抠图)"),
                     wxOK | wxICON_WARNING, this);
    // The default preset is tried once: its failure keeps the settings as they are.
    if (!m_bReadingDefault)
        LoadDefaultPreset();
    return false;
}

bool CKTDlg::WritePreset(const std::string& path) const
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WriteCutoutPreset(path, CurrentPreset());
}

// The flag breaks the circle in which a failed ReadPreset would load the default and fail again.
// Selecting the name in code sends no event, so OnPresetSelected and its automatic run do not
// follow.
void CKTDlg::LoadDefaultPreset()
{
    m_bReadingDefault = true;
    ReadPreset(DefaultPresetPath());
    m_bReadingDefault = false;
    m_pPresets->SetStringSelection(U("默认配置"));
}

void CKTDlg::OnPresetSelected()
{
    const wxString name = m_pPresets->GetStringSelection();
    if (name.empty())
        return;
    ReadPreset(PresetFolder() + name.utf8_string() + ".ini");
    RunIfAuto();
}

void CKTDlg::OnSavePreset()
{
    wxFileDialog dialog(this, U("保存配置"), wxString::FromUTF8(PresetFolder()), "", U("配置文件 (.ini)|*.ini"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string typed = dialog.GetPath().utf8_string();
    std::string path = typed;
    if (std::filesystem::path(path).extension().empty())
        path += ".ini";
    // The dialog asked about overwriting the typed name only; with ".ini" added, "a" becomes
    // "a.ini", so the path may name another existing file.
    if (!MayReplaceChosenFile(this, "保存配置", typed, path))
        return;
    WritePreset(path);
}

// ---- Saving and closing ----

bool CKTDlg::SaveToFile(const std::string& path, std::string* error)
{
    PxImage* working = m_pCanvas->GetWorking();
    if (IsRunning() || !working || !working->IsValid())
        return false;
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Records the library's message and always returns false, so that "Save() || failed()" is true
    // on success and reports on failure.
    auto failed = [error](const PxImage& picture) {
        if (error)
            *error = picture.GetLastError();
        return false;
    };
    // Only .jpg, in either case, is written as JPEG; another ending, or none, gets PNG.
    if (extension != ".jpg") {
        // A palette picture with a mask (a cut of a logo or a GIF) goes out as true colour.
        if (working->IsIndexed() && working->AlphaIsValid()) {
            std::unique_ptr<PxImage> wide = WidenWithAlpha(*working);
            if (!wide) {
                if (error)
                    *error = "内存不足";
                return false;
            }
            return wide->Save(path.c_str(), PXIMAGE_FORMAT_PNG) || failed(*wide);
        }
        return working->Save(path.c_str(), PXIMAGE_FORMAT_PNG) || failed(*working);
    }
    // JPEG has no alpha: flatten over the background colour.
    PxImage flat(working->GetWidth(), working->GetHeight(), 24);
    const long w = long(working->GetWidth()), h = long(working->GetHeight());
    const bool hasAlpha = working->AlphaIsValid();
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const RGBQUAD c = working->GetPixelColor(x, y, false);
            const int a = hasAlpha ? working->AlphaGet(x, y) : 255;
            // Alpha 255 keeps the pixel and 0 gives the background; 200 over 0 at alpha 128 gives
            // 25600 / 255 = 100.
            auto mix = [a](int fg, int bg) { return BYTE((fg * a + bg * (255 - a)) / 255); };
            flat.SetPixelColor(x, y,
                               RGB(mix(c.rgbRed, GetRValue(m_crBackground)), mix(c.rgbGreen, GetGValue(m_crBackground)),
                                   mix(c.rgbBlue, GetBValue(m_crBackground))));
        }
    return flat.Save(path.c_str(), PXIMAGE_FORMAT_JPG) || failed(flat);
}

PxImage* CKTDlg::Target() const
{
    if (m_bEditLayer)
        return m_source.Get();
    CPictureDoc* doc = m_doc.Get();
    return doc ? doc->m_pImage : nullptr;
}

// Replaces the target's pixels with the cut-out while keeping its place, shown size and frame.
// Whatever must survive is read before Destroy empties the target. False comes back before the
// document is changed, so SaveNow can still save to a file; on success the editor is destroyed.
bool CKTDlg::SaveToDocument()
{
    PxImage* working = m_pCanvas->GetWorking();
    auto* doc = m_doc.As<CTesvanDoc>();
    PxImage* target = Target();
    if (IsRunning() || !doc || !target || !working || !working->IsValid())
        return false;
    m_pCanvas->DropSelection();
    // The design before the cut-out is a step 撤消 goes back to.
    doc->PushUndo();
    int left = 0, top = 0;
    target->GetLeftTop(left, top);
    // A layer keeps its place, the scale it is shown at and the photo frame it wears: the
    // cut-out only changes which of its pixels show, and cropping to them moves nothing.
    const long w0 = long(target->GetWidth()), h0 = long(target->GetHeight());
    const PxImageInfo& info = target->GetInfo();
    // A layer of 400 pixels shown 200 wide gives 0.5; a whole picture, or a layer with no shown
    // size, gives 1.
    const double sx = m_bEditLayer && info.nShowWidth > 0 && w0 > 0 ? double(info.nShowWidth) / double(w0) : 1.0;
    const double sy = m_bEditLayer && info.nShowHeight > 0 && h0 > 0 ? double(info.nShowHeight) / double(h0) : 1.0;
    std::unique_ptr<PxImage> frame;
    if (m_bEditLayer && target->GetSubImage())
        frame = std::make_unique<PxImage>(*target->GetSubImage());
    const short frameKind = target->GetFrameKind();
    target->Destroy(true);
    target->Copy(*working);
    target->SelectionDelete();
    int newLeft = left, newTop = top, showWidth = 0, showHeight = 0;
    if (m_bEditLayer) {
        // Has to be found before the crop, which cuts away the margin it measures.
        const POINT corner = cutout::OpaqueCorner(*target);
        target->AlphaCropKeepPosition();
        const long w1 = long(target->GetWidth()), h1 = long(target->GetHeight());
        // Cropping takes off the empty left and top margin, so the layer moves by that much in
        // shown pixels: corner 40 at scale 0.5 moves it by 20.
        if (w1 != w0 || h1 != h0) {
            newLeft = left + int(std::lround(corner.x * sx));
            newTop = top + int(std::lround(corner.y * sy));
        }
        if (sx != 1.0 || sy != 1.0) {
            showWidth = int(std::lround(w1 * sx));
            showHeight = int(std::lround(h1 * sy));
        }
    }
    target->SetLeftTop(newLeft, newTop, showWidth, showHeight);
    if (frame) {
        target->SetSubImage(frame.release());
        target->SetFrameKind(frameKind);
    }
    // The settings of this cut become the defaults the next editor opens with.
    WritePreset(DefaultPresetPath());
    // Grabs land 50 pixels apart down the page, counted by slot.
    for (size_t i = 0; i < m_grabs.size(); i++) {
        m_grabs[i]->SetLeftTop(int(50 * i), int(50 * i), 0, 0);
        doc->AddLayerFromImage(m_grabs[i].get());
    }
    doc->SetModifiedFlag(true);
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    Destroy();
    return true;
}

// Returns true only after the file is written and the frame is on its way out. Cancelling,
// refusing to replace a file or a failed write leaves the editor open with its work.
bool CKTDlg::SaveAsFile()
{
    wxFileDialog dialog(wxTheApp->GetTopWindow(), U("保存"), "", "", U("PNG (.png)|*.png|jpeg (.jpg)|*.jpg"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const std::string typed = dialog.GetPath().utf8_string();
    std::string path = typed;
    // Looks for the dot after the last slash only, so a folder such as "my.pics" does not count as
    // an extension. Filter index 1 is the second choice, jpg.
    if (path.find('.', path.find_last_of('/') + 1) == std::string::npos)
        path += dialog.GetFilterIndex() == 1 ? ".jpg" : ".png";
    if (!MayReplaceChosenFile(this, "保存", typed, path))
        return false;
    std::string error;
    if (!SaveToFile(path, &error)) {
        wxString text = U("无法保存文件:") + wxString::FromUTF8(path);
        if (!error.empty())
            text += "\n" + wxString::FromUTF8(ChineseImageFailure(error));
        wxMessageBox(text, U("编辑图片(抠图)"), wxOK | wxICON_ERROR, this);
        return false;
    }
    Destroy();
    return true;
}

// While work is pending the click is only remembered and the button disabled; SaveIfAsked later
// enables it and repeats the click.
void CKTDlg::OnSave(wxCommandEvent&)
{
    if (IsRunning() || IsThresholdPending()) {
        m_bSaveAsked = true;
        if (wxWindow* save = FindWindow(wxID_OK))
            save->Disable();
        return;
    }
    SaveNow();
}

// Tries the document first, then a file; an editor opened on a loose picture goes straight to the
// file. True means saved and closing.
bool CKTDlg::SaveNow()
{
    m_pCanvas->DropSelection();
    if (m_bHadDocument) {
        if (SaveToDocument())
            return true;
        // The picture closed or the layer was deleted while the editor was open: the cut is
        // kept by saving it into a file instead.
        wxMessageBox(U("抠图的图片或图层已关闭或删除,请将结果保存为文件."), U("编辑图片(抠图)"),
                     wxOK | wxICON_INFORMATION, this);
    }
    return SaveAsFile();
}

void CKTDlg::OnCancel()
{
    // Esc first ends a polygon or line in progress.
    if (m_pCanvas->CancelInProgress())
        return;
    Close();
}

int CKTDlg::AskAboutWork()
{
    Raise();
    return wxMessageBox(U(kUnsavedQuestion), U("编辑图片(抠图)"), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
}

// The order of the tests matters: a forced close cannot be refused, a waiting save or a run only
// puts the close off, and the question about unsaved work comes once neither is in the way.
void CKTDlg::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    // A save asked for closes the editor itself once the work it waits for has landed.
    if (m_bSaveAsked) {
        event.Veto();
        return;
    }
    // A run cannot be stopped half way: the editor closes when it ends, and says so.
    if (IsRunning()) {
        event.Veto();
        m_bCloseAsked = true;
        m_pColourText->SetLabel(U(kCloseAfterRunNote));
        m_pHsvText->SetLabel(wxString());
        return;
    }
    if (HasUnsavedWork()) {
        const int answer = AskAboutWork();
        // No goes on to Destroy. Yes and cancel both refuse this close, as the save destroys the
        // frame by itself.
        if (answer != wxNO) {
            // 是: the save closes the editor once written (after a clean-up at work lands).
            event.Veto();
            if (answer == wxYES) {
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                OnSave(click);
            }
            return;
        }
    }
    Destroy();
}

// True lets the program go on closing. Cancel stops it, and so does a save that fails or is
// cancelled; with work still landing the save is queued and the answer is false for now.
bool CKTDlg::AskProgramClosing()
{
    if (wxTheApp->IsScheduledForDestruction(this) || (!HasUnsavedWork() && !IsRunning()))
        return true;
    const int answer = AskAboutWork();
    if (answer == wxCANCEL)
        return false;
    if (answer == wxNO)
        return true;
    // Work still landing is saved when it has: the program stays until then.
    if (IsRunning() || IsThresholdPending()) {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        OnSave(click);
        return false;
    }
    return SaveNow();
}

// The editor works on its own copy, so it outlives its document; it goes with the program.
void CKTDlg::OnDocClosing(CPictureDoc* doc)
{
    if (!doc)
        Destroy();
}

// A layer index outside the picture's layers opens the whole picture. Null means there was nothing
// valid to edit. The frame is shown before the picture is set, so the canvas already has its size
// then.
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
    editor->m_doc = doc;
    editor->m_bHadDocument = true;
    editor->m_bEditLayer = editLayer;
    editor->m_source = LayerRef(doc, source);
    editor->ShowMaximized();
    editor->m_pCanvas->SetSourceImage(*source);
    return editor;
}

// Takes ownership of the picture and keeps it in the editor. No document is attached and
// m_bHadDocument is not set here, so saving goes to a file.
CKTDlg* CKTDlg::OpenForPicture(std::unique_ptr<PxImage> picture)
{
    if (!picture || !picture->IsValid())
        return nullptr;
    auto* editor = new CKTDlg;
    editor->m_pOwnedSource = std::move(picture);
    editor->FindWindow(wxID_OK)->SetLabel(U("保 存"));
    editor->ShowMaximized();
    editor->m_pCanvas->SetSourceImage(*editor->m_pOwnedSource);
    return editor;
}

// Lets CTesvanDoc open the editor without naming its class. The returned pointer can be dropped,
// because the frame destroys itself.
void InstallCutoutEditorHook()
{
    CTesvanDoc::s_layerHooks.openCutoutEditor = [](CTesvanDoc* doc, int layer) { CKTDlg::OpenForDocument(doc, layer); };
}

// The text panel.
#include "CTextInputDlg.h"

#include "AppGlobals.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "GbkText.h"
#include "GdiFont.h"
#include "PxImage.h"
#include "TextPanelArt.h"
#include "TextWatermarkFile.h"
#include "Utf8Text.h"
#include "WorkAreaFit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

// The number edits and their spin buttons are missing from this table because CreateNumberRow
// binds each pair as it is made.
wxBEGIN_EVENT_TABLE(CTextInputDlg, wxDialog)
    EVT_BUTTON(IDC_PREV_LAYER, CTextInputDlg::OnPrev)
    EVT_BUTTON(IDC_NEXT_LAYER, CTextInputDlg::OnNext)
    EVT_TEXT(IDC_TEXT, CTextInputDlg::OnText)
    EVT_COMBOBOX(IDC_FACE, CTextInputDlg::OnFace)
    EVT_TOGGLEBUTTON(IDC_BOLD, CTextInputDlg::OnStyle)
    EVT_TOGGLEBUTTON(IDC_UNDERLINE, CTextInputDlg::OnStyle)
    EVT_TOGGLEBUTTON(IDC_ITALIC, CTextInputDlg::OnStyle)
    EVT_TOGGLEBUTTON(IDC_ALIGN_LEFT, CTextInputDlg::OnAlign)
    EVT_TOGGLEBUTTON(IDC_ALIGN_CENTER, CTextInputDlg::OnAlign)
    EVT_TOGGLEBUTTON(IDC_ALIGN_RIGHT, CTextInputDlg::OnAlign)
    EVT_COMMAND_RANGE(IDC_DIRECTION_FIRST, IDC_DIRECTION_LAST, wxEVT_TOGGLEBUTTON, CTextInputDlg::OnDirection)
    EVT_BUTTON(IDC_TEXT_COLOR, CTextInputDlg::OnSwatch)
    EVT_BUTTON(IDC_BORDER_COLOR, CTextInputDlg::OnSwatch)
    EVT_BUTTON(IDC_SHADOW_COLOR, CTextInputDlg::OnSwatch)
    EVT_BUTTON(IDC_SAVE_WATERMARK, CTextInputDlg::OnSaveWatermark)
    EVT_BUTTON(IDC_ADD_WATERMARK, CTextInputDlg::OnAddWatermark)
    EVT_CHAR_HOOK(CTextInputDlg::OnCharHook)
    EVT_CLOSE(CTextInputDlg::OnClose)
wxEND_EVENT_TABLE()

CTextInputDlg* g_pTextInputDlg = nullptr;

namespace {

// The planned size in dialog units, taken as a minimum: CreateControls goes beyond it where the
// controls need more room.
constexpr int kPanelWidthDlu = 101;
constexpr int kPanelHeightDlu = 343;
// Pixels kept free between the panel and the bottom of the work area.
constexpr int kBottomGap = 50;

// Shadow-direction buttons: id, tooltip, direction.
struct Direction {
    int id;
    const char* tip;
    int dx, dy;
};
// dx and dy are signs: -1 is left or up, 1 is right or down. The ids do not follow the grid (1069
// is right, 1066 lower left), so CreateDirectionGrid finds its buttons by dx and dy and not by
// counting ids.
constexpr Direction kDirections[] = {
    {1062, "左上角", -1, -1}, {1063, "上方", 0, -1}, {1064, "右上角", 1, -1}, {1065, "左边", -1, 0},
    {1069, "右边", 1, 0},     {1066, "左下方", -1, 1}, {1067, "下方", 0, 1},  {1068, "右下方", 1, 1},
};

const Direction* DirectionOf(int id)
{
    for (const Direction& d : kDirections)
        if (d.id == id)
            return &d;
    return nullptr;
}

// The faces the Chinese desktop offers, each drawn with an installed font of its kind.
const char* const kChineseFaces[] = {"宋体", "新宋体", "仿宋", "仿宋_GB2312", "楷体", "楷体_GB2312",
                                     "黑体", "微软雅黑", "幼圆"};

// The edit shows lines separated by LF; the layer keeps CR LF.
std::string ToRecordLines(const std::string& edit)
{
    // "a\nb" becomes "a\r\nb". A line feed that already follows a carriage return is left alone,
    // so pasted text with CR LF does not get a second CR.
    std::string out;
    for (size_t i = 0; i < edit.size(); ++i) {
        if (edit[i] == '\n' && (i == 0 || edit[i - 1] != '\r'))
            out += '\r';
        out += edit[i];
    }
    return out;
}

std::string ToEditLines(const std::string& record)
{
    // Only a carriage return directly before a line feed is dropped; a lone one stays in the text.
    std::string out;
    for (size_t i = 0; i < record.size(); ++i)
        if (!(record[i] == '\r' && i + 1 < record.size() && record[i + 1] == '\n'))
            out += record[i];
    return out;
}

// The first `limit` bytes of a text in the record's encoding, never half a character or half a
// line break.
std::string CutToRecordLength(const std::string& utf8, size_t limit)
{
    // The record's limit counts GBK bytes, where a common Chinese character takes two, not the
    // three of UTF-8, so the cut is made in GBK and the result turned back. Three such characters
    // under a limit of 5 are cut to two, 4 bytes.
    const std::string gbk = Utf8ToGbk(utf8);
    size_t i = GbkCutLength(gbk, limit);
    // A cut that falls between CR and LF would leave a bare CR at the end, so that goes too.
    if (i > 0 && gbk[i - 1] == '\r')
        --i;
    return GbkToUtf8(gbk.substr(0, i));
}

void SetFaceName(LOGFONTA& font, const std::string& utf8)
{
    // At most LF_FACESIZE - 1 bytes are copied into a zeroed field, so the name stays
    // zero-terminated and nothing of a longer earlier name is left behind it.
    const std::string bytes = Utf8ToGbk(CutToRecordLength(utf8, LF_FACESIZE - 1));
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, bytes.data(), std::min(bytes.size(), size_t(LF_FACESIZE - 1)));
}

// Compares addresses and never looks into `layer`, so it may be asked about a pointer whose layer
// has been deleted. BoundLayer relies on this.
long IndexOfLayer(PxImage* image, const PxImage* layer)
{
    if (!image || !layer)
        return -1;
    for (long i = 0; i < image->GetNumLayers(); ++i)
        if (image->GetLayer(i) == layer)
            return i;
    return -1;
}

// A text layer holds no pixels of its own and its text is not empty; a layer whose text has been
// deleted is therefore passed over when stepping.
bool IsTextLayer(PxImage* layer)
{
    return layer && !layer->IsValid() && layer->GetTextInfo()->text[0] != '\0';
}

// A toggle button of the panel, its tip also its name for the accessibility tools, kept by its
// id and added to a row.
void AddToggle(wxWindow* panel, std::map<int, wxBitmapToggleButton*>& toggles, wxSizer* row, int id,
               const wxBitmap& look, const char* tip)
{
    auto* button = new wxBitmapToggleButton(panel, id, look);
    button->SetToolTip(U(tip));
    TextPanelArt::SetAccessibleName(button, U(tip));
    toggles[id] = button;
    row->Add(button);
}

}  // namespace

// One line per number: its edit, its spin button, the spin's range and the member that mirrors it.
// The range binds the spin and not the typed number: 500 typed as the size is stored as 500 while
// the spin stands at 200. A new number needs its line here before CreateNumberRow is called for
// it.
const CTextInputDlg::NumberField CTextInputDlg::kNumberFields[] = {
    {IDC_SIZE, IDC_SIZE_SPIN, 2, 200, &CTextInputDlg::m_nSize},
    {IDC_LEADING, IDC_LEADING_SPIN, -50, 50, &CTextInputDlg::m_nLeading},
    {IDC_SPACING, IDC_SPACING_SPIN, -50, 50, &CTextInputDlg::m_nSpacing},
    {IDC_TOP, IDC_TOP_SPIN, -10, 3000, &CTextInputDlg::m_nTop},
    {IDC_LEFT, IDC_LEFT_SPIN, -10, 3000, &CTextInputDlg::m_nLeft},
    {IDC_OPACITY, IDC_OPACITY_SPIN, 0, 255, &CTextInputDlg::m_nOpacity},
    {IDC_BORDER, IDC_BORDER_SPIN, 0, 10, &CTextInputDlg::m_nBorder},
    {IDC_SHADOW_OFFSET, IDC_SHADOW_OFFSET_SPIN, -10, 10, &CTextInputDlg::m_nShadowOffset},
    {IDC_ROTATION, IDC_ROTATION_SPIN, -360, 360, &CTextInputDlg::m_nRotation},
};

// The bound layer, held against the document's jobs while the panel writes into it.
class CTextInputDlg::LayerEdit {
public:
    // Made at the start of a change and kept until the handler returns, so the redraw also runs
    // under the lock. The mutex is recursive, so the same thread may lock it again meanwhile.
    explicit LayerEdit(CTextInputDlg& panel)
    {
        CTesvanView* view = panel.BoundView();
        CTesvanDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc)
            return;
        // Tried and not waited for, so that typing never hangs behind a job.
        m_lock = std::unique_lock<std::recursive_mutex>(doc->m_jobMutex, std::try_to_lock);
        // A job that holds the picture keeps it: the edit then stays in the panel alone.
        if (m_lock.owns_lock() && !doc->IsBusy())
            m_pLayer = panel.BoundLayer();
        // A run of edits to one layer shares one undo step. Typing three letters pushes a step at
        // the first; the next two find the same layer and undo level. Another layer, or a level
        // changed by some other command or by undo, starts a new step.
        if (m_pLayer && (panel.m_pStepLayer != m_pLayer || panel.m_nStepLevel != doc->GetUndoLevel())) {
            doc->PushUndo();
            panel.m_pStepLayer = m_pLayer;
            // Read after the push, so that the panel's own step does not look like somebody else's
            // change at the next edit.
            panel.m_nStepLevel = doc->GetUndoLevel();
        }
    }
    // False when no layer is bound or a job holds the document. Test it before using -> or Text(),
    // which dereference the layer unchecked.
    explicit operator bool() const { return m_pLayer != nullptr; }
    PxImage* operator->() const { return m_pLayer; }
    PxTextInfo& Text() const { return *m_pLayer->GetTextInfo(); }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    PxImage* m_pLayer = nullptr;
};

CTextInputDlg::~CTextInputDlg()
{
    // The hooks capture the panel that installed them. A panel that never finished Create, or that
    // a later one has replaced, does not own them and must leave them alone.
    if (g_pTextInputDlg != this)
        return;
    g_pTextInputDlg = nullptr;
    // Left set, these would call into a deleted panel at the view's next event.
    CTesvanView::s_loadTextLayer = nullptr;
    CTesvanView::s_textLayerMoved = nullptr;
    CTesvanView::s_isTextPanelVisible = nullptr;
    CTesvanView::s_panels.textPanelExists = nullptr;
    CTesvanView::s_panels.readTextPanel = nullptr;
    CTesvanView::s_panels.textPanelViewGone = nullptr;
    CTesvanView::s_panels.textPanelViewShown = nullptr;
    CTesvanView::s_panels.textPanelPictureReplaced = nullptr;
}

// The order matters: the face list needs its combo box, the placing needs the final size, and the
// hooks come after both because a view may call them as soon as they are set. With nothing bound,
// the closing LoadTextLayer shows the members' starting values.
bool CTextInputDlg::Create(wxWindow* parent, int id)
{
    if (!wxDialog::Create(parent, id, U(kTitle), wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT))
        return false;
    SetBackgroundColour(wxColour(231, 231, 231));
    CreateControls();
    FillFaceList();
    PlaceAtScreenEdge();
    // "map-event" comes when the window has reached the screen, after the window manager has
    // chosen a place; OnMapped then corrects it.
    if (GtkWidget* widget = GetHandle())
        g_signal_connect(widget, "map-event", G_CALLBACK(&CTextInputDlg::OnMapped), this);
    g_pTextInputDlg = this;
    InstallHooks();
    LoadTextLayer();
    return true;
}

// ---- Building the panel ----

void CTextInputDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(CreateTopRows(), 0, wxEXPAND | wxALL, 4);
    top->Add(CreateFontRows(), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    top->Add(CreateEffectRows(), 0, wxEXPAND | wxALL, 4);
    SetSizer(top);
    // Width and height are each the larger of what the controls need and the planned size, so a
    // wide font does not cut the rows.
    const wxSize fitted = top->ComputeFittingWindowSize(this);
    const wxSize planned = ConvertDialogToPixels(wxSize(kPanelWidthDlu, kPanelHeightDlu));
    SetSize(std::max(fitted.x, planned.x), std::max(fitted.y, planned.y));
    Layout();
}

wxSizer* CTextInputDlg::CreateTopRows()
{
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    steps->Add(new wxStaticText(this, wxID_ANY, U("选择")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(new wxButton(this, IDC_PREV_LAYER, U("上一个"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 1);
    steps->Add(new wxButton(this, IDC_NEXT_LAYER, U("下一个"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 1);
    rows->Add(steps, 0, wxEXPAND | wxBOTTOM, 4);
    m_pText = new wxTextCtrl(this, IDC_TEXT, "", wxDefaultPosition, wxSize(-1, 72), wxTE_MULTILINE);
    TextPanelArt::SetAccessibleName(m_pText, U("文字"));
    rows->Add(m_pText, 0, wxEXPAND | wxBOTTOM, 4);
    rows->Add(CreateNumberRow("距离顶边:", IDC_TOP, IDC_TOP_SPIN), 0, wxEXPAND);
    rows->Add(CreateNumberRow("距离左边:", IDC_LEFT, IDC_LEFT_SPIN), 0, wxEXPAND);
    return rows;
}

wxSizer* CTextInputDlg::CreateFontRows()
{
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* face = new wxBoxSizer(wxHORIZONTAL);
    face->Add(new wxStaticText(this, wxID_ANY, U("字体:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // An editable box can show a layer's face that is not in the list. OnFace answers a pick from
    // the list, as the event table binds no text event for this box.
    m_pFace = new wxComboBox(this, IDC_FACE, "", wxDefaultPosition, wxSize(60, -1), 0, nullptr, wxCB_DROPDOWN);
    TextPanelArt::SetAccessibleName(m_pFace, U("字体"));
    face->Add(m_pFace, 1);
    rows->Add(face, 0, wxEXPAND | wxTOP, 2);
    // Empty until ShowFaceMatch finds that the face has no installed match.
    m_pFaceNote = new wxStaticText(this, wxID_ANY, "");
    m_pFaceNote->SetForegroundColour(wxColour(160, 0, 0));
    rows->Add(m_pFaceNote, 0, wxEXPAND);

    auto* colour = new wxBoxSizer(wxHORIZONTAL);
    colour->Add(new wxStaticText(this, wxID_ANY, U("颜色:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_swatches[IDC_TEXT_COLOR] = new wxBitmapButton(this, IDC_TEXT_COLOR, TextPanelArt::SwatchBitmap(m_crText));
    colour->Add(m_swatches[IDC_TEXT_COLOR], 0, wxRIGHT, 4);
    // The two arrays run in parallel: entry i of the one is the button whose picture is entry i of
    // the other.
    const std::pair<int, const char*> styles[] = {{IDC_BOLD, "加粗"}, {IDC_UNDERLINE, "下划线"}, {IDC_ITALIC, "倾斜"}};
    const TextPanelArt::Style looks[] = {TextPanelArt::Style::Bold, TextPanelArt::Style::Underline,
                                         TextPanelArt::Style::Italic};
    for (int i = 0; i < 3; i++)
        AddToggle(this, m_toggles, colour, styles[i].first, TextPanelArt::StyleBitmap(looks[i]),
                  styles[i].second);
    rows->Add(colour, 0, wxTOP, 2);
    rows->Add(CreateNumberRow("大小:", IDC_SIZE, IDC_SIZE_SPIN), 0, wxEXPAND);

    auto* align = new wxBoxSizer(wxHORIZONTAL);
    align->Add(new wxStaticText(this, wxID_ANY, U("对齐:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // The position in this list is the alignment value: 0 left, 1 centre, 2 right. CheckAlignment
    // and OnAlign use the same numbers.
    const std::pair<int, const char*> aligns[] = {
        {IDC_ALIGN_LEFT, "左对齐"}, {IDC_ALIGN_CENTER, "中间对齐"}, {IDC_ALIGN_RIGHT, "右对齐"}};
    for (int i = 0; i < 3; i++)
        AddToggle(this, m_toggles, align, aligns[i].first, TextPanelArt::AlignBitmap(i), aligns[i].second);
    rows->Add(align, 0, wxTOP, 2);
    rows->Add(CreateNumberRow("行距:", IDC_LEADING, IDC_LEADING_SPIN), 0, wxEXPAND);
    rows->Add(CreateNumberRow("字距:", IDC_SPACING, IDC_SPACING_SPIN), 0, wxEXPAND);
    auto* watermark = new wxBoxSizer(wxHORIZONTAL);
    watermark->Add(new wxButton(this, IDC_SAVE_WATERMARK, U("保存为水印"), wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT), 1);
    watermark->Add(new wxButton(this, IDC_ADD_WATERMARK, U("添加水印"), wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT), 1);
    rows->Add(watermark, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
    return rows;
}

// Builds label, edit and spin button for one number and files both controls under their ids.
// `edit` must be listed in kNumberFields, as the lookup below is not tested for null.
wxSizer* CTextInputDlg::CreateNumberRow(const char* label, int edit, int spin)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(this, wxID_ANY, U(label), wxDefaultPosition, wxSize(62, -1));
    auto* number = new wxTextCtrl(this, edit, "", wxDefaultPosition, wxSize(56, -1));
    auto* button = new wxSpinButton(this, spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    const NumberField* field = FieldOfEdit(edit);
    button->SetRange(field->min, field->max);
    // The spin starts at the member's value; the edit stays empty until TransferToControls fills
    // it.
    button->SetValue(this->*(field->member));
    TextPanelArt::SetAccessibleName(number, U(label));
    // The edit is the one place where a number enters: OnSpin only writes into it, and OnNumber
    // carries the value on to the member and the layer.
    number->Bind(wxEVT_TEXT, &CTextInputDlg::OnNumber, this);
    button->Bind(wxEVT_SPIN, &CTextInputDlg::OnSpin, this);
    m_numbers[edit] = number;
    m_spins[spin] = button;
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(number, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

wxSizer* CTextInputDlg::CreateEffectRows()
{
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(CreateNumberRow("透明:", IDC_OPACITY, IDC_OPACITY_SPIN), 0, wxEXPAND);
    // The row comes back as a sizer, so the colour button can be added at its end.
    auto* border = CreateNumberRow("描边:", IDC_BORDER, IDC_BORDER_SPIN);
    m_swatches[IDC_BORDER_COLOR] = new wxBitmapButton(this, IDC_BORDER_COLOR, TextPanelArt::SwatchBitmap(m_crBorder));
    border->Add(m_swatches[IDC_BORDER_COLOR], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    rows->Add(border, 0, wxEXPAND);
    rows->Add(CreateNumberRow("阴影偏移:", IDC_SHADOW_OFFSET, IDC_SHADOW_OFFSET_SPIN), 0, wxEXPAND);
    auto* shadow = new wxBoxSizer(wxHORIZONTAL);
    shadow->Add(new wxStaticText(this, wxID_ANY, U("阴影方向:"), wxDefaultPosition, wxSize(62, -1)), 0,
                wxALIGN_CENTER_VERTICAL);
    shadow->Add(CreateDirectionGrid(), 0, wxALIGN_CENTER_VERTICAL);
    m_swatches[IDC_SHADOW_COLOR] = new wxBitmapButton(this, IDC_SHADOW_COLOR, TextPanelArt::SwatchBitmap(m_crShadow));
    shadow->Add(m_swatches[IDC_SHADOW_COLOR], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    rows->Add(shadow, 0, wxTOP | wxBOTTOM, 2);
    rows->Add(CreateNumberRow("旋转角度:", IDC_ROTATION, IDC_ROTATION_SPIN), 0, wxEXPAND);
    const std::pair<int, const char*> names[] = {
        {IDC_TEXT_COLOR, "文字颜色"}, {IDC_BORDER_COLOR, "描边颜色"}, {IDC_SHADOW_COLOR, "阴影颜色"}};
    // The text colour button was made by CreateFontRows, which must therefore run first: the map's
    // [] gives a null pointer for a button not yet made.
    for (const auto& [swatch, name] : names) {
        m_swatches[swatch]->SetToolTip(U("颜色"));
        TextPanelArt::SetAccessibleName(m_swatches[swatch], U(name));
    }
    return rows;
}

wxSizer* CTextInputDlg::CreateDirectionGrid()
{
    auto* grid = new wxGridSizer(3, 3, 0, 0);
    // The sizer fills row by row, so dy is the outer loop, from top to bottom.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            const Direction* d = std::find_if(std::begin(kDirections), std::end(kDirections),
                                              [&](const Direction& e) { return e.dx == dx && e.dy == dy; });
            // No direction has dx and dy both 0. The spacer holds the middle cell, without which
            // "右边" and the bottom row would each move up one cell.
            if (d == std::end(kDirections)) {
                grid->AddSpacer(TextPanelArt::kButtonSize);
                continue;
            }
            AddToggle(this, m_toggles, grid, d->id, TextPanelArt::DirectionBitmap(dx, dy), d->tip);
        }
    return grid;
}

// Every face of the installed font families, and the Chinese desktop's faces that map to them,
// each once and sorted; faces too long for a record are left out.
void CTextInputDlg::FillFaceList()
{
    // Starting from the Chinese names in a set lets an installed family of the same name join
    // without appearing twice.
    std::set<std::string> faces(std::begin(kChineseFaces), std::end(kChineseFaces));
    PangoFontFamily** families = nullptr;
    int count = 0;
    // Pango allocates the array but keeps the families themselves, so only the array is freed
    // below, after the names have been copied.
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    for (int i = 0; i < count; i++) {
        const std::string name = pango_font_family_get_name(families[i]);
        // Fewer than LF_FACESIZE bytes leaves room for the ending zero in the layer's font record.
        if (Utf8ToGbk(name).size() < LF_FACESIZE)
            faces.insert(name);
    }
    g_free(families);
    wxArrayString items;
    for (const std::string& face : faces)
        items.Add(U(face));
    items.Sort();
    m_pFace->Append(items);
}

// At the work area's right edge, clear of the menus and tool bar on the left. A window
// manager may place a window anew each time it is shown, where it likes (over the menus): the
// place is asked for again once the window is on the screen.
void CTextInputDlg::PlaceAtScreenEdge()
{
    const wxRect area = WorkAreaFit::WorkAreaOf(this);
    const wxSize size = GetSize();
    // GetRight and GetBottom name the last pixel inside, hence the + 1. In a work area of 1920 x
    // 1040 at the origin, a panel of 220 x 700 goes to x = 1920 - 220 = 1700 and y = 1040 - 700 -
    // 50 = 290.
    Move(area.GetRight() + 1 - size.x, area.GetBottom() + 1 - size.y - kBottomGap);
    WorkAreaFit::FitNow(this);
    // Read back after FitNow, so that the place remembered is the one the panel really got.
    m_edgePlace = GetPosition();
    KeepEdgePlace();
}

// Hidden, the window forgets the size of its frame: the place reckoned with the frame, when the
// panel was made, is asked for again each time it is shown.
void CTextInputDlg::KeepEdgePlace()
{
    if (GtkWidget* widget = GetHandle())
        gtk_window_move(GTK_WINDOW(widget), m_edgePlace.x, m_edgePlace.y);
}

// A static function, as GTK calls it as a plain C callback; the panel comes through `data`.
gboolean CTextInputDlg::OnMapped(GtkWidget* widget, GdkEvent*, gpointer data)
{
    const wxPoint place = static_cast<CTextInputDlg*>(data)->m_edgePlace;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Moved only when the window manager put it elsewhere.
    if (x != place.x || y != place.y)
        gtk_window_move(GTK_WINDOW(widget), place.x, place.y);
    // FALSE lets the signal's other handlers run.
    return FALSE;
}

// The view reaches the panel through its hooks: binding and showing, the look a new text
// layer takes, and letting go of a view that closes.
void CTextInputDlg::InstallHooks()
{
    // The hooks are static members of the view class, so there is one set for the whole program,
    // and a panel created later takes them over.
    CTesvanView::s_loadTextLayer = [this](CTesvanView* view, PxImage* layer) { ShowForLayer(view, layer); };
    CTesvanView::s_textLayerMoved = [this](CTesvanView* view, PxImage* layer) { FollowLayerPlace(view, layer); };
    CTesvanView::s_isTextPanelVisible = [this] { return IsShown(); };
    // True as long as the panel lives, even hidden; s_isTextPanelVisible tells whether it is on
    // the screen.
    CTesvanView::s_panels.textPanelExists = [] { return true; };
    // The values are those of the panel whether or not a layer is bound. Bold, underline and
    // italic have no mirror member and are read from their buttons.
    CTesvanView::s_panels.readTextPanel = [this](CTesvanView::TextPanelValues& v) {
        v.text = m_strText;
        v.faceName = m_strFaceName;
        v.size = m_nSize;
        v.bold = IsToggled(IDC_BOLD);
        v.underline = IsToggled(IDC_UNDERLINE);
        v.italic = IsToggled(IDC_ITALIC);
        v.spacing = m_nSpacing;
        v.colour = m_crText;
        v.lineHeight = m_nLeading;
        v.opacity = m_nOpacity;
        v.shadowOffset = m_nShadowOffset;
        v.border = m_nBorder;
        v.shadowColour = m_crShadow;
        v.borderColour = m_crBorder;
        return true;
    };
    CTesvanView::s_panels.textPanelViewGone = [this](CTesvanView* view) {
        // Other views may close without touching the panel. For its own view both pointers are
        // dropped before hiding, so that nothing done while hiding can reach the closing view.
        if (view != m_pView)
            return;
        m_pView = nullptr;
        m_pLayer = nullptr;
        Hide();
    };
    CTesvanView::s_panels.textPanelViewShown = [this](CTesvanView* view) { FollowShownView(view); };
    CTesvanView::s_panels.textPanelPictureReplaced = [this](CTesvanView* view) { FollowReplacedPicture(view); };
    // Deleting, merging, cutting or a template can take the layer away without replacing the
    // picture: once the command is done the panel follows what the picture holds, or hides, so
    // that nothing is typed into a layer that is gone.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        // Skipped so that the other update handlers still get the event.
        event.Skip();
        // A remembered layer that BoundLayer no longer finds, while the view itself is still
        // there, means the layer has left the picture.
        if (IsShown() && m_pLayer && BoundView() && !BoundLayer())
            FollowReplacedPicture(m_pView);
    });
}

// Null for an id that is not a number's edit; OnNumber depends on that.
const CTextInputDlg::NumberField* CTextInputDlg::FieldOfEdit(int edit)
{
    for (const NumberField& f : kNumberFields)
        if (f.edit == edit)
            return &f;
    return nullptr;
}

const CTextInputDlg::NumberField* CTextInputDlg::FieldOfSpin(int spin)
{
    for (const NumberField& f : kNumberFields)
        if (f.spin == spin)
            return &f;
    return nullptr;
}

// ---- Binding ----

CTesvanView* CTextInputDlg::BoundView() const
{
    // The view counts only while it has both canvas and document. The pointer itself stays good
    // because textPanelViewGone clears it when the view goes.
    if (!m_pView || !m_pView->GetCanvas() || !m_pView->GetDocument())
        return nullptr;
    return m_pView;
}

// The layer pointer is only used while it is still one of the bound picture's layers: undo,
// deleting and merging replace layers behind the panel's back.
PxImage* CTextInputDlg::BoundLayer() const
{
    CTesvanView* view = BoundView();
    // The search goes by address, so a stale m_pLayer is compared but not followed.
    if (!view || IndexOfLayer(view->GetImage(), m_pLayer) < 0)
        return nullptr;
    return m_pLayer;
}

bool CTextInputDlg::IsToggled(int id) const
{
    // at() throws for an id without a button, where [] would quietly add a null one.
    return m_toggles.at(id)->GetValue();
}

void CTextInputDlg::ShowForLayer(CTesvanView* view, PxImage* layer)
{
    // Bound before loading, because LoadTextLayer reads through BoundView and BoundLayer and takes
    // no arguments.
    m_pView = view;
    m_pLayer = layer;
    LoadTextLayer();
    ShowOnTop();
}

// Another picture came to the front: the panel edits that picture's selected text layer, or
// hides, so that what is typed never goes into a picture the user no longer sees.
void CTextInputDlg::FollowShownView(CTesvanView* view)
{
    // A hidden panel keeps its old binding; ShowForLayer or ShowForView sets a new one when it
    // opens.
    if (!IsShown() || !view || view == m_pView)
        return;
    PxImage* image = view->GetImage();
    // The selected index is -1 without a selection and is checked against the layer count before
    // use.
    const long selected = image ? image->GetSelLayerID() : -1;
    PxImage* layer = selected >= 0 && selected < image->GetNumLayers() ? image->GetLayer(selected) : nullptr;
    // The same test as IsTextLayer: a layer with pixels, or one without text, is nothing this
    // panel can edit.
    if (!layer || layer->IsValid() || !layer->GetTextInfo()->text[0]) {
        m_pView = nullptr;
        m_pLayer = nullptr;
        Hide();
        return;
    }
    m_pView = view;
    m_pLayer = layer;
    LoadTextLayer();
}

void CTextInputDlg::FollowReplacedPicture(CTesvanView* view)
{
    if (!IsShown() || !m_pLayer || !view || view != BoundView())
        return;
    PxImage* image = view->GetImage();
    // The layer survived but may have moved up or down in the stack; only its index is brought up
    // to date, and the controls stay as they are.
    if (BoundLayer()) {
        m_nLayerIndex = IndexOfLayer(image, m_pLayer);
        return;
    }
    // The layer is gone, as after an undo that rebuilt the picture. The layer now at the
    // remembered index takes its place: a panel bound to layer 2 goes on with the new layer 2 if
    // that holds text.
    PxImage* layer = image && m_nLayerIndex >= 0 && m_nLayerIndex < image->GetNumLayers()
                         ? image->GetLayer(m_nLayerIndex)
                         : nullptr;
    // Something else, or nothing, sits at that index: the binding is dropped and the panel hides
    // rather than write into the wrong layer.
    if (!IsTextLayer(layer)) {
        m_pView = nullptr;
        m_pLayer = nullptr;
        m_nLayerIndex = -1;
        Hide();
        return;
    }
    m_pLayer = layer;
    LoadTextLayer();
}

void CTextInputDlg::ShowForView(CTesvanView* view)
{
    // A panel already on the screen is left as it is, with its binding.
    if (IsShown() || !view)
        return;
    // A layer of another view's picture must not stay bound beside this view.
    if (view != m_pView)
        m_pLayer = nullptr;
    m_pView = view;
    PxImage* image = view->GetImage();
    // Binds the text layer after the selected one, or the first from the bottom. If none is found,
    // the panel opens with the values it last showed.
    if (image && image->GetNumLayers() > 0)
        OnNextTextLayer();
    ShowOnTop();
}

// The click that showed the panel may still bring the main window forward; the panel, a tool
// window over it, stays above it.
void CTextInputDlg::ShowOnTop()
{
    // Asked for only while hidden, so a visible panel that the user has dragged elsewhere is not
    // pulled back.
    if (!IsShown())
        KeepEdgePlace();
    Show();
    m_pText->SetFocus();
    // Put off until the events of the click are done, and tested again because the panel may have
    // been hidden by then.
    CallAfter([this] {
        if (IsShown())
            Raise();
    });
}

void CTextInputDlg::RedrawView()
{
    if (CTesvanView* view = BoundView())
        view->Redraw();
}

// ---- Loading a layer ----

void CTextInputDlg::LoadTextLayer()
{
    // Takes the bound layer's values into the mirrors and then the mirrors into the controls.
    // Without a layer the mirrors keep what they had, and with a view bound the index becomes -1.
    PxImage* layer = BoundLayer();
    if (layer)
        CopyFromLayer(*layer);
    if (CTesvanView* view = BoundView())
        m_nLayerIndex = IndexOfLayer(view->GetImage(), layer);
    TransferToControls();
    // (-1, -1) selects the whole text, so that typing replaces it at once.
    m_pText->SetSelection(-1, -1);
    m_pText->ShowPosition(m_pText->GetLastPosition());
    m_pText->SetFocus();
    UpdateSwatches();
}

void CTextInputDlg::FollowLayerPlace(CTesvanView* view, PxImage* layer)
{
    // Only the place changes: what the user is typing stays as it is.
    if (!layer || view != BoundView() || layer != BoundLayer())
        return;
    // Left and top are written straight into the mirrors. The edits below take ChangeValue,
    // because SetValue would raise OnNumber, which would write the place back into the layer and
    // push an undo step in the middle of a move.
    layer->GetLeftTop(m_nLeft, m_nTop);
    for (const NumberField& f : kNumberFields)
        if (f.edit == IDC_LEFT || f.edit == IDC_TOP) {
            m_numbers[f.edit]->ChangeValue(wxString::Format("%d", this->*(f.member)));
            // The spin accepts only its range: a layer at left -40 shows -40 in the edit while the
            // spin stands at -10.
            m_spins[f.spin]->SetValue(std::clamp(this->*(f.member), f.min, f.max));
        }
}

void CTextInputDlg::CopyFromLayer(const PxImage& layer)
{
    const PxTextInfo& t = *layer.GetTextInfo();
    m_crText = t.fcolor;
    m_crBorder = t.crBorder;
    m_crShadow = t.crYY;
    m_nLeading = t.nLineHeight;
    m_strText = PxImage::TextInfoGetText(t);
    m_strFaceName = PxImage::FaceNameUtf8(t.lfont);
    // Exactly 700 counts as bold, the weight that OnStyle writes; another weight shows the button
    // up.
    m_toggles[IDC_BOLD]->SetValue(t.lfont.lfWeight == 700);
    m_toggles[IDC_UNDERLINE]->SetValue(t.lfont.lfUnderline != 0);
    m_toggles[IDC_ITALIC]->SetValue(t.lfont.lfItalic != 0);
    m_nSize = t.lfont.lfHeight;
    m_nSpacing = t.nTextJ;
    layer.GetLeftTop(m_nLeft, m_nTop);
    m_nBorder = t.nBorder;
    m_nShadowOffset = t.nYYOffset;
    m_nOpacity = t.nAlpha;
    // The panel turns the opposite way to the record: -30 in the layer is shown as 30.
    m_nRotation = -t.nRot;
    CheckAlignment(t.align);
}

// Writes the mirrors into the controls without raising their change events.
void CTextInputDlg::TransferToControls()
{
    // If these raised change events, merely loading a layer would run OnText and OnNumber, write
    // the values back and push an undo step.
    m_pText->ChangeValue(U(ToEditLines(m_strText)));
    m_pFace->ChangeValue(U(m_strFaceName));
    for (const NumberField& f : kNumberFields) {
        m_numbers[f.edit]->ChangeValue(wxString::Format("%d", this->*(f.member)));
        m_spins[f.spin]->SetValue(std::clamp(this->*(f.member), f.min, f.max));
    }
    ShowFaceMatch();
}

// The note takes up a line only when it is needed; Layout gives the room back, or makes it, after
// each change.
void CTextInputDlg::ShowFaceMatch()
{
    const bool matched = GdiFont::MatchFace(m_strFaceName).matched;
    m_pFaceNote->SetLabel(matched ? wxString() : U(kFaceFallback));
    m_pFaceNote->Show(!matched);
    Layout();
}

void CTextInputDlg::UpdateSwatches()
{
    m_swatches[IDC_TEXT_COLOR]->SetBitmap(TextPanelArt::SwatchBitmap(m_crText));
    m_swatches[IDC_BORDER_COLOR]->SetBitmap(TextPanelArt::SwatchBitmap(m_crBorder));
    m_swatches[IDC_SHADOW_COLOR]->SetBitmap(TextPanelArt::SwatchBitmap(m_crShadow));
}

// Makes the three toggles act as a group of which one is down. A value outside 0 to 2 leaves them
// all up.
void CTextInputDlg::CheckAlignment(int alignment)
{
    const int ids[] = {IDC_ALIGN_LEFT, IDC_ALIGN_CENTER, IDC_ALIGN_RIGHT};
    for (int i = 0; i < 3; i++)
        m_toggles[ids[i]]->SetValue(i == alignment);
}

// Returns a reference so that OnSwatch can store the new colour through it. A kind that is neither
// text nor border gives the shadow colour.
COLORREF& CTextInputDlg::SwatchColour(int kind)
{
    return kind == COLOR_TEXT ? m_crText : kind == COLOR_BORDER ? m_crBorder : m_crShadow;
}

// ---- Edits ----

bool CTextInputDlg::TakeText()
{
    std::string text = ToRecordLines(m_pText->GetValue().utf8_string());
    const bool fits = Utf8ToGbk(text).size() <= kMaxTextBytes;
    if (!fits) {
        text = CutToRecordLength(text, kMaxTextBytes);
        // The control may still be inside its own insertion (a paste): changing its text now
        // leaves the toolkit's iterators on freed text, so the cut is shown once it is done.
        if (!m_bCutPending) {
            m_bCutPending = true;
            CallAfter(&CTextInputDlg::ShowCutText);
        }
    }
    // The cut text counts at once for the layer and the watermark, even while the control still
    // shows the longer one.
    m_strText = text;
    return fits;
}

void CTextInputDlg::ShowCutText()
{
    // Cleared before the message box, which runs its own event loop: another overlong text typed
    // after it can then be queued anew.
    m_bCutPending = false;
    m_pText->ChangeValue(U(ToEditLines(m_strText)));
    // Replacing the text moves the caret, so it is put back at the end, where the cut was made.
    m_pText->SetInsertionPointEnd();
    wxMessageBox(U(kTextTooLong), U(kTitle), wxOK, this);
}

void CTextInputDlg::OnText(wxCommandEvent&)
{
    // The mirror takes the text in any case; the layer gets it only when LayerEdit could take hold
    // of it.
    TakeText();
    if (LayerEdit layer{*this}) {
        PxImage::TextInfoSetText(layer.Text(), m_strText);
        RedrawView();
    }
}

void CTextInputDlg::OnNumber(wxCommandEvent& event)
{
    const NumberField* f = FieldOfEdit(event.GetId());
    if (!f)
        return;
    // Read as "atoi" reads, but a pasted run of digits too long for a number saturates.
    const long long read = std::strtoll(m_numbers[f->edit]->GetValue().utf8_string().c_str(), nullptr, 10);
    // "12abc" gives 12, and an empty edit or a lone "-" gives 0, so typing "-5" passes through 0
    // on its way. 99999999999 becomes 2147483647.
    const int value = int(std::clamp<long long>(read, INT_MIN, INT_MAX));
    this->*(f->member) = value;
    // Only the spin is brought into its range. Correcting the edit here would change a number
    // while it is still being typed, such as the 1 at the start of 12.
    m_spins[f->spin]->SetValue(std::clamp(value, f->min, f->max));
    LayerEdit layer{*this};
    if (!layer)
        return;
    PxTextInfo& t = layer.Text();
    switch (f->edit) {
    case IDC_SIZE: t.lfont.lfHeight = value; break;
    case IDC_LEADING: t.nLineHeight = value; break;
    case IDC_SPACING: t.nTextJ = value; break;
    case IDC_OPACITY: t.nAlpha = value; break;
    case IDC_BORDER: t.nBorder = value; break;
    case IDC_SHADOW_OFFSET: t.nYYOffset = value; break;
    case IDC_ROTATION: t.nRot = -value; break;
    case IDC_TOP:
    case IDC_LEFT: {
        // The layer is placed by both mirrors at once, whichever of the two was edited. The shown
        // width and height are passed back unchanged, so that it moves without being resized.
        const PxImageInfo& info = layer->GetInfo();
        layer->SetLeftTop(m_nLeft, m_nTop, info.nShowWidth, info.nShowHeight);
        break;
    }
    }
    RedrawView();
}

// A spin writes its number into its edit, which then changes the layer.
void CTextInputDlg::OnSpin(wxSpinEvent& event)
{
    // SetValue, unlike ChangeValue, raises the text event, and so the number goes the same way as
    // a typed one.
    if (const NumberField* f = FieldOfSpin(event.GetId()))
        m_numbers[f->edit]->SetValue(wxString::Format("%d", event.GetPosition()));
}

void CTextInputDlg::OnFace(wxCommandEvent&)
{
    // Mirror and note follow the pick even when no layer can be written; a text layer made later
    // takes the face from the mirror through readTextPanel.
    m_strFaceName = m_pFace->GetStringSelection().utf8_string();
    ShowFaceMatch();
    if (LayerEdit layer{*this}) {
        SetFaceName(layer.Text().lfont, m_strFaceName);
        RedrawView();
    }
}

void CTextInputDlg::OnStyle(wxCommandEvent& event)
{
    LayerEdit layer{*this};
    if (!layer)
        return;
    LOGFONTA& font = layer.Text().lfont;
    switch (event.GetId()) {
    // The button has already changed when its event arrives, so IsToggled gives the new state. Not
    // bold is written as 100, which CopyFromLayer reads back as not bold.
    case IDC_BOLD: font.lfWeight = IsToggled(IDC_BOLD) ? 700 : 100; break;
    case IDC_UNDERLINE: font.lfUnderline = IsToggled(IDC_UNDERLINE) ? 1 : 0; break;
    case IDC_ITALIC: font.lfItalic = IsToggled(IDC_ITALIC) ? 1 : 0; break;
    }
    RedrawView();
}

void CTextInputDlg::OnAlign(wxCommandEvent& event)
{
    const int alignment = event.GetId() == IDC_ALIGN_LEFT ? 0 : event.GetId() == IDC_ALIGN_CENTER ? 1 : 2;
    // Clicking the alignment already in force would let its button up; setting the group again
    // presses it back down.
    CheckAlignment(alignment);
    if (LayerEdit layer{*this}) {
        layer.Text().align = alignment;
        RedrawView();
    }
}

void CTextInputDlg::OnDirection(wxCommandEvent& event)
{
    const Direction* d = DirectionOf(event.GetId());
    if (!d)
        return;
    // The eight buttons act as one group, and a click on the one already down leaves it down.
    for (const Direction& other : kDirections)
        m_toggles[other.id]->SetValue(other.id == d->id);
    LayerEdit layer{*this};
    if (!layer)
        return;
    m_nShadowX = d->dx;
    m_nShadowY = d->dy;
    // The record keeps the direction as two signs, apart from the distance in nYYOffset: "左下方"
    // writes -1 and 1.
    layer.Text().nYYX = d->dx;
    layer.Text().nYYY = d->dy;
    RedrawView();
}

// ---- Colours ----

void CTextInputDlg::SetLayerColor(COLORREF colour, int kind)
{
    // Without this test an unknown kind would fall through to the shadow colour below.
    if (kind < COLOR_TEXT || kind > COLOR_SHADOW)
        return;
    LayerEdit layer{*this};
    if (!layer)
        return;
    PxTextInfo& t = layer.Text();
    (kind == COLOR_TEXT ? t.fcolor : kind == COLOR_BORDER ? t.crBorder : t.crYY) = colour;
    RedrawView();
}

void CTextInputDlg::OnSwatch(wxCommandEvent& event)
{
    const int kind = event.GetId() == IDC_TEXT_COLOR ? COLOR_TEXT
                     : event.GetId() == IDC_BORDER_COLOR ? COLOR_BORDER : COLOR_SHADOW;
    PxImage* bound = BoundLayer();
    if (!bound)
        return;
    const PxTextInfo& t = *bound->GetTextInfo();
    // Taken from the layer and not from the mirror, since this is the colour that must come back
    // if the choice is dropped.
    const COLORREF before = kind == COLOR_TEXT ? t.fcolor : kind == COLOR_BORDER ? t.crBorder : t.crYY;
    COLORREF chosen = before;
    if (RunColourDialog(kind, chosen)) {
        SwatchColour(kind) = chosen;
        SetLayerColor(chosen, kind);
        UpdateSwatches();
    } else if (chosen != before) {
        // The choice was not accepted but `chosen` has moved away from the old colour, so the
        // layer gets the old one back. Mirror and swatch were not changed here and need nothing.
        SetLayerColor(before, kind);
    }
}

// ---- Watermark ----

void CTextInputDlg::OnSaveWatermark(wxCommandEvent&)
{
    // A bound layer is required, yet the values come from the mirrors and buttons, which hold what
    // the panel shows.
    if (!BoundLayer())
        return;
    TextWatermark mark;
    mark.x = m_nLeft;
    mark.y = m_nTop;
    mark.text = m_strText;
    mark.faceName = m_strFaceName;
    mark.height = m_nSize;
    mark.bold = IsToggled(IDC_BOLD);
    mark.underline = IsToggled(IDC_UNDERLINE);
    mark.italic = IsToggled(IDC_ITALIC);
    mark.spacing = m_nSpacing;
    // Turned back to the record's sign, as in CopyFromLayer: 30 in the panel is stored as -30.
    mark.rotation = -m_nRotation;
    mark.colour = m_crText;
    mark.lineHeight = m_nLeading;
    mark.alpha = m_nOpacity;
    mark.shadowOffset = m_nShadowOffset;
    mark.border = m_nBorder;
    mark.shadowColour = m_crShadow;
    mark.borderColour = m_crBorder;
    // A file that cannot be written is skipped without a word.
    if (WriteTextWatermark(g_strAppFolder + kWatermarkFile, mark))
        wxMessageBox(U(kWatermarkSaved), U(kTitle), wxOK, this);
}

void CTextInputDlg::OnAddWatermark(wxCommandEvent&)
{
    if (CTesvanView* view = BoundView())
        view->AddTextWatermark();
}

// ---- Stepping between text layers ----

void CTextInputDlg::OnNextTextLayer()
{
    StepToTextLayer(+1);
}

void CTextInputDlg::OnPrevTextLayer()
{
    StepToTextLayer(-1);
}

// Selects the next text layer above (step +1) or below (step -1) the selected one; from no
// selection, or past the last layer that way, the search starts at the far end.
void CTextInputDlg::StepToTextLayer(int step)
{
    CTesvanView* view = BoundView();
    PxImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    // With 5 layers and layer 2 selected, a step up looks at 3 and 4, a step down at 1 and 0. From
    // layer 4 a step up starts at 0, and from layer 0 a step down starts at 4. In a picture
    // without layers the start already lies outside the range and the loop does not run.
    const long n = image->GetNumLayers();
    const long s = image->GetSelLayerID();
    long i;
    if (step > 0)
        i = s < 0 || s >= n - 1 ? 0 : s + 1;
    else
        i = s <= 0 || s >= n ? n - 1 : s - 1;
    // One pass to the end and no further: if no text layer lies that way, selection and panel stay
    // as they were, and the next press searches from the same place.
    for (; i >= 0 && i < n; i += step) {
        PxImage* layer = image->GetLayer(i);
        if (!IsTextLayer(layer))
            continue;
        // The tracker's rectangle is set together with the selection, before the view is updated,
        // so that the frame drawn belongs to the new layer.
        view->m_tracker.m_rect = view->LayerClientRect(layer, false);
        image->SetSelLayerID(i);
        // Bound before LoadTextLayer, which reads the layer through BoundLayer.
        m_pLayer = layer;
        LoadTextLayer();
        view->OnUpdate(nullptr, nullptr);
        return;
    }
}

// ---- Keys and closing ----

// Arrow keys move the layer in the view, not the caret; Enter outside the text box and Esc
// close the panel as its OK and Cancel.
void CTextInputDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN) {
        if (BoundView()) {
            // The key is handled later, when this event no longer exists, so a copy is sent. It
            // takes the type of an ordinary key press, which is what OnKeyDown expects.
            wxKeyEvent forwarded(event);
            forwarded.SetEventType(wxEVT_KEY_DOWN);
            CallAfter([this, forwarded]() mutable {
                // Asked for again, because the view may have closed between the key and this call.
                if (CTesvanView* target = BoundView())
                    target->OnKeyDown(forwarded);
            });
        }
        // Not skipped, even without a view: a skipped arrow key would reach the text box and move
        // its caret.
        return;
    }
    // Undo and redo act on the design as in the main window; the panel then shows the layer
    // as they leave it.
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'Z' || key == 'Y')) {
        // The key is used up here and does not reach the text box, so an undo within the box
        // cannot drift apart from the design's.
        if (CTesvanView* view = BoundView()) {
            wxCommandEvent command(wxEVT_MENU, key == 'Z' ? wxID_UNDO : wxID_REDO);
            view->ProcessEvent(command);
        }
        return;
    }
    if (key == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    // In the text box Enter falls through to Skip below and starts a new line.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() != m_pText) {
        OnOK();
        return;
    }
    event.Skip();
}

void CTextInputDlg::OnClose(wxCloseEvent& event)
{
    // A close that cannot be refused goes on to the toolkit's own handling. The user's close is
    // vetoed and hides the panel, which keeps its values and hooks for the next time it is shown.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    OnCancel();
}

void CTextInputDlg::OnOK()
{
    // Nothing has to be applied, as each edit was written to the layer when it was made.
    Hide();
}

void CTextInputDlg::OnCancel()
{
    // Leaving this way also returns the document to the select tool, which OnOK does not do. The
    // edits stay in the layer; taking them back is left to undo. A bound layer implies a view with
    // a document, so neither is tested again.
    if (BoundLayer()) {
        CTesvanView* view = BoundView();
        view->GetDocument()->m_nToolMode = TOOL_SELECT;
    }
    Hide();
}

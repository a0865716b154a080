// The cartoon face panel.
#include "CCartoonMakeDlg.h"

#include "CDesignerOpenDlg.h"
#include "CTesvanAppBase.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "Utf8Text.h"
#include "WorkAreaFit.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

// Builds the panel's four step boxes and turns their controls into changes of one target document.
// The handlers that change the document fetch it afresh through GetTargetDoc and give up when it
// is null, since it can close while the panel stays open. The document's outline point count
// steers the panel: OnUpdateControls enables the smoothness and the two merges by it, and the
// merge handlers test it again. Create has to follow the constructor, and only when it succeeds
// does the global pointer name the panel; the destructor clears it.
CCartoonMakeDlg* g_pCartoonMakeDlg = nullptr;

namespace {

// The open dialog remembers the portraits' folder under its own kind.
constexpr int kKindPortrait = 21;
constexpr const char* kPortraitFilter =
    "所有支持类型 (.jpg;.jpeg;.png;.bmp)|*.jpg;*.jpeg;*.png;*.bmp|JPG (.jpg)|*.jpg|PNG (.png)|*.png|"
    "位图 (.bmp)|*.bmp||";

// The face-part labels: their resource pages on the site and the kind of resource.
struct FacePart {
    int id;
    const char* text;
    const char* page;
    int kind;
};

// The order here is the order on the panel: ten entries in a grid of five columns make two rows.
// Create makes and binds one button per entry and OnResourcePage looks the entry up by its id, so
// a new part needs only a new line with an id of its own.
const FacePart kFaceParts[] = {
    {1125, "耳 朵", "/qsqs/html/130/130_1.htm", 2}, {1126, "眉 毛", "/qsqs/html/131/131_1.htm", 2},
    {1127, "眼 睛", "/qsqs/html/132/132_1.htm", 2}, {1128, "鼻 子", "/qsqs/html/133/133_1.htm", 2},
    {1129, "嘴 巴", "/qsqs/html/137/137_1.htm", 2}, {1130, "脸 谱", "/qsqs/html/134/134_1.htm", 2},
    {1132, "头 发", "/qsqs/html/135/135_1.htm", 2}, {1131, "造 型", "/qsqs/html/136/136_1.htm", 2},
    {1137, "背 景", "/qsqs/html/138/138_1.htm", 4}, {1138, "装 扮", "/qsqs/html/139/139_1.htm", 2},
};

// Draws the lasso button's picture on the panel's own grey, so that it shows no square around it.
wxBitmap LassoBitmap()
{
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(231, 231, 231)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
    const wxPoint points[] = {{10, 2}, {18, 8}, {15, 17}, {5, 17}, {2, 8}};
    dc.DrawLines(5, points);
    // DrawLines leaves the shape open after its four segments; this fifth one, from (2,8) back to
    // (10,2), closes it.
    dc.DrawLine(points[4], points[0]);
    // The bitmap has to leave the DC before anything else uses it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// The names below run parallel to these colours, and the choice's selection indexes both: entry 2
// is red in each. A colour added to one list needs its name at the same place in the other, as the
// count is taken from this one alone.
const COLORREF CCartoonMakeDlg::kColours[] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 128, 0),
                                              RGB(0, 0, 255),  RGB(255, 255, 0),   RGB(128, 64, 0), RGB(255, 192, 160)};
const char* const CCartoonMakeDlg::kColourNames[] = {"黑色", "白色", "红色", "绿色", "蓝色", "黄色", "棕色", "肤色"};
const int CCartoonMakeDlg::kColourCount = int(sizeof kColours / sizeof kColours[0]);

CCartoonMakeDlg::CCartoonMakeDlg() = default;

CCartoonMakeDlg::~CCartoonMakeDlg()
{
    // The test keeps a panel that never became the current one from clearing the pointer to
    // another.
    if (g_pCartoonMakeDlg == this)
        g_pCartoonMakeDlg = nullptr;
}

bool CCartoonMakeDlg::Create(wxWindow* parent)
{
    // On failure the global pointer is left as it was, because it is set only at the end of this
    // method.
    if (!wxDialog::Create(parent, IDD, U(kCaption), wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU))
        return false;
    SetBackgroundColour(wxColour(231, 231, 231));

    auto* step1 = new wxStaticBoxSizer(wxVERTICAL, this, U("第一步.裁切"));
    step1->Add(new wxButton(step1->GetStaticBox(), IDC_OPEN_PORTRAIT, U("打开人像")), 0, wxALL, 4);

    auto* step2 = new wxStaticBoxSizer(wxVERTICAL, this, U("第二步.勾画脸部轮廓"));
    wxWindow* box2 = step2->GetStaticBox();
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    // The controls are children of the static box, not of the dialog. Their command events climb
    // to the dialog, which is why most handlers can be bound there by id.
    m_pLasso = new wxToggleButton(box2, IDC_LASSO, U("多边形套索"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_pLasso->SetBitmap(LassoBitmap());
    m_pLasso->SetToolTip(U("多边形套索"));
    m_pGuides = new wxCheckBox(box2, IDC_SHOW_GUIDES, U("显示辅助线"));
    m_pShowOutline = new wxCheckBox(box2, IDC_SHOW_OUTLINE, U("显示"));
    // Checked at the start; the document's flag is left as it is.
    m_pShowOutline->SetValue(true);
    row1->Add(m_pLasso, 0, wxRIGHT, 6);
    row1->Add(m_pGuides, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row1->Add(m_pShowOutline, 0, wxALIGN_CENTER_VERTICAL);
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    row2->Add(new wxStaticText(box2, wxID_ANY, U("平滑度:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pSmoothness = new wxSlider(box2, IDC_SMOOTHNESS, 50, 0, 100, wxDefaultPosition, wxSize(120, -1));
    row2->Add(m_pSmoothness, 0, wxRIGHT, 6);
    wxArrayString colours;
    for (int i = 0; i < kColourCount; i++)
        colours.Add(U(kColourNames[i]));
    m_pColour = new wxChoice(box2, IDC_OUTLINE_COLOUR, wxDefaultPosition, wxDefaultSize, colours);
    m_pColour->SetSelection(0);   // black
    row2->Add(m_pColour, 0);
    auto* row3 = new wxBoxSizer(wxHORIZONTAL);
    row3->Add(new wxButton(box2, IDC_CLEAR_OUTLINE, U("清除")), 0, wxRIGHT, 6);
    m_pFillFace = new wxCheckBox(box2, IDC_FILL_FACE, U("填充脸色"));
    row3->Add(m_pFillFace, 0, wxALIGN_CENTER_VERTICAL);
    step2->Add(row1, 0, wxALL, 4);
    step2->Add(row2, 0, wxALL, 4);
    step2->Add(row3, 0, wxALL, 4);

    auto* step3 = new wxStaticBoxSizer(wxVERTICAL, this, U("第二步.调整人脸"));
    auto* parts = new wxGridSizer(5, 4, 4);
    for (const FacePart& part : kFaceParts) {
        auto* label = new wxButton(step3->GetStaticBox(), part.id, U(part.text), wxDefaultPosition, wxDefaultSize,
                                   wxBU_EXACTFIT | wxBORDER_NONE);
        label->SetForegroundColour(wxColour(0, 0, 192));
        parts->Add(label, 0, wxEXPAND);
        Bind(wxEVT_BUTTON, &CCartoonMakeDlg::OnResourcePage, this, part.id);
    }
    step3->Add(parts, 0, wxALL, 4);

    auto* step4 = new wxStaticBoxSizer(wxHORIZONTAL, this, U("第四步.合并"));
    step4->Add(new wxButton(step4->GetStaticBox(), IDC_MERGE_FACE, U("合并脸部")), 0, wxALL, 4);
    step4->Add(new wxButton(step4->GetStaticBox(), IDC_MERGE_ALL, U("整体合并")), 0, wxALL, 4);

    auto* top = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* step : std::initializer_list<wxSizer*>{step1, step2, step3, step4})
        top->Add(step, 0, wxALL | wxEXPAND, 4);
    // The size comes first, then the place, because fitting the panel to the screen depends on
    // both.
    SetSizerAndFit(top);
    Move(282, 620);
    // The fixed place is below a 768-pixel screen's bottom: keep the whole panel on it.
    WorkAreaFit::FitNow(this);

    // A wxDialog does not pass command events on to its parent, so these ids need to be unique
    // only inside the panel.
    Bind(wxEVT_BUTTON, &CCartoonMakeDlg::OnOpenPortrait, this, IDC_OPEN_PORTRAIT);
    Bind(wxEVT_CHECKBOX, &CCartoonMakeDlg::OnCheck, this, IDC_SHOW_GUIDES);
    Bind(wxEVT_CHECKBOX, &CCartoonMakeDlg::OnCheck, this, IDC_SHOW_OUTLINE);
    Bind(wxEVT_CHECKBOX, &CCartoonMakeDlg::OnCheck, this, IDC_FILL_FACE);
    Bind(wxEVT_TOGGLEBUTTON, &CCartoonMakeDlg::OnLasso, this, IDC_LASSO);
    // Tracking events are not bound, so the curve is not redrawn at each step of a drag. One
    // release may raise both of these events; the handler then only stores the same value twice.
    m_pSmoothness->Bind(wxEVT_SCROLL_THUMBRELEASE, &CCartoonMakeDlg::OnSmoothnessReleased, this);
    m_pSmoothness->Bind(wxEVT_SCROLL_CHANGED, &CCartoonMakeDlg::OnSmoothnessReleased, this);
    Bind(wxEVT_BUTTON, &CCartoonMakeDlg::OnClear, this, IDC_CLEAR_OUTLINE);
    Bind(wxEVT_CHOICE, &CCartoonMakeDlg::OnColour, this, IDC_OUTLINE_COLOUR);
    Bind(wxEVT_BUTTON, &CCartoonMakeDlg::OnMergeFace, this, IDC_MERGE_FACE);
    Bind(wxEVT_BUTTON, &CCartoonMakeDlg::OnMergeAll, this, IDC_MERGE_ALL);
    Bind(wxEVT_UPDATE_UI, &CCartoonMakeDlg::OnUpdateControls, this, IDC_SMOOTHNESS);
    Bind(wxEVT_UPDATE_UI, &CCartoonMakeDlg::OnUpdateControls, this, IDC_MERGE_ALL);
    Bind(wxEVT_UPDATE_UI, &CCartoonMakeDlg::OnUpdateControls, this, IDC_MERGE_FACE);
    Bind(wxEVT_CLOSE_WINDOW, &CCartoonMakeDlg::OnClose, this);
    g_pCartoonMakeDlg = this;
    return true;
}

CTesvanDoc* CCartoonMakeDlg::GetTargetDoc() const
{
    return m_target.As<CTesvanDoc>();
}

void CCartoonMakeDlg::SetTargetDoc(CPictureDoc* doc)
{
    // Null, or a document of another class, gives a null target, and the panel then has nothing to
    // work on.
    m_target = dynamic_cast<CTesvanDoc*>(doc);
}

void CCartoonMakeDlg::OnOpenPortrait(wxCommandEvent&)
{
    CDesignerOpenDlg dialog(this, true, "*.*", "", wxFD_FILE_MUST_EXIST, kPortraitFilter);
    dialog.m_nKind = kKindPortrait;
    if (dialog.DoModal() != wxID_OK)
        return;
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager)
        return;
    // With a path and wxDOC_SILENT the manager opens the file without asking for one. A null
    // result fails the cast below, so the former target stays.
    wxDocument* doc = manager->CreateDocument(dialog.GetPath(), wxDOC_SILENT);
    if (auto* opened = dynamic_cast<CTesvanDoc*>(doc))
        m_target = opened;
    if (CTesvanAppBase* app = TesvanApp())
        app->m_nDocNumber++;
}

void CCartoonMakeDlg::OnCheck(wxCommandEvent& event)
{
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc)
        return;
    // Three boxes share this handler; the id picks the flag, which holds 1 or 0. Another id
    // returns before the redraw.
    const BYTE on = event.IsChecked() ? 1 : 0;
    switch (event.GetId()) {
    case IDC_SHOW_GUIDES: doc->m_bShowFaceGuide = on; break;
    case IDC_SHOW_OUTLINE: doc->m_bShowOutline = on; break;
    case IDC_FILL_FACE: doc->m_bFillOutline = on; break;
    default: return;
    }
    doc->UpdateViews(0);
}

void CCartoonMakeDlg::OnLasso(wxCommandEvent&)
{
    // A radio of its own: a click leaves it checked.
    m_pLasso->SetValue(true);
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc)
        return;
    doc->UpdateViews(0);
    doc->SetTool(TOOL_FACE_OUTLINE);
}

void CCartoonMakeDlg::OnSmoothnessReleased(wxScrollEvent& event)
{
    // Skipping lets the slider's event go on to other handlers, even when there is no target.
    event.Skip();
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc)
        return;
    doc->m_nCurveTension = m_pSmoothness->GetValue();
    doc->UpdateViews(0);
}

void CCartoonMakeDlg::OnClear(wxCommandEvent&)
{
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc)
        return;
    // Setting the count to 0 is what empties the outline. By the same count OnUpdateControls then
    // greys the smoothness and the face merge, and the outline tool is chosen for drawing a new
    // one.
    doc->m_nOutlinePoints = 0;
    doc->UpdateViews(0);
    doc->SetTool(TOOL_FACE_OUTLINE);
}

void CCartoonMakeDlg::OnColour(wxCommandEvent&)
{
    CTesvanDoc* doc = GetTargetDoc();
    const int i = m_pColour->GetSelection();
    // Without a selection wxChoice returns -1, which must not index the colour table.
    if (!doc || i < 0 || i >= kColourCount)
        return;
    doc->SetOutlineColor(kColours[i]);
    doc->UpdateViews(0);
}

void CCartoonMakeDlg::OnResourcePage(wxCommandEvent& event)
{
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc)
        return;
    // The ids are unique, so one click opens one page: id 1137 opens 138_1.htm with kind 4.
    for (const FacePart& part : kFaceParts)
        if (part.id == event.GetId())
            doc->OpenResourcePanel(part.page, part.kind);
}

void CCartoonMakeDlg::OnMergeFace(wxCommandEvent&)
{
    CTesvanDoc* doc = GetTargetDoc();
    // Tested again although the button is greyed in these cases: its state is refreshed in idle
    // time and can lag behind the document.
    if (!doc || doc->m_nOutlinePoints < 1 || doc->IsBusy())
        return;
    if (CTesvanView* view = FirstViewOf(doc))
        view->MakeOutlineLayer();
    RefreshStates();
}

// The states of the panel's controls and of the menus follow a merge at once: a click that
// reached the button without an event of the window system (a screen reader's) brings the
// toolkit no idle time of its own, in which they would be updated.
void CCartoonMakeDlg::RefreshStates()
{
    // The recursion is needed to reach the buttons inside the step boxes; their update events
    // arrive in OnUpdateControls during this call. The wake-up below then brings the idle pass in
    // which the rest is updated.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxWakeUpIdle();
}

void CCartoonMakeDlg::OnMergeAll(wxCommandEvent&)
{
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc || doc->IsBusy())
        return;
    // Merging everything is refused while an outline is there, and the user is told to merge the
    // face first. The button is normally greyed then, so the message answers a click that came
    // before the refresh.
    if (doc->m_nOutlinePoints == 0) {
        doc->MergeAllLayersIntoFirst();
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        RefreshStates();
        return;
    }
    wxMessageBox(U(kMergeFaceFirst), wxEmptyString, wxOK, this);
}

// With a target document: the smoothness and "合并脸部" follow an outline being there,
// "整体合并" its absence and a design of two layers or more. The two merges wait while the
// document is busy (a job, a copy being written out): a click then would do nothing.
void CCartoonMakeDlg::OnUpdateControls(wxUpdateUIEvent& event)
{
    CTesvanDoc* doc = GetTargetDoc();
    if (!doc) {
        // Without a target only the merges are greyed; the slider keeps the state it had.
        if (event.GetId() != IDC_SMOOTHNESS)
            event.Enable(false);
        return;
    }
    // With 12 points and 3 layers the slider and the face merge are on and the full merge is off.
    // With 0 points and 3 layers it is the reverse, and with 0 points and 1 layer all three are
    // off.
    const bool outline = doc->m_nOutlinePoints > 0;
    const bool layers = doc->m_pImage && doc->m_pImage->GetNumLayers() >= 2;
    switch (event.GetId()) {
    case IDC_SMOOTHNESS: event.Enable(outline); break;
    case IDC_MERGE_ALL: event.Enable(!outline && layers && !doc->IsBusy()); break;
    case IDC_MERGE_FACE: event.Enable(outline && !doc->IsBusy()); break;
    default: break;
    }
}

// The close box only hides the panel: it is made once.
void CCartoonMakeDlg::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    // A close that cannot be vetoed goes on to the default handling instead of hiding the panel.
    event.Skip();
}

// The template-making panel.
#include "CCreateMbDlg.h"

#include "CDialogBar.h"
#include "CPictureDoc.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "PhotoFilling.h"
#include "PxImage.h"
#include "ShellServices.h"
#include "Utf8Text.h"

#include <mutex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

namespace {

// The path tools with their tips and the tool mode each chooses; "选择路径" comes first.
struct PathTool {
    int id;
    const char* tip;
    int tool;
};

const PathTool kPathTools[] = {
    {CCreateMbDlg::IDC_PATH_SELECT, "选择路径", TOOL_PATH_SELECT},
    {CCreateMbDlg::IDC_PATH_RECT, "矩形路径", TOOL_PATH_RECT},
    {CCreateMbDlg::IDC_PATH_ROUNDRECT, "圆角矩形路径", TOOL_PATH_ROUNDRECT},
    {CCreateMbDlg::IDC_PATH_ELLIPSE, "圆形路径", TOOL_PATH_ELLIPSE},
    {CCreateMbDlg::IDC_PATH_POLYGON, "多边形路径", TOOL_PATH_POLYGON},
};

// The layer-order buttons and the document commands they run.
struct OrderButton {
    int id;
    const char* text;
    int command;
};

const OrderButton kOrderButtons[] = {
    {CCreateMbDlg::IDC_LAYER_TO_TOP, "移到顶层", 32977},
    {CCreateMbDlg::IDC_LAYER_UP, "移上一层", 32980},
    {CCreateMbDlg::IDC_LAYER_DOWN, "移下一层", 32979},
    {CCreateMbDlg::IDC_LAYER_TO_BOTTOM, "移到底层", 32978},
};

// A small picture of the tool's shape.
wxBitmap ToolBitmap(int tool)
{
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(231, 231, 231)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    switch (tool) {
    case TOOL_PATH_RECT: dc.DrawRectangle(3, 5, 14, 10); break;
    case TOOL_PATH_ROUNDRECT: dc.DrawRoundedRectangle(3, 5, 14, 10, 3); break;
    case TOOL_PATH_ELLIPSE: dc.DrawEllipse(3, 3, 14, 14); break;
    case TOOL_PATH_POLYGON: {
        const wxPoint points[] = {{10, 2}, {18, 8}, {15, 17}, {5, 17}, {2, 8}};
        dc.DrawPolygon(5, points);
        break;
    }
    default: {
        const wxPoint arrow[] = {{5, 2}, {5, 16}, {9, 12}, {13, 18}, {15, 17}, {11, 11}, {16, 11}};
        dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
        dc.DrawPolygon(7, arrow);
        break;
    }
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

CTesvanDoc* ActiveDoc()
{
    CShellServices* frame = Shell();
    return frame ? frame->GetActiveDoc() : nullptr;
}

}  // namespace

bool CCreateMbDlg::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    // The panels of the designer paint their background RGB(231,231,231).
    SetBackgroundColour(wxColour(231, 231, 231));
    // The controls' ids are the panel's own: their commands and update requests stay here
    // rather than reaching the frame's commands of the same numbers.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);

    // Picture buttons, which all fit the pane's default width; a narrower pane wraps them.
    auto* tools = new wxWrapSizer(wxHORIZONTAL);
    for (int i = 0; i < 5; i++) {
        auto* button = new wxToggleButton(this, kPathTools[i].id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxBU_EXACTFIT | wxBU_NOTEXT);
        button->SetBitmap(ToolBitmap(kPathTools[i].tool));
        button->SetToolTip(U(kPathTools[i].tip));
        // The tip is the button's name too, so that a screen reader names it.
        CDialogBar::SetAccessibleName(button, U(kPathTools[i].tip));
        m_pTools[i] = button;
        tools->Add(button, 0, wxRIGHT | wxBOTTOM, 2);
        Bind(wxEVT_TOGGLEBUTTON, &CCreateMbDlg::OnPathTool, this, kPathTools[i].id);
    }
    // "选择路径" starts checked; the document's tool stays as it is.
    m_pTools[0]->SetValue(true);

    auto* radius = new wxBoxSizer(wxHORIZONTAL);
    radius->Add(new wxStaticText(this, wxID_ANY, U("圆角半径:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pRadius = new wxTextCtrl(this, IDC_CORNER_RADIUS, "50");
    m_pRadius->SetName(U("圆角半径"));
    radius->Add(m_pRadius, 0);
    Bind(wxEVT_TEXT, &CCreateMbDlg::OnCornerRadius, this, IDC_CORNER_RADIUS);

    auto* order = new wxGridSizer(2, 4, 4);
    for (const OrderButton& b : kOrderButtons)
        order->Add(new wxButton(this, b.id, U(b.text)), 0, wxEXPAND);
    order->Add(new wxButton(this, IDC_IMPORT_PHOTO, U("导入相片")), 0, wxEXPAND);
    order->Add(new wxButton(this, IDC_DELETE_PHOTO, U("删除相片")), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, U("路径工具箱")), 0, wxALL, 6);
    top->Add(tools, 0, wxLEFT | wxRIGHT, 6);
    top->Add(radius, 0, wxALL, 6);
    top->Add(order, 0, wxALL | wxEXPAND, 6);
    top->Add(new wxButton(this, IDC_AUTO_TEMPLATE, U("自动创建模板")), 0, wxALL | wxEXPAND, 6);
    SetSizer(top);
    Bind(wxEVT_BUTTON, &CCreateMbDlg::OnButton, this);
    return true;
}

void CCreateMbDlg::CheckOnly(int id)
{
    for (wxToggleButton* button : m_pTools)
        button->SetValue(button->GetId() == id);
}

void CCreateMbDlg::OnPathTool(wxCommandEvent& event)
{
    // A radio group: the clicked one is checked, the others not, even when it was checked.
    CheckOnly(event.GetId());
    CShellServices* frame = Shell();
    if (!frame)
        return;
    for (const PathTool& t : kPathTools)
        if (t.id == event.GetId())
            frame->SetActiveToolMode(t.tool);
}

void CCreateMbDlg::OnCornerRadius(wxCommandEvent&)
{
    if (!ActiveDoc() || !m_pRadius)
        return;
    g_nTemplateCornerRadius = CornerRadiusFromText(m_pRadius->GetValue().utf8_string());
}

void CCreateMbDlg::OnButton(wxCommandEvent& event)
{
    CShellServices* frame = Shell();
    if (!frame)
        return;
    const int id = event.GetId();
    for (const OrderButton& b : kOrderButtons)
        if (b.id == id) {
            frame->RunActiveDocumentCommand(b.command);
            return;
        }
    CTesvanDoc* doc = frame->GetActiveDoc();
    switch (id) {
    case IDC_IMPORT_PHOTO: {
        CTesvanView* view = FirstViewOf(doc);
        if (view && view->GetFrame()) {
            wxCommandEvent command(wxEVT_MENU, MenuIdOf(CMD_UPDATE_PICTURE));
            view->OnUpdatePicture(command);
        }
        break;
    }
    case IDC_DELETE_PHOTO:
        if (EmptySelectedPlaceholder(doc))
            doc->UpdateViews(0);
        break;
    case IDC_AUTO_TEMPLATE:
        AddWholePicturePlaceholder(doc);
        break;
    default: break;
    }
}

bool CCreateMbDlg::EmptySelectedPlaceholder(CTesvanDoc* doc)
{
    PxImage* image = doc ? doc->m_pImage : nullptr;
    if (!image || doc->IsBusy())
        return false;
    const long selected = image->GetSelLayerID();
    if (selected < 0 || selected >= image->GetNumLayers())
        return false;
    PxImage* layer = image->GetLayer(selected);
    if (!layer || layer->GetPathPointCount() < 2 || !layer->IsValid())
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
    doc->PushUndo();
    layer->Destroy(true);
    return true;
}

bool CCreateMbDlg::AddWholePicturePlaceholder(CTesvanDoc* doc)
{
    PxImage* image = doc ? doc->m_pImage : nullptr;
    if (!image || doc->IsBusy())
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
        doc->PushUndo();
        image->LayerCreateRectPath();
    }
    // The placeholder shows at once rather than at the next repaint that happens to come.
    doc->UpdateViews(0);
    return true;
}

// Text replacement dialog.
#include "CTextModifyDlg.h"

#include <wx/weakref.h>

#include "ButtonArt.h"
#include "CaptionBar.h"
#include "CDomDocument.h"
#include "CHtmlEditor.h"
#include "CPupuDlg.h"
#include "DialogPlacement.h"
#include "FixedClientSize.h"
#include "PupuLayout.h"
#include "RecordCounter.h"
#include "WrapText.h"

#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <iterator>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

using PupuLayout::Box;
namespace Layout = PupuLayout::TextDlg;

enum {
    IDC_PREVIOUS = 1002, IDC_NEXT = 1003, IDC_OLD_TEXT = 1004, IDC_UPDATE = 1006, IDC_PLACEHOLDER = 1027,
    IDC_FONT_NAME = 1028, IDC_FONT_SIZE = 1029,
};

wxBEGIN_EVENT_TABLE(CTextModifyDlg, CDlgEx)
    EVT_BUTTON(IDC_PREVIOUS, CTextModifyDlg::OnPrevious)
    EVT_BUTTON(IDC_NEXT, CTextModifyDlg::OnNext)
    EVT_BUTTON(IDC_UPDATE, CTextModifyDlg::OnUpdateCurrent)
    EVT_COMBOBOX(IDC_FONT_NAME, CTextModifyDlg::OnFontNameChange)
    EVT_COMBOBOX(IDC_FONT_SIZE, CTextModifyDlg::OnFontSizeChange)
    EVT_TEXT(IDC_FONT_SIZE, CTextModifyDlg::OnFontSizeChange)
    EVT_TIMER(wxID_ANY, CTextModifyDlg::OnTimer)
wxEND_EVENT_TABLE()

bool g_bTextDlgRolledUp = false;

namespace {

using ButtonArt::Shape;

// The tool strip: control id, name (also the tool tip), the editing command it runs, and its
// picture: the theme's icon of that name where it has one, else our own.
struct Tool {
    int id;
    const char* tip;
    int command;
    bool latched;
    const char* icon;
    Shape shape;
};
// In the strip's order (PupuLayout::TextDlg::Tool).
const Tool kTools[] = {
    {1032, "加粗", IDM_BOLD, true, "format-text-bold", Shape::Bold},
    {1031, "斜体", IDM_ITALIC, true, "format-text-italic", Shape::Italic},
    {1030, "下划线", IDM_UNDERLINE, true, "format-text-underline", Shape::Underline},
    {1038, "左对齐", IDM_JUSTIFYLEFT, true, "format-justify-left", Shape::AlignLeft},
    {1039, "中间对齐", IDM_JUSTIFYCENTER, true, "format-justify-center", Shape::AlignCentre},
    {1040, "右对齐", IDM_JUSTIFYRIGHT, true, "format-justify-right", Shape::AlignRight},
    {1036, "复制", IDM_COPY, false, "edit-copy", Shape::Copy},
    {1033, "剪切/删除", IDM_CUT, false, "edit-cut", Shape::Cut},
    {1037, "粘贴", IDM_PASTE, false, "edit-paste", Shape::Paste},
    {1041, "修改链接", IDM_HYPERLINK, false, "insert-link", Shape::Link},
    {1044, "文字颜色", IDM_FORECOLOR, false, nullptr, Shape::TextColour},
    {1043, "文字背景颜色", IDM_BACKCOLOR, false, nullptr, Shape::BackColour},
    {1045, "撤消", IDM_UNDO, false, "edit-undo", Shape::Undo},
};
static_assert(std::size(kTools) == Layout::kToolCount);

// The face a family list is drawn in: its first family, or for a generic family the face the
// font configuration gives it.
std::string DrawnFace(const std::string& families)
{
    std::string first = families.substr(0, families.find(','));
    first.erase(0, first.find_first_not_of(" \t\"'"));
    first.erase(first.find_last_not_of(" \t\"'") + 1);
    bool generic = first.rfind("-webkit-", 0) == 0 || first == "serif" || first == "sans-serif" ||
                   first == "monospace" || first == "cursive" || first == "fantasy" || first == "system-ui";
    if (!generic)
        return first;
    std::string pattern = first.rfind("-webkit-", 0) == 0 ? (first == "-webkit-standard" ? "serif" : first.substr(8)) : first;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted)
        return first;
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
        first = reinterpret_cast<const char*>(family);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(wanted);
    return first;
}

wxPoint At(const Box& b)
{
    return wxPoint(b.x, b.y);
}

wxSize SizeOf(const Box& b)
{
    return wxSize(b.w, b.h);
}

} // namespace

CTextModifyDlg::CTextModifyDlg(CPupuDlg* parent) : CDlgEx(129, parent), m_pMain(parent)
{
    m_strTemplateTitle = wxString::FromUTF8(TEXT_TEXT_DLG_CAPTION);
    m_templateSize = wxSize(PupuLayout::kTextDlgWidth, PupuLayout::kTextDlgHeight);
    // The dialog draws its own title bar, whose double click rolls it up: a window manager's bar
    // would stand above it and keep that double click for itself.
    m_nTemplateStyle = wxBORDER_NONE;
    SetName("CTextModifyDlg");
}

std::string CTextModifyDlg::ColorToHtml(unsigned char red, unsigned char green, unsigned char blue)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", red, green, blue);
    return text;
}

void CTextModifyDlg::CreateControls()
{
    m_pCaption = new CaptionBar(this, m_strTemplateTitle, wxPoint(0, 0),
                                wxSize(PupuLayout::kTextDlgWidth, PupuLayout::kCaptionHeight));
    m_pCaption->Bind(wxEVT_LEFT_DCLICK, &CTextModifyDlg::OnNcLButtonDblClk, this);
    int latched = 0;
    for (size_t i = 0; i < std::size(kTools); i++) {
        const Tool& tool = kTools[i];
        Box box = Layout::Tool(int(i));
        const wxString name = wxString::FromUTF8(tool.tip);
        wxAnyButton* button;
        if (tool.latched) {
            auto* toggle = new wxToggleButton(this, tool.id, name, At(box), SizeOf(box), wxBU_NOTEXT);
            m_latchButtons[latched++] = toggle;
            button = toggle;
        }
        else {
            button = new wxButton(this, tool.id, name, At(box), SizeOf(box), wxBU_NOTEXT);
        }
        const int size = 24;
        ButtonArt::ShowPictureOnly(button, tool.icon ? ButtonArt::Themed(tool.icon, tool.shape, size)
                                                     : ButtonArt::Draw(tool.shape, size), name);
        button->SetToolTip(name);
        button->Bind(tool.latched ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, &CTextModifyDlg::OnToolCommand, this);
    }
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("字体:"), At(Layout::FontLabel()), SizeOf(Layout::FontLabel()));
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    faces.Sort();
    m_pFontName = new wxComboBox(this, IDC_FONT_NAME, wxEmptyString, At(Layout::FontName()), SizeOf(Layout::FontName()),
                                 faces, wxCB_DROPDOWN | wxCB_SORT);
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("大小:"), At(Layout::SizeLabel()), SizeOf(Layout::SizeLabel()));
    wxArrayString sizes;
    for (const char* s : {"", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "20",
                          "22", "24", "26", "28", "30", "32", "34", "36"})
        sizes.Add(s);
    m_pFontSize = new wxComboBox(this, IDC_FONT_SIZE, wxEmptyString, At(Layout::FontSize()), SizeOf(Layout::FontSize()),
                                 sizes, wxCB_DROPDOWN);
    // A field whose list is dropped down is not changed under the user's eyes.
    wxComboBox* combos[2] = {m_pFontName, m_pFontSize};
    for (int i = 0; i < 2; i++) {
        combos[i]->Bind(wxEVT_COMBOBOX_DROPDOWN, [this, i](wxCommandEvent& e) { m_bListDropped[i] = true; e.Skip(); });
        combos[i]->Bind(wxEVT_COMBOBOX_CLOSEUP, [this, i](wxCommandEvent& e) { m_bListDropped[i] = false; e.Skip(); });
    }
    auto* placeholder = new wxStaticText(this, IDC_PLACEHOLDER, wxEmptyString, At(Layout::Editor()), SizeOf(Layout::Editor()));
    m_pEditor = new CHtmlEditor;
    if (!m_pEditor->CreateFromPlaceholder(placeholder, this, false, true)) {
        wxMessageBox("Error creating CHtmlEditor", "Error", wxOK | wxICON_ERROR);
        m_pEditor = nullptr;
        return;
    }
    m_pEditor->m_nOwnerId = 129;
    // The editor reports to its owner, this dialog.
    Bind(wxEVT_HTMLEDITOR_NOTIFY, &CTextModifyDlg::OnEditorNotify, this);
    m_pCounter = RecordCounter::Create(this, 1026, Layout::Counter());
    m_pOldText = new wxTextCtrl(this, IDC_OLD_TEXT, wxEmptyString, At(Layout::OldText()), SizeOf(Layout::OldText()),
                                wxTE_MULTILINE | wxTE_READONLY);
    new wxButton(this, IDC_PREVIOUS, wxString::FromUTF8("上一个"), At(Layout::Previous()), SizeOf(Layout::Previous()));
    new wxButton(this, IDC_NEXT, wxString::FromUTF8("下一个"), At(Layout::Next()), SizeOf(Layout::Next()));
    new wxButton(this, IDC_UPDATE, wxString::FromUTF8("更新当前"), At(Layout::UpdateCurrent()), SizeOf(Layout::UpdateCurrent()));
    new wxButton(this, wxID_OK, wxString::FromUTF8("保存并退出"), At(Layout::SaveAndClose()), SizeOf(Layout::SaveAndClose()));
    new wxButton(this, wxID_CANCEL, wxString::FromUTF8("退出"), At(Layout::Close()), SizeOf(Layout::Close()));
    auto* help = new wxStaticText(this, wxID_ANY,
                                  wxString::FromUTF8("说明: 通过\"上一个\"或\"下一个\"来切换可以编辑的文字,然后在最上方编辑框修改文字内容与链接! "
                                                     "编辑好后,单击\"更新\"按钮保存并切换到\"下一个\"可编辑文字."),
                                  At(Layout::Help()), SizeOf(Layout::Help()));
    SetWrappedLabel(*help, help->GetLabel(), Layout::Help().w);
}

// In the main window's bottom-right corner.
bool CTextModifyDlg::OnInitDialog()
{
    FixedClientSize::Set(this, wxSize(PupuLayout::kTextDlgWidth, PupuLayout::kTextDlgHeight));
    CreateControls();
    if (!m_pEditor)
        return false;
    Bind(wxEVT_SIZE, &CTextModifyDlg::OnSize, this);
    DialogPlacement::RedrawMainWhereUncovered(*this, *m_pMain, [main = m_pMain] {
        if (main->m_pEditor)
            main->m_pEditor->RepaintPage();
    });
    m_showTimer.StartOnce(500);
    Show();
    PlaceOnMain();
    // The toolkit may map the window before its size reaches the display: placed again once
    // shown, unless a double click has rolled it up by then (a busy program may take the click
    // first), which stands.
    CallAfter([this] {
        if (!g_bTextDlgRolledUp)
            PlaceOnMain();
    });
    return true;
}

void CTextModifyDlg::PlaceOnMain()
{
    m_bPlacing = true;
    FixedClientSize::Set(this, wxSize(PupuLayout::kTextDlgWidth, PupuLayout::kTextDlgHeight));
    // Whole: the next double click rolls it up, also in a dialog opened after one that went
    // while rolled up.
    g_bTextDlgRolledUp = false;
    wxRect main = m_pMain->GetScreenRect();
    wxSize size = GetSize();
    Move(std::max(0, main.GetRight() + 1 - size.x), std::max(0, main.GetBottom() + 1 - size.y));
    m_szFull = GetClientSize();
    m_rcPlaced = GetRect();
    m_bPlacing = false;
}

// A window manager's frame, which the toolkit learns of some time after the window shows,
// grows the window around the same client area: placed again then, unless moved since.
void CTextModifyDlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!m_bPlacing && !g_bTextDlgRolledUp && DialogPlacement::FrameGrewAround(*this, m_szFull, m_rcPlaced))
        PlaceOnMain();
}

// A double click on the title bar rolls the dialog up to it, so that the page under it shows,
// and back.
void CTextModifyDlg::OnNcLButtonDblClk(wxMouseEvent&)
{
    m_pCaption->ToggleRollUp(m_szFull, g_bTextDlgRolledUp);
}

void CTextModifyDlg::ShowRecord(int index)
{
    int count = int(m_pMain->m_arrTexts.size());
    if (count == 0)
        return;
    m_nIndex = RecordCounter::Show(m_pCounter, index, count);
    m_pRecord = m_pMain->m_arrTexts[size_t(m_nIndex)];
    if (m_pRecord && m_pEditor) {
        m_pOldText->SetValue(wxString::FromUTF8(m_pRecord->m_strOldText));
        m_pEditor->SetHtml(false, m_pRecord->m_strNewText);
    }
}

void CTextModifyDlg::FollowRebuiltRecords()
{
    const auto& list = m_pMain->m_arrTexts;
    if (list.empty()) {
        Close();
        wxMessageBox(wxString::FromUTF8(TEXT_NO_TEXTS), wxString::FromUTF8(TEXT_DLG_MESSAGE_CAPTION), wxOK, m_pMain);
        return;
    }
    int index = std::min(m_nIndex, int(list.size()) - 1);
    std::shared_ptr<TEXT_STU> now = list[size_t(index)];
    if (!m_pRecord || now->m_nSpanIndex != m_pRecord->m_nSpanIndex || now->m_strOldText != m_pRecord->m_strNewText) {
        ShowRecord(index);
        return;
    }
    m_pRecord = now;
}

void CTextModifyDlg::OnPrevious(wxCommandEvent&)
{
    ShowRecord(m_nIndex - 1);
}

void CTextModifyDlg::OnNext(wxCommandEvent&)
{
    ShowRecord(m_nIndex + 1);
}

void CTextModifyDlg::OnUpdateCurrent(wxCommandEvent&)
{
    if (!m_pEditor || !m_pRecord)
        return;
    CHtmlEditor* page = m_pMain->m_pEditor;
    if (!page)
        return;
    if (page->IsRescanPending()) {
        wxMessageBox(wxString::FromUTF8(TEXT_PAGE_RELOADING), wxString::FromUTF8(TEXT_DLG_MESSAGE_CAPTION),
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    const std::string before = m_pRecord->m_strNewText;
    m_pRecord->m_strNewText = m_pEditor->GetHtml(false);
    if (page->UpdateText(m_pRecord->m_nSpanIndex, m_nIndex)) {
        m_pMain->MarkEdited();
    }
    else if (!page->HasSpan(m_pRecord->m_nSpanIndex)) {
        // Kept as it was, 保存并退出 does not try it again.
        m_pRecord->m_strNewText = before;
        ReportUnwritten({m_pRecord->m_strOldText});
    }
    ShowRecord(m_nIndex + 1);
}

void CTextModifyDlg::ReportUnwritten(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    std::string message = TEXT_SPAN_GONE;
    for (const std::string& text : texts)
        message += "\n" + text;
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(TEXT_DLG_MESSAGE_CAPTION), wxOK | wxICON_WARNING,
                 this);
}

void CTextModifyDlg::OnToolCommand(wxCommandEvent& event)
{
    if (!m_pEditor)
        return;
    for (const Tool& tool : kTools) {
        if (tool.id != event.GetId())
            continue;
        bool done;
        if (tool.command == IDM_FORECOLOR || tool.command == IDM_BACKCOLOR) {
            wxColourData data;
            data.SetColour(*wxBLACK);
            data.SetChooseFull(true);
            wxColourDialog dialog(this, &data);
            if (dialog.ShowModal() != wxID_OK)
                return;
            wxColour c = dialog.GetColourData().GetColour();
            done = m_pEditor->ExecCommand(tool.command, ColorToHtml(c.Red(), c.Green(), c.Blue()));
        }
        else if (tool.command == IDM_HYPERLINK) {
            done = m_pEditor->HasSelectedElement() && m_pEditor->ExecCommand(tool.command);
        }
        else {
            done = m_pEditor->ExecCommand(tool.command);
        }
        if (!done)
            wxMessageBox(TEXT_INVALID_FOR_FUNCTION, "Error", wxOK | wxICON_ERROR, this);
        RefreshToolStates();
        return;
    }
}

void CTextModifyDlg::OnFontNameChange(wxCommandEvent&)
{
    if (m_pEditor && !m_pEditor->ExecCommand(IDM_FONTNAME, m_pFontName->GetValue().utf8_string()))
        wxMessageBox(TEXT_INVALID_FONT, "Error", wxOK | wxICON_ERROR, this);
}

void CTextModifyDlg::OnFontSizeChange(wxCommandEvent&)
{
    m_sizeTimer.StartOnce(200);
}

void CTextModifyDlg::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == 125) {
        ShowRecord(m_nIndex);
        return;
    }
    long size = std::atol(m_pFontSize->GetValue().utf8_str());
    if (size >= 4 && size <= 99 && m_pEditor && !m_pEditor->ExecCommand(IDM_FONTSIZE_PX, std::to_string(size)))
        wxMessageBox(TEXT_INVALID_FONT, "Error", wxOK | wxICON_ERROR, this);
}

void CTextModifyDlg::OnEditorNotify(wxCommandEvent& event)
{
    if (event.GetInt() == HEN_UI_CHANGED) {
        RefreshToolStates();
    }
    else if (event.GetInt() == HEN_HTML_CLEANED && m_pEditor) {
        m_pEditor->SetStyleRule("body", "font-size", "14px");
        m_pEditor->SetStyleRule("table", "font-size", "14px");
        m_pEditor->SetStyleRule("body", "font-family", "Arial");
        m_pEditor->SetStyleRule("table", "font-family", "Arial");
        m_pEditor->SetBodyAttribute("topMargin", "2");
        m_pEditor->SetBodyAttribute("leftMargin", "3");
    }
}

// The formatting buttons follow the text at the caret; the font fields only in design view.
// Asking the page for a state runs the editor's events: the dialog may be asked again meanwhile,
// or closed and deleted, so it is looked at again only while it still stands.
void CTextModifyDlg::RefreshToolStates()
{
    if (m_bRefreshing)
        return;
    wxWeakRef<CTextModifyDlg> self(this);
    struct Done {
        wxWeakRef<CTextModifyDlg>& dlg;
        ~Done()
        {
            if (dlg)
                dlg->m_bRefreshing = false;
        }
    } done{self};
    m_bRefreshing = true;
    const int commands[6] = {IDM_BOLD, IDM_ITALIC, IDM_UNDERLINE, IDM_JUSTIFYLEFT, IDM_JUSTIFYCENTER, IDM_JUSTIFYRIGHT};
    for (int i = 0; i < 6; i++) {
        int latched = (m_pEditor->QueryCommandLatched(commands[i]) & OLECMDF_LATCHED) ? 1 : 0;
        if (!self)
            return;
        if (latched != m_nLatched[i]) {
            m_nLatched[i] = latched;
            m_latchButtons[i]->SetValue(latched != 0);
        }
    }
    if (m_pEditor->GetEditMode() != IDM_EDITMODE)
        return;
    std::string value;
    const bool haveFace = m_pEditor->QueryCommandValue(IDM_FONTNAME, value);
    if (!self)
        return;
    if (haveFace && !m_bListDropped[0]) {
        value = DrawnFace(value);
        if (!value.empty() && value != m_strShownFont[0]) {
            m_strShownFont[0] = value;
            ShowFontName(value);
        }
    }
    const bool haveSize = m_pEditor->QueryCommandValue(IDM_FONTSIZE_PX, value);
    if (!self)
        return;
    if (haveSize && value != m_strShownFont[1] && !m_bListDropped[1]) {
        m_strShownFont[1] = value;
        m_pFontSize->ChangeValue(wxString::FromUTF8(value));
    }
}

// The list item that begins with the face, searched as the list would (without regard to case);
// a face the list lacks stands as the field's text.
void CTextModifyDlg::ShowFontName(const std::string& face)
{
    wxString wanted = wxString::FromUTF8(face).Lower();
    for (unsigned i = 0; i < m_pFontName->GetCount(); i++) {
        if (m_pFontName->GetString(i).Lower().StartsWith(wanted)) {
            m_pFontName->SetSelection(int(i));
            return;
        }
    }
    m_pFontName->ChangeValue(wxString::FromUTF8(face));
}

void CTextModifyDlg::OnOK()
{
    wxWeakRef<CTextModifyDlg> self(this);
    std::vector<std::string> unwritten = m_pMain->ApplyTextChanges();
    if (!self)
        return;
    ReportUnwritten(unwritten);
    Destroy();
}

void CTextModifyDlg::OnCancel()
{
    Destroy();
}

// Closed while one of its own calls into a page waits, the dialog stays until that call's
// handler has returned.
bool CTextModifyDlg::Destroy()
{
    return CDomDocument::DestroyOutsideCalls(this) || CDlgEx::Destroy();
}

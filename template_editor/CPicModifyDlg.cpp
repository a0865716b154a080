// Picture replacement dialog.
#include "CPicModifyDlg.h"

#include "CaptionBar.h"
#include "CDomDocument.h"
#include "CHtmlEditor.h"
#include "CPicModifyView.h"
#include "CPupuApp.h"
#include "CPupuDlg.h"
#include "CShowPicOpenDlg.h"
#include "DialogPlacement.h"
#include "FailureText.h"
#include "WorkAreaFit.h"
#include "DataFolder.h"
#include "FixedClientSize.h"
#include "PupuLayout.h"
#include "RecordCounter.h"
#include "StartupRules.h"
#include "WxImageBridge.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

using PupuLayout::Box;
namespace Band = PupuLayout::PicBand;

enum {
    IDC_PREVIOUS = 1007, IDC_NEXT = 1008, IDC_IMPORT = 1011, IDC_LINK = 1012, IDC_REPLACE = 1014,
    IDC_EDIT_IN_DESIGNER = 1017, IDC_CROP = 1025,
};

wxBEGIN_EVENT_TABLE(CPicModifyDlg, CDlgEx)
    EVT_BUTTON(IDC_IMPORT, CPicModifyDlg::OnImportPicture)
    EVT_BUTTON(IDC_REPLACE, CPicModifyDlg::OnReplacePicture)
    EVT_BUTTON(IDC_PREVIOUS, CPicModifyDlg::OnPrevious)
    EVT_BUTTON(IDC_NEXT, CPicModifyDlg::OnNext)
    EVT_BUTTON(IDC_EDIT_IN_DESIGNER, CPicModifyDlg::OnEditPicture)
    EVT_TEXT(IDC_LINK, CPicModifyDlg::OnLinkChange)
    EVT_CHAR_HOOK(CPicModifyDlg::OnCharHook)
wxEND_EVENT_TABLE()

bool g_bPicDlgRolledUp = false;

namespace {

wxRect RectOf(const Box& b)
{
    return wxRect(b.x, b.y, b.w, b.h);
}

wxButton* AddButton(wxWindow* parent, int id, const char* label, const Box& box)
{
    return new wxButton(parent, id, wxString::FromUTF8(label), wxPoint(box.x, box.y), wxSize(box.w, box.h));
}

} // namespace

CPicModifyDlg::CPicModifyDlg(CPupuDlg* parent) : CDlgEx(130, parent), m_pMain(parent)
{
    m_strTemplateTitle = wxString::FromUTF8(TEXT_PICTURE_DLG_CAPTION);
    m_templateSize = wxSize(PupuLayout::kPicDlgWidth, PupuLayout::PicBandTop(false) + PupuLayout::kPicBandHeight);
    // The dialog draws its own title bar, whose double click rolls it up: a window manager's bar
    // would stand above it and keep that double click for itself.
    m_nTemplateStyle = wxBORDER_NONE;
    SetName("CPicModifyDlg");
}

CPicModifyDlg::~CPicModifyDlg()
{
    if (m_pMain)
        m_pMain->UnregisterPictureDialog(this);
}

void CPicModifyDlg::CreateControls()
{
    m_pCaption = new CaptionBar(this, m_strTemplateTitle, wxPoint(0, 0),
                                wxSize(PupuLayout::kPicDlgWidth, PupuLayout::kCaptionHeight));
    m_pCaption->Bind(wxEVT_LEFT_DCLICK, &CPicModifyDlg::OnNcLButtonDblClk, this);
    m_pView = new CPicModifyView(this);
    m_pView->CreateInDialog(this, wxRect(0, PupuLayout::kCaptionHeight, PupuLayout::kPicDlgWidth, PupuLayout::kCropViewHeight));
    m_pBand = new wxPanel(this, wxID_ANY, wxPoint(0, PupuLayout::PicBandTop(false)),
                          wxSize(PupuLayout::kPicDlgWidth, PupuLayout::kPicBandHeight));
    m_pBand->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pBand->Bind(wxEVT_PAINT, &CPicModifyDlg::OnBandPaint, this);
    m_pBand->Bind(wxEVT_MOUSEWHEEL, &CPicModifyDlg::OnWheel, this);
    new wxStaticText(m_pBand, wxID_ANY, wxString::FromUTF8("第一步:选择修改图"), wxPoint(6, 4));
    new wxStaticText(m_pBand, wxID_ANY, wxString::FromUTF8("第二步:导入图片"), wxPoint(490, 4));
    new wxStaticText(m_pBand, wxID_ANY, wxString::FromUTF8("第三步:裁切更新"), wxPoint(610, 4));
    new wxStaticText(m_pBand, wxID_ANY, "==>>", wxPoint(286, 88));
    m_pCounter = RecordCounter::Create(m_pBand, 1018, Band::Counter());
    AddButton(m_pBand, IDC_PREVIOUS, "上一张", Band::Previous());
    AddButton(m_pBand, IDC_NEXT, "下一张", Band::Next());
    AddButton(m_pBand, IDC_IMPORT, "导入图片", Band::Import());
    m_pCrop = new wxCheckBox(m_pBand, IDC_CROP, wxString::FromUTF8("裁切"), wxPoint(Band::Crop().x, Band::Crop().y));
    m_pReplace = AddButton(m_pBand, IDC_REPLACE, "更换图片", Band::Replace());
    AddButton(m_pBand, IDC_EDIT_IN_DESIGNER, "打开绘绘软件\n编辑导入的图片", Band::EditInDesigner());
    new wxStaticText(m_pBand, wxID_ANY, wxString::FromUTF8("图片链接:"), wxPoint(Band::LinkLabel().x, Band::LinkLabel().y));
    m_pLink = new wxTextCtrl(m_pBand, IDC_LINK, wxEmptyString, wxPoint(Band::Link().x, Band::Link().y),
                             wxSize(Band::Link().w, Band::Link().h));
    AddButton(m_pBand, wxID_OK, "保存并退出", Band::SaveAndClose())->SetDefault();
    AddButton(m_pBand, wxID_CANCEL, "退出", Band::Close());
    m_pHint = new wxStaticText(this, 1038, wxString::FromUTF8("操作提示: 导入图片后,滚动鼠标中键,可以缩放裁切区域; "
                                                              "按住鼠标左键拖动裁切框可以移动位置; 调整完后,双击或单击更换按钮完成."),
                               wxPoint(4, PupuLayout::kCaptionHeight + PupuLayout::kCropViewHeight + 2));
    m_pHint->SetForegroundColour(*wxBLUE);
    m_pHint->Wrap(PupuLayout::kPicDlgWidth - 8);
}

bool CPicModifyDlg::OnInitDialog()
{
    m_pMain->RegisterPictureDialog(this);
    CreateControls();
    Bind(wxEVT_SIZE, &CPicModifyDlg::OnSize, this);
    DialogPlacement::RedrawMainWhereUncovered(*this, *m_pMain, [main = m_pMain] {
        if (main->m_pEditor)
            main->m_pEditor->RepaintPage();
    });
    KeepLinks(false);
    ShowRecord(m_nIndex);
    m_pCrop->SetValue(true);
    ShowCompact();
    Show();
    // The toolkit may map the window before its size reaches the display: laid out again once
    // shown, unless a double click has rolled it up by then (a busy program may take the click
    // first), which stands.
    CallAfter([this] {
        if (!g_bPicDlgRolledUp)
            m_bFull ? ShowFull() : ShowCompact();
    });
    return true;
}

// The band alone, its bottom on the main window's bottom edge, centred across it.
void CPicModifyDlg::ShowCompact()
{
    m_bFull = false;
    m_pView->Hide();
    m_pHint->Hide();
    m_pBand->Move(0, PupuLayout::PicBandTop(false));
    PlaceOnMain(PupuLayout::PicBandTop(false) + PupuLayout::kPicBandHeight);
}

void CPicModifyDlg::ShowFull()
{
    m_bFull = true;
    m_pView->Show();
    m_pHint->Show();
    m_pBand->Move(0, PupuLayout::PicBandTop(true));
    PlaceOnMain(PupuLayout::PicBandTop(true) + PupuLayout::kPicBandHeight);
}

void CPicModifyDlg::PlaceOnMain(int clientHeight)
{
    m_bPlacing = true;
    FixedClientSize::Set(this, wxSize(PupuLayout::kPicDlgWidth, clientHeight));
    // Laid out whole: the next double click rolls it up, also in a dialog opened after one
    // that went while rolled up.
    g_bPicDlgRolledUp = false;
    wxRect main = m_pMain->GetScreenRect();
    wxSize size = GetSize();
    Move(main.x + (main.width - size.x) / 2, std::max(0, main.GetBottom() + 1 - size.y));
    WorkAreaFit::FitNow(this);
    m_szFull = GetClientSize();
    m_rcPlaced = GetRect();
    m_bPlacing = false;
}

// A window manager's frame, which the toolkit learns of some time after the window shows,
// grows the window around the same client area: placed again then, unless moved since.
void CPicModifyDlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!m_bPlacing && !g_bPicDlgRolledUp && DialogPlacement::FrameGrewAround(*this, m_szFull, m_rcPlaced))
        PlaceOnMain(m_szFull.y);
}

// A double click on the title bar rolls the dialog up to it, so that the page under it shows,
// and back.
void CPicModifyDlg::OnNcLButtonDblClk(wxMouseEvent&)
{
    m_pCaption->ToggleRollUp(m_szFull, g_bPicDlgRolledUp);
}

void CPicModifyDlg::ShowRecord(int index)
{
    int count = int(m_pMain->m_arrPictures.size());
    if (count == 0)
        return;
    m_nIndex = RecordCounter::Show(m_pCounter, index, count);
    m_pRecord = m_pMain->m_arrPictures[size_t(m_nIndex)];
    m_bShowingRecord = true;
    m_pLink->ChangeValue(wxString::FromUTF8(m_pRecord->m_strNewLink));
    m_bShowingRecord = false;
    // Only a link the picture lies in can be changed: the page gets no new one.
    const bool linked = !m_pRecord->m_strOldLink.empty();
    m_pLink->Enable(linked);
    m_pLink->SetToolTip(linked ? wxString() : wxString::FromUTF8("这张图片没有链接，无法修改图片链接"));
    if (m_pRecord->m_strOldPath.empty()) {
        m_pOldPicture.reset();
        m_pNewPicture.reset();
        m_strShownPath.clear();
        m_nTargetWidth = m_nTargetHeight = 0;
        m_pReplace->Disable();
        ReportUnreadable(m_pRecord->m_strSrc, TEXT_PICTURE_OUTSIDE);
        m_pBand->Refresh();
        return;
    }
    LoadOldPicture(m_pRecord->m_strOldPath);
    if (m_pRecord->m_strNewPath != m_pRecord->m_strOldPath)
        LoadNewPicture(m_pRecord->m_strNewPath);
    else
        m_pNewPicture.reset();
    m_pBand->Refresh();
}

void CPicModifyDlg::FollowRebuiltRecords()
{
    const auto& list = m_pMain->m_arrPictures;
    if (list.empty()) {
        Close();
        wxMessageBox(wxString::FromUTF8(TEXT_NO_PICTURES), wxString::FromUTF8(TEXT_PICTURE_MESSAGE_CAPTION), wxOK,
                     m_pMain);
        return;
    }
    // A fresh scan finds each link as the page holds it.
    KeepLinks(true);
    int index = std::min(m_nIndex, int(list.size()) - 1);
    std::shared_ptr<IMG_STU> now = list[size_t(index)];
    std::shared_ptr<IMG_STU> before = m_pRecord;
    if (!before || now->m_nImgIndex != before->m_nImgIndex || now->m_strOldPath != before->m_strNewPath) {
        m_strImportedPath.clear();
        ShowRecord(index);
        ShowCompact();
        return;
    }
    // The link typed here is written with the picture or at 保存并退出, not yet in the page.
    if (before->m_strNewLink != before->m_strOldLink && now->m_strOldLink == before->m_strOldLink)
        now->m_strNewLink = before->m_strNewLink;
    m_pRecord = now;
}

// The links the records hold now (or, right after a scan, as they were found in the page).
void CPicModifyDlg::KeepLinks(bool asScanned)
{
    m_keptLinks.clear();
    for (const auto& record : m_pMain->m_arrPictures)
        m_keptLinks.emplace_back(record, asScanned ? record->m_strOldLink : record->m_strNewLink);
}

void CPicModifyDlg::KeepWrittenLink(const IMG_STU& record)
{
    for (auto& [kept, link] : m_keptLinks)
        if (kept.lock().get() == &record)
            link = record.m_strNewLink;
}

// A link typed but never written into the page would reach it at any later 保存并退出.
void CPicModifyDlg::RestoreLinks()
{
    for (const auto& [kept, link] : m_keptLinks)
        if (std::shared_ptr<IMG_STU> record = kept.lock())
            record->m_strNewLink = link;
}

// The picture read into its box; once read, its size is what a replacement is cut to and the
// crop view starts empty.
bool CPicModifyDlg::LoadTargetPicture(std::unique_ptr<PxImage>& box, const std::string& path)
{
    auto picture = std::make_unique<PxImage>();
    bool ok = picture->Load(path.c_str(), CPupuApp::GetImageTypeFromExtension(CPupuApp::GetFileExtension(path))) &&
              picture->IsValid();
    box = std::move(picture);
    if (ok) {
        m_nTargetWidth = int(box->GetWidth());
        m_nTargetHeight = int(box->GetHeight());
        m_pView->DeletePicture();
    }
    return ok;
}

// A picture that cannot be read is said so, and nothing can replace it until one loads.
bool CPicModifyDlg::LoadOldPicture(const std::string& path)
{
    m_strShownPath = path;
    bool ok = LoadTargetPicture(m_pOldPicture, path);
    if (!ok) {
        m_nTargetWidth = m_nTargetHeight = 0;
        ReportUnreadable(path);
    }
    m_pReplace->Enable(ok);
    m_pBand->Refresh();
    return ok;
}

bool CPicModifyDlg::LoadNewPicture(const std::string& path)
{
    bool ok = LoadTargetPicture(m_pNewPicture, path);
    if (ok)
        m_pReplace->Enable(true);
    else
        ReportUnreadable(path);
    m_pBand->Refresh();
    return ok;
}

void CPicModifyDlg::ReportUnreadable(const std::string& path, const char* why)
{
    wxString text = wxString::FromUTF8(std::string(why) + "\n" + path);
    CallAfter([this, text] {
        wxMessageBox(text, wxString::FromUTF8(TEXT_PICTURE_MESSAGE_CAPTION), wxOK | wxICON_WARNING, this);
    });
}

void CPicModifyDlg::OnPrevious(wxCommandEvent&)
{
    m_strImportedPath.clear();
    ShowRecord(m_nIndex - 1);
    ShowCompact();
}

void CPicModifyDlg::OnNext(wxCommandEvent&)
{
    m_strImportedPath.clear();
    ShowRecord(m_nIndex + 1);
    ShowCompact();
}

void CPicModifyDlg::OnLinkChange(wxCommandEvent&)
{
    if (m_pRecord && !m_bShowingRecord)
        m_pRecord->m_strNewLink = m_pLink->GetValue().utf8_string();
}

void CPicModifyDlg::OnImportPicture(wxCommandEvent&)
{
    // Pictures only: the editor reads no layered designs.
    static const PlainPicturePreview preview(&CPupuApp::GetImageTypeFromExtension);
    CShowPicOpenDlg dialog(this, true, "*.*", "", wxFD_FILE_MUST_EXIST,
                           "所有支持类型 (.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;"
                           "*.JPG;*.JPEG;*.PNG;*.BMP;*.GIF;*.TIF|jpeg (.jpg)|*.jpg|gif (.gif)|*.gif|bmp (.bmp)|*.bmp||");
    dialog.SetPreviewProvider(&preview);
    dialog.m_nKind = CShowPicOpenDlg::kDefaultKind;
    if (dialog.DoModal() != wxID_OK)
        return;
    std::string path = dialog.GetPath().utf8_string();
    ShowFull();
    m_pView->LoadPicture(path, [this, path] { ReportUnreadable(path); });
    m_strImportedPath = path;
}

void CPicModifyDlg::ReplaceFromView()
{
    wxCommandEvent none;
    OnReplacePicture(none);
}

void CPicModifyDlg::OnReplacePicture(wxCommandEvent&)
{
    // 更换图片 pressed while the imported picture is still read acts once it shows.
    if (m_pView->IsLoading()) {
        m_pView->AfterLoading([this] { ReplaceFromView(); });
        return;
    }
    std::string error;
    // A double click in the view comes here too: nothing replaces a picture that was not read.
    if (m_pReplace->IsEnabled() && !m_pView->CropAndReplace(m_pCrop->GetValue(), error) && !error.empty())
        wxMessageBox(wxString::FromUTF8(std::string(TEXT_JPEG_NOT_SAVED) + "\n" + ChineseImageFailure(error)),
                     wxString::FromUTF8(TEXT_PICTURE_MESSAGE_CAPTION), wxOK | wxICON_ERROR, this);
    ShowCompact();
}

void CPicModifyDlg::TakeReplacement(const PxImage& picture)
{
    m_pNewPicture = std::make_unique<PxImage>();
    m_pNewPicture->Copy(picture);
}

void CPicModifyDlg::RefreshPreviews()
{
    m_pBand->Refresh();
}

// The designer gets the picture path as the one it saves back to and reports "saveok:".
void CPicModifyDlg::OnEditPicture(wxCommandEvent&)
{
    std::string path;
    if (m_pRecord && !m_pRecord->m_strNewPath.empty() && m_pNewPicture && m_pNewPicture->IsValid()) {
        m_nHandOff = 1;
        path = m_pRecord->m_strNewPath;
    }
    else if (!m_strImportedPath.empty()) {
        m_nHandOff = 2;
        path = m_strImportedPath;
    }
    else {
        m_nHandOff = 3;
        path = m_strShownPath;
    }
    if (path.empty())
        return;
    m_strHandedOff = path;
    m_pMain->NoteHandOff(this, path);
    std::string designer = DataFolder::ProgramBeside("Tesvan");
    const char* argv[] = {designer.c_str(), StartupRules::kReturnPathOption, path.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}

// The picture the designer saved back is shown again in its box and, when the page shows it
// (the replacement or the page's own picture), in the page.
void CPicModifyDlg::ReloadEditedPicture()
{
    CHtmlEditor* page = m_pMain->m_pEditor;
    if (m_nHandOff == 1) {
        if (m_pRecord && LoadNewPicture(m_pRecord->m_strNewPath) && page)
            page->ReloadPicture(m_pRecord->m_strNewPath);
    }
    else if (m_nHandOff == 2) {
        if (!m_strImportedPath.empty())
            m_pView->LoadPicture(m_strImportedPath, [this, path = m_strImportedPath] { ReportUnreadable(path); });
    }
    else if (!m_strShownPath.empty()) {
        if (LoadOldPicture(m_strShownPath) && page)
            page->ReloadPicture(m_strShownPath);
    }
    m_pBand->Refresh();
    m_pView->Refresh();
}

void CPicModifyDlg::DrawPreview(wxDC& dc, const PxImage* picture, const wxRect& box, bool numbered)
{
    wxRect drawn = box;
    if (picture && picture->IsValid()) {
        int w = int(picture->GetWidth()), h = int(picture->GetHeight());
        if (w > box.width || h > box.height) {
            double scale = std::min(double(box.width) / w, double(box.height) / h);
            w = std::max(1, int(w * scale));
            h = std::max(1, int(h * scale));
        }
        drawn = wxRect(box.x + (box.width - w) / 2, box.y + (box.height - h) / 2, w, h);
        wxImage image = ToWxImage(*picture);
        image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
        dc.DrawBitmap(wxBitmap(image), drawn.x, drawn.y);
        if (numbered) {
            dc.SetTextForeground(*wxWHITE);
            dc.SetTextBackground(*wxBLACK);
            dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
            dc.DrawText(wxString::Format("%d", m_nIndex + 1), drawn.x + 5, drawn.y + 3);
        }
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(0x64, 0x64, 0x64)));
    dc.DrawRectangle(drawn.Inflate(1));
}

void CPicModifyDlg::OnBandPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_pBand);
    dc.SetBackground(wxBrush(m_pBand->GetBackgroundColour()));
    dc.Clear();
    DrawPreview(dc, m_pOldPicture.get(), RectOf(Band::OldBox()), true);
    DrawPreview(dc, m_pNewPicture.get(), RectOf(Band::NewBox()), false);
}

// The wheel and the arrow keys reach the crop view wherever the focus is.
void CPicModifyDlg::OnCharHook(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN) {
        if (m_pView && m_bFull)
            m_pView->OnArrowKey(key, event.ShiftDown());
        return;
    }
    if (key == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    event.Skip();
}

void CPicModifyDlg::OnWheel(wxMouseEvent& event)
{
    if (m_pView && m_bFull)
        m_pView->OnWheelTurn(event.GetWheelRotation());
}

void CPicModifyDlg::OnOK()
{
    m_pMain->UnregisterPictureDialog(this);
    m_pMain->ApplyPictureChanges();
    Destroy();
}

void CPicModifyDlg::OnCancel()
{
    m_pMain->UnregisterPictureDialog(this);
    RestoreLinks();
    Destroy();
}

// Closed while one of its own calls into a page waits, the dialog stays until that call's
// handler has returned.
bool CPicModifyDlg::Destroy()
{
    return CDomDocument::DestroyOutsideCalls(this) || CDlgEx::Destroy();
}

// The main window: its controls, workflow buttons, template opening and saving, and timers.
#include "CPupuDlg.h"

#include "ButtonArt.h"
#include "CCopyCodeDlg.h"
#include "CDomDocument.h"
#include "CHtmlEditor.h"
#include "CPicModifyDlg.h"
#include "CPupuApp.h"
#include "CTextModifyDlg.h"
#include "ChannelEndpoint.h"
#include "GLibEndpointWatch.h"
#include "EmbedSocket.h"
#include "ModalDialogs.h"
#include "PupuLayout.h"
#include "SiteHosts.h"
#include "TemplateFile.h"
#include "TemplateText.h"
#include "WorkAreaFit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/region.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

using PupuLayout::Box;

bool g_bTemplateOpened = false;

wxBEGIN_EVENT_TABLE(CPupuDlg, wxDialog)
    EVT_BUTTON(IDC_BTN_CHOOSE, CPupuDlg::OnChooseTemplate)
    EVT_TOGGLEBUTTON(IDC_TAB_TEMPLATE, CPupuDlg::OnChooseTemplate)
    EVT_TOGGLEBUTTON(IDC_TAB_MAKE, CPupuDlg::OnMakeTab)
    EVT_BUTTON(IDC_BTN_PICTURES, CPupuDlg::OnModifyPictures)
    EVT_BUTTON(IDC_BTN_TEXTS, CPupuDlg::OnModifyTexts)
    EVT_BUTTON(IDC_BTN_UPLOAD, CPupuDlg::OnUploadPictures)
    EVT_BUTTON(IDC_BTN_GENERATE, CPupuDlg::OnGenerateCode)
    EVT_BUTTON(IDC_BTN_OPEN, CPupuDlg::OnOpenFile)
    EVT_BUTTON(IDC_BTN_SAVE, CPupuDlg::OnSaveTemplate)
    EVT_BUTTON(IDC_BTN_SOURCE, CPupuDlg::OnSourceMode)
    EVT_BUTTON(IDC_BTN_DESIGN, CPupuDlg::OnDesignMode)
    EVT_BUTTON(IDC_BTN_BROWSE, CPupuDlg::OnBrowseMode)
    EVT_TIMER(wxID_ANY, CPupuDlg::OnTimer)
    EVT_SIZE(CPupuDlg::OnSize)
    EVT_PAINT(CPupuDlg::OnPaint)
    EVT_ERASE_BACKGROUND(CPupuDlg::OnEraseBkgnd)
    EVT_CLOSE(CPupuDlg::OnClose)
wxEND_EVENT_TABLE()

namespace {

wxRect RectOf(const Box& b)
{
    return wxRect(b.x, b.y, b.w, b.h);
}

const wxColour kBackground(0xE7, 0xE7, 0xE7);
constexpr int kFirstReloadMs = 2000;

// The wait before the first template is loaded again; TESVAN_FIRST_RELOAD_MS gives another, so
// that a test on a busy machine can type into the page before that load is due.
int FirstReloadDelayMs()
{
    const char* text = std::getenv("TESVAN_FIRST_RELOAD_MS");
    int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : kFirstReloadMs;
}

} // namespace

CPupuDlg::CPupuDlg()
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8("铺铺～"), wxDefaultPosition,
               wxSize(PupuLayout::kMainWidth, PupuLayout::kMainHeight),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX, "pupu")
{
    const int ids[] = {IDT_RELOAD_FIRST, IDT_OPEN_FOUND, IDT_AFTER_UPLOAD, IDT_UPDATER};
    for (int i = 0; i < 4; i++)
        m_timers[i].SetOwner(this, ids[i]);
    SetBackgroundStyle(wxBG_STYLE_ERASE);
    ModalDialogs::Install();
}

CPupuDlg::~CPupuDlg()
{
    for (wxTimer& timer : m_timers)
        timer.Stop();
    m_uploadFind.Stop();
    m_uploadFill.Stop();
    m_arrivalWait.Stop();
    // The browser's socket no longer calls back into a dialog that is going.
    m_pSocket.reset();
    // The child windows (picture and text dialogs among them) sign off with this dialog as
    // they go: they go while it is whole, not from wx's base destructor after its members.
    DestroyChildren();
    m_alive.reset();
    m_pDownload.reset();
    if (m_archiveWork.joinable())
        m_archiveWork.join();
    *m_cancel = true;
    if (m_updateCheck.joinable())
        m_updateCheck.join();
    m_pWatch.reset();
    m_pEndpoint.reset();
}

void CPupuDlg::CreateControls()
{
    m_btnTemplateTab = new wxToggleButton(this, IDC_TAB_TEMPLATE, wxString::FromUTF8("铺铺模板"));
    m_btnTemplateTab->SetToolTip(wxString::FromUTF8("铺铺模板"));
    m_btnMakeTab = new wxToggleButton(this, IDC_TAB_MAKE, wxString::FromUTF8("铺铺制作"));
    m_btnMakeTab->SetToolTip(wxString::FromUTF8("铺铺制作"));
    m_btnOpen = new wxButton(this, IDC_BTN_OPEN, wxString::FromUTF8("打开文件"));
    m_btnSave = new wxButton(this, IDC_BTN_SAVE, wxString::FromUTF8("保存模板"));
    m_btnSave->Hide();
    ButtonArt::ShowPictureBeside(m_btnTemplateTab, ButtonArt::Draw(ButtonArt::Shape::Templates));
    ButtonArt::ShowPictureBeside(m_btnMakeTab, ButtonArt::Draw(ButtonArt::Shape::Make));
    ButtonArt::ShowPictureBeside(m_btnOpen, ButtonArt::Themed("document-open", ButtonArt::Shape::Open));
    ButtonArt::ShowPictureBeside(m_btnSave, ButtonArt::Themed("document-save", ButtonArt::Shape::Save));
    const char* views[] = {"源码", "设计", "浏览"};
    for (int i = 0; i < 3; i++) {
        m_btnViews[i] = new wxButton(this, IDC_BTN_SOURCE + i, wxString::FromUTF8(views[i]));
        m_btnViews[i]->Hide();
    }
    const char* labels[] = {"1、选择模板", "2、修改图片", "3、修改文字", "4、上传图片", "5、生成代码"};
    const int ids[] = {IDC_BTN_CHOOSE, IDC_BTN_PICTURES, IDC_BTN_TEXTS, IDC_BTN_UPLOAD, IDC_BTN_GENERATE};
    for (int i = 0; i < 5; i++)
        m_btnSteps[i] = new wxButton(this, ids[i], wxString::FromUTF8(labels[i]));
    m_btnSteps[4]->Disable();
    m_pPlaceholder = new wxStaticText(this, IDC_STATIC_EDITOR, wxEmptyString);
    m_pSocket = std::make_unique<EmbedSocket>(this);
    m_pSocket->GetWindow()->Hide();
    m_pSocket->OnPlugAdded = [this] { Refresh(); };
    m_pSocket->OnPlugRemoved = [this] { Refresh(); };
}

// The editor fills the area between the strip and the workflow buttons; the workflow buttons
// stay along the bottom and the file buttons at the right.
void CPupuDlg::PlaceControls()
{
    wxSize client = GetClientSize();
    m_btnTemplateTab->SetSize(RectOf(PupuLayout::TemplateTab()));
    m_btnMakeTab->SetSize(RectOf(PupuLayout::MakeTab()));
    m_btnOpen->SetSize(RectOf(PupuLayout::OpenButton(client.x)));
    m_btnSave->SetSize(RectOf(PupuLayout::SaveButton(client.x)));
    for (int i = 0; i < 3; i++)
        m_btnViews[i]->SetSize(RectOf(PupuLayout::ViewButton(i)));
    for (int i = 0; i < 5; i++)
        m_btnSteps[i]->SetSize(RectOf(PupuLayout::WorkflowButton(i, client.x, client.y)));
    wxRect editor = RectOf(PupuLayout::EditorArea(client.x, client.y));
    m_pPlaceholder->SetSize(editor);
    if (m_pEditor)
        m_pEditor->SetSize(editor);
    m_pSocket->GetWindow()->SetSize(RectOf(PupuLayout::BrowserArea(client.x, client.y)));
}

bool CPupuDlg::OnInitDialog()
{
    CreateControls();
    SetTitle(wxString::FromUTF8(TEXT_PUPU_CAPTION));
    m_btnTemplateTab->SetValue(true);
    PlaceControls();
    m_pEditor = new CHtmlEditor;
    if (!m_pEditor->CreateFromPlaceholder(m_pPlaceholder, this, false, true)) {
        wxMessageBox("Error creating CHtmlEditor", "Error", wxOK | wxICON_ERROR);
        return false;
    }
    m_pEditor->m_nOwnerId = 102;
    PlaceControls();
    Maximize(true);
    Show();
    CallAfter([this] {
        StartChannel();
        ShowInBrowser(SiteHosts::GetWebRoot() + (kGalleryPage + 1));
        DecideUpdate();
    });
    return true;
}

void CPupuDlg::OnSize(wxSizeEvent& event)
{
    if (m_btnTemplateTab)
        PlaceControls();
    event.Skip();
}

bool CPupuDlg::BrowserChildExists() const
{
    return m_pSocket && m_pSocket->HasPlug();
}

// The editor hides while the browser covers it and comes back once the browser has gone.
void CPupuDlg::OnPaint(wxPaintEvent& event)
{
    wxPaintDC dc(this);
    if (m_pEditor) {
        bool browser = BrowserChildExists();
        if (browser && m_pEditor->IsShown())
            m_pEditor->Hide();
        else if (!browser && !m_pEditor->IsShown())
            m_pEditor->Show();
    }
}

void CPupuDlg::OnEraseBkgnd(wxEraseEvent& event)
{
    wxClientDC fallback(this);
    wxDC* dc = event.GetDC() ? event.GetDC() : &fallback;
    wxSize client = GetClientSize();
    dc->SetPen(*wxTRANSPARENT_PEN);
    dc->SetBrush(wxBrush(kBackground));
    // The band under the strip while the browser covers the rest; otherwise all but the
    // editor, which paints itself.
    if (BrowserChildExists()) {
        dc->DrawRectangle(0, 27, client.x, PupuLayout::kBrowserTop - 27);
    }
    else {
        wxRegion region(0, 27, client.x, client.y - 27);
        if (m_pEditor && m_pEditor->IsShown())
            region.Subtract(m_pEditor->GetRect());
        for (wxRegionIterator it(region); it; ++it)
            dc->DrawRectangle(it.GetRect());
    }
    dc->GradientFillLinear(wxRect(0, 0, client.x, PupuLayout::kStripHeight), wxColour(0x3A, 0x6E, 0xA5),
                           wxColour(0x1E, 0x46, 0x78), wxSOUTH);
}

void CPupuDlg::OnClose(wxCloseEvent& event)
{
    Destroy();
}

// Closed while a call into the page waits (the editor's timers make them), the window and its
// editor stay until the handler that made the call has returned: the toolkit would otherwise
// delete them inside the call's wait, under the handler.
bool CPupuDlg::Destroy()
{
    return CDomDocument::DestroyOutsideCalls(this) || wxDialog::Destroy();
}

void CPupuDlg::ShowMakeTab()
{
    m_btnTemplateTab->SetValue(false);
    m_btnMakeTab->SetValue(true);
}

void CPupuDlg::OnChooseTemplate(wxCommandEvent&)
{
    ShowInBrowser(SiteHosts::GetWebRoot() + (kGalleryPage + 1));
}

void CPupuDlg::OnMakeTab(wxCommandEvent&)
{
    m_btnMakeTab->SetValue(true);
    m_btnTemplateTab->SetValue(false);
    CloseBrowserChild();
}

void CPupuDlg::OnModifyPictures(wxCommandEvent&)
{
    if (m_arrPictures.empty()) {
        wxMessageBox(wxString::FromUTF8(TEXT_NO_PICTURES), wxEmptyString, wxOK, this);
        return;
    }
    auto* dlg = new CPicModifyDlg(this);
    if (!dlg->CreateWnd(this))
        dlg->Destroy();
}

void CPupuDlg::OnModifyTexts(wxCommandEvent&)
{
    if (m_arrTexts.empty()) {
        wxMessageBox(wxString::FromUTF8(TEXT_NO_TEXTS), wxEmptyString, wxOK, this);
        return;
    }
    auto* dlg = new CTextModifyDlg(this);
    if (!dlg->CreateWnd(this))
        dlg->Destroy();
}

void CPupuDlg::OnUploadPictures(wxCommandEvent&)
{
    wxDateTime now = wxDateTime::Now();
    m_nUploadIndex = now.GetMinute() * 100 + now.GetSecond();
    char page[160];
    std::snprintf(page, sizeof page, kUploadPage, m_nUploadIndex);
    ShowInBrowser(SiteHosts::GetWebRoot() + (page + 1));
    m_uploadFind.Start(1000);
}

void CPupuDlg::OnGenerateCode(wxCommandEvent&)
{
    if (!m_bUploaded || !m_pEditor || m_pEditor->m_strCodeBase.empty())
        return;
    CCopyCodeDlg dlg(this);
    dlg.m_strCode = TemplateText::PageCode(m_pEditor->GetHtml(true), m_strTemplateFolder, m_pEditor->m_strCodeBase);
    dlg.ShowModal();
}

// The lists are cleared by the template that opens: a cancelled or refused open keeps the
// page on show and the records made from it.
void CPupuDlg::OnOpenFile(wxCommandEvent&)
{
    CloseBrowserChild();
    wxString filter = m_bDesignerMode ? "(.pqt;.html;.htm)|*.pqt;*.htm;*.html|pqt (.pqt)|*.pqt|htm (.htm)|*.htm|"
                                        "html (.html)|*.html"
                                      : "pqt (.pqt)|*.pqt";
    wxFileDialog dialog(this, wxString::FromUTF8("打开"), wxEmptyString, wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    WorkAreaFit::FitWhenShown(&dialog);
    if (dialog.ShowModal() == wxID_OK)
        OpenTemplate(dialog.GetPath().utf8_string());
    ShowMakeTab();
}

// A template file is read whole before anything changes: a refused file leaves the open
// template as it was.
bool CPupuDlg::OpenTemplate(const std::string& path)
{
    std::string ext = CPupuApp::GetFileExtension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    TemplateContent content;
    if (ext == "pqt") {
        std::string error;
        if (!::ReadTemplateFile(path, content, error)) {
            wxMessageBox(wxString::FromUTF8(std::string(TEXT_TEMPLATE_UNREADABLE) + "\n" + path + "\n" + error),
                         wxEmptyString, wxOK | wxICON_ERROR, this);
            return false;
        }
    }
    CloseTemplateDialogs();
    ClearTemplateLists();
    if (!g_bTemplateOpened)
        m_timers[0].StartOnce(FirstReloadDelayMs());
    m_pEditor->SetViewMode(false, false);
    g_bTemplateOpened = true;
    m_bEdited = false;
    m_strTemplatePath = path;
    m_strTemplateFolder = TemplateText::FolderOf(path);
    if (ext == "pqt") {
        m_pEditor->SetHtml(true, TemplateText::PageFromStorage(content.page, m_strTemplateFolder), m_strTemplateFolder);
        m_pEditor->StartPageScan();
    }
    else {
        m_pEditor->NavigateTo(path);
    }
    Refresh();
    ShowMakeTab();
    return true;
}

void CPupuDlg::OnSaveTemplate(wxCommandEvent&)
{
    if (!m_bDesignerMode || !m_pEditor)
        return;
    // Every page has markup: an empty text means the page could not be read, and writing it
    // would leave an empty template in place of the file chosen.
    std::string page = m_pEditor->GetHtml(true);
    if (page.empty()) {
        wxMessageBox(wxString::FromUTF8(TEXT_PAGE_UNREADABLE), wxString::FromUTF8("保存"), wxOK | wxICON_ERROR, this);
        return;
    }
    wxFileDialog dialog(this, wxString::FromUTF8("保存"), wxEmptyString, wxEmptyString, "pqt (.pqt)|*.pqt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WorkAreaFit::FitWhenShown(&dialog);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // A name typed without an extension gets ".pqt", so 打开文件's filter shows the file; the
    // chooser asked about the name as typed, so replacing a file of the full name is asked here.
    std::string path = dialog.GetPath().utf8_string();
    if (wxFileName(dialog.GetPath()).GetExt().empty()) {
        path += ".pqt";
        if (wxFileExists(wxString::FromUTF8(path)) &&
            wxMessageBox(wxString::FromUTF8(path + "\n" + TEXT_REPLACE_EXISTING), wxString::FromUTF8("保存"),
                         wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
            return;
    }
    TemplateContent content;
    for (const auto& record : m_arrPictures)
        content.pictures.push_back(*record);
    content.page = TemplateText::PageForStorage(page, m_strTemplateFolder);
    for (const auto& record : m_arrTexts)
        content.texts.push_back(*record);
    std::string error;
    if (!WriteTemplateFile(path, content, error))
        wxMessageBox(wxString::FromUTF8(error), "Error", wxOK | wxICON_ERROR, this);
}

void CPupuDlg::OnSourceMode(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->SetViewMode(true, false);
}

void CPupuDlg::OnDesignMode(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->SetViewMode(false, true);
}

// The file is shown as it lies on disk, after the user has agreed to lose the edits made since
// it was opened. A template file is read again, a page file loaded.
void CPupuDlg::OnBrowseMode(wxCommandEvent&)
{
    if (!m_pEditor || m_strTemplatePath.empty())
        return;
    bool edited = m_bEdited || m_pEditor->IsSourceView() || m_pEditor->IsPageEdited();
    if (edited && wxMessageBox(wxString::FromUTF8(TEXT_RELOAD_LOSES_EDITS), wxString::FromUTF8("浏览"),
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
        return;
    if (TemplateText::EqualsNoCase(CPupuApp::GetFileExtension(m_strTemplatePath), "pqt")) {
        OpenTemplate(m_strTemplatePath);
        return;
    }
    m_pEditor->SetViewMode(false, false);
    m_pEditor->NavigateTo(m_strTemplatePath);
}

// The picture and text dialogs work on the records and the images folder of the template they
// were opened for: a template that opens ends them, as their "退出" does.
void CPupuDlg::CloseTemplateDialogs()
{
    std::vector<wxWindow*> dialogs;
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<CPicModifyDlg*>(child) || dynamic_cast<CTextModifyDlg*>(child))
            dialogs.push_back(child);
    for (wxWindow* dialog : dialogs)
        dialog->Close();
}

void CPupuDlg::FollowRebuiltRecords()
{
    std::vector<CPicModifyDlg*> pictures = m_picDialogs;
    for (CPicModifyDlg* dlg : pictures)
        dlg->FollowRebuiltRecords();
    std::vector<CTextModifyDlg*> texts;
    for (wxWindow* child : GetChildren())
        if (auto* dlg = dynamic_cast<CTextModifyDlg*>(child); dlg && !wxPendingDelete.Member(child))
            texts.push_back(dlg);
    for (CTextModifyDlg* dlg : texts)
        dlg->FollowRebuiltRecords();
}

bool CPupuDlg::AnyDialogUp() const
{
    if (ModalDialogs::AnyOpen() || !m_picDialogs.empty())
        return true;
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<CTextModifyDlg*>(child) && !wxPendingDelete.Member(child))
            return true;
    return false;
}

void CPupuDlg::TakeArrivingTemplate(const std::string& what, std::function<void()> open)
{
    if (!AnyDialogUp() && !m_pendingArrival) {
        open();
        return;
    }
    std::fprintf(stderr, "pupu: the template waits until the dialogs on show are closed: %s\n", what.c_str());
    m_pendingArrival = std::move(open);
    if (!m_arrivalWait.IsRunning())
        m_arrivalWait.Start(250);
}

void CPupuDlg::ClearTemplateLists()
{
    m_listSuperseded.clear();
    m_arrPictures.clear();
    m_arrTexts.clear();
}

void CPupuDlg::ApplyPictureChanges()
{
    if (m_pEditor) {
        m_pEditor->ApplyPictureChanges();
        MarkEdited();
    }
}

std::vector<std::string> CPupuDlg::ApplyTextChanges()
{
    if (!m_pEditor)
        return {};
    MarkEdited();
    return m_pEditor->ApplyTextChanges();
}

void CPupuDlg::EnableGenerateCode(bool enable)
{
    m_btnSteps[4]->Enable(enable);
}

void CPupuDlg::AddSuperseded(const std::string& name)
{
    if (!IsSuperseded(name))
        m_listSuperseded.push_back(name);
}

bool CPupuDlg::IsSuperseded(const std::string& name) const
{
    return std::find(m_listSuperseded.begin(), m_listSuperseded.end(), name) != m_listSuperseded.end();
}

// The first template is loaded once more two seconds after it was opened, unless the user
// has begun to edit it by then: a replacement written, a dialog open, or the page itself
// changed in the design or source view.
bool CPupuDlg::MayReloadFirstTemplate()
{
    return m_pEditor && !m_strTemplatePath.empty() && !m_bEdited && m_picDialogs.empty() &&
           !FindWindowByName("CTextModifyDlg", this) && !m_pEditor->IsSourceView() && !m_pEditor->IsPageEdited();
}

void CPupuDlg::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId()) {
    case IDT_RELOAD_FIRST:
        m_timers[0].Stop();
        if (MayReloadFirstTemplate()) {
            std::fprintf(stderr, "pupu: the first template is loaded again\n");
            OpenTemplate(m_strTemplatePath);
        }
        else {
            std::fprintf(stderr, "pupu: the first template is not loaded again: it is being edited\n");
        }
        break;
    case IDT_OPEN_FOUND: {
        m_timers[1].Stop();
        std::string list = m_strFoundTemplates;
        TakeArrivingTemplate(list, [this, list] { OpenFoundTemplates(list); });
        break;
    }
    case IDT_ARRIVAL_WAIT:
        if (!AnyDialogUp() && !CDomDocument::InCall()) {
            m_arrivalWait.Stop();
            auto open = std::move(m_pendingArrival);
            m_pendingArrival = nullptr;
            if (open)
                open();
        }
        break;
    case IDT_FIND_UPLOAD_DIALOG:
        FindUploadDialog();
        break;
    case IDT_FILL_UPLOAD_DIALOG:
        FillUploadDialog();
        break;
    case IDT_CLOSE_STARTING_BROWSER:
        CloseStartingBrowser();
        break;
    case IDT_AFTER_UPLOAD:
        ShowMakeTab();
        if (!BrowserChildExists()) {
            m_timers[2].Stop();
            if (m_pEditor && !m_pEditor->IsShown())
                m_pEditor->Show();
            Refresh();
        }
        break;
    case IDT_UPDATER:
        m_timers[3].Stop();
        CPupuApp::StartUpdater();
        break;
    default:
        event.Skip();
    }
}

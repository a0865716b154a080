// The document's shell services over the framework's main window, document template and dialogs.
#include "CDocShellWx.h"

#include "CDockPageBar.h"
#include "CMainFrame.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"
#include "ClipboardImage.h"
#include "FatalMessage.h"
#include "PxImage.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/mdi.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

CDocShellWx::CDocShellWx(wxDocManager* manager, std::unique_ptr<CEditorHandoff> handoff)
    : m_pManager(manager), m_pHandoff(std::move(handoff))
{
}

bool CDocShellWx::GetMDIClientRect(RECT& out)
{
    auto* frame = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxMDIParentFrame);
    if (!frame || !frame->GetClientWindow())
        return false;
    wxRect r = frame->GetClientWindow()->GetScreenRect();
    out = RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
    return true;
}

SIZE CDocShellWx::GetScreenSize()
{
    wxSize size = wxGetDisplaySize();
    return SIZE{size.GetWidth(), size.GetHeight()};
}

void CDocShellWx::SetStatusText(int pane, const std::string& text)
{
    auto* frame = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxFrame);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar && pane < bar->GetFieldsCount())
        bar->SetStatusText(wxString::FromUTF8(text), pane);
}

namespace {

CMainFrame* MainFrame()
{
    return dynamic_cast<CMainFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

} // namespace

void CDocShellWx::SetStatusProgress(int percent)
{
    if (CMainFrame* frame = MainFrame(); frame && frame->m_pStatusProgress)
        frame->m_pStatusProgress->SetValue(std::clamp(percent, 0, 100));
}

int CDocShellWx::GetResourcePage()
{
    CMainFrame* frame = MainFrame();
    return frame && frame->m_pResourcePane ? frame->m_pResourcePane->GetActivePage() : -1;
}

const PxImage* CDocShellWx::GetDefaultPhotoFrame()
{
    CMainFrame* frame = MainFrame();
    return frame ? frame->m_pDefaultFrame : nullptr;
}

void CDocShellWx::ShowResourcePage(int page)
{
    if (CMainFrame* frame = MainFrame())
        frame->ShowResourcePage(page);
}

void CDocShellWx::CloseMainWindow()
{
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        top->Close();
}

CPictureDoc* CDocShellWx::OpenNewDocument()
{
    if (!m_pManager)
        return nullptr;
    wxDocument* doc = m_pManager->CreateDocument(wxString(), wxDOC_NEW);
    return dynamic_cast<CTesvanDoc*>(doc);
}

void CDocShellWx::RunSoon(std::function<void()> step)
{
    if (wxTheApp)
        wxTheApp->CallAfter(std::move(step));
    else
        step();
}

void CDocShellWx::MessageBox(const std::string& text)
{
    ShowProgramMessage(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(text));
}

bool CDocShellWx::PromptForLayeredFile(const std::string& title, const std::string& filter,
                                       const std::string& defaultExt, const std::string& folder,
                                       std::string& path)
{
    wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(title),
                        wxString::FromUTF8(folder), wxString::FromUTF8(path),
                        CTesvanApp::ToDialogFilter(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxFileName chosen(dialog.GetPath());
    if (chosen.GetExt().empty())
        chosen.SetExt(wxString::FromUTF8(defaultExt));
    path = chosen.GetFullPath().utf8_string();
    return true;
}

bool CDocShellWx::SetClipboardDib(const PxImage& image)
{
    std::vector<BYTE> dib = image.CopyToHandle();
    if (dib.empty())
        return false;
    std::unique_ptr<ClipboardImage> clipboard = CreateSystemClipboardImage();
    return clipboard && clipboard->SetDib(dib);
}

void CDocShellWx::BeginWaitCursor()
{
    wxBeginBusyCursor();
}

void CDocShellWx::EndWaitCursor()
{
    wxEndBusyCursor();
}

// The picture document joined to the framework's document/view machinery.
#include "CTesvanDoc.h"

#include "DocRef.h"
#include "PxImage.h"

#include <malloc.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/mdi.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

wxIMPLEMENT_DYNAMIC_CLASS(CTesvanDoc, wxDocument);

wxBEGIN_EVENT_TABLE(CTesvanDoc, wxDocument)
    EVT_MENU(wxID_SAVE, CTesvanDoc::OnFileSave)
    EVT_MENU(wxID_SAVEAS, CTesvanDoc::OnFileSaveLayered)
    EVT_UPDATE_UI(wxID_SAVE, CTesvanDoc::OnUpdateSave)
    EVT_UPDATE_UI(wxID_SAVEAS, CTesvanDoc::OnUpdateNeedImage)
wxEND_EVENT_TABLE()

CTesvanDoc::CTesvanDoc()
{
    BindImageCommands();
    BindLayerCommands();
    BindSmallCommands();
}

int GetViewHint(const wxObject* hint)
{
    const CViewHint* ours = dynamic_cast<const CViewHint*>(hint);
    return ours ? ours->m_nHint : 0;
}

bool CTesvanDoc::OnNewDocument()
{
    return wxDocument::OnNewDocument() && CPictureDoc::OnNewDocument();
}

bool CTesvanDoc::OnOpenDocument(const wxString& filename)
{
    Modify(false);
    OpenInBackground(filename.utf8_string(), [this](bool opened) {
        if (opened) {
            MarkSavedState();
            return;
        }
        std::function<void()> unreadable = std::move(m_onUnreadable);
        CloseDocument();
        if (unreadable)
            unreadable();
    });
    return true;
}

bool CTesvanDoc::OnSaveDocument(const wxString& filename)
{
    return CPictureDoc::OnSaveDocument(filename.utf8_string());
}

bool CTesvanDoc::Save()
{
    return DoSave(GetPathName(), true);
}

bool CTesvanDoc::SaveAs()
{
    return DoSave(std::string(), true);
}

void CTesvanDoc::SetModifiedFlag(bool modified)
{
    NoteModifiedFlag(modified);
    if (wxThread::IsMain()) {
        // A worker's mark from before this one must not overrule it later.
        m_nPendingModified = -1;
        Modify(modified);
    } else {
        m_nPendingModified = modified ? 1 : 0;
    }
}

void CTesvanDoc::Modify(bool modified)
{
    if (modified)
        m_nChangeCount++;
    wxDocument::Modify(modified);
}

CTesvanDoc::ClosingAll* CTesvanDoc::s_pClosingAll = nullptr;

CTesvanDoc::ClosingAll::ClosingAll() : m_pOuter(s_pClosingAll)
{
    s_pClosingAll = this;
}

CTesvanDoc::ClosingAll::~ClosingAll()
{
    s_pClosingAll = m_pOuter;
}

// The changed frames of this document's animation, and whether the animation's own file is
// among them: that frame's save writes the whole animation, the other frames' changes with it.
int CTesvanDoc::ModifiedFramesOfAnimation(bool* animationFile) const
{
    int frames = 0;
    if (animationFile)
        *animationFile = false;
    if (wxDocManager* manager = GetDocumentManager())
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (auto* ours = dynamic_cast<CTesvanDoc*>(doc); ours && ours->m_pAnimation == m_pAnimation &&
                                                           ours->IsModified()) {
                frames++;
                if (animationFile && !ours->m_strAnimationPath.empty() &&
                    ours->GetPathName() == ours->m_strAnimationPath)
                    *animationFile = true;
            }
    return frames;
}

int CTesvanDoc::AskAboutAnimation(int frames, bool animationFile)
{
    const wxString yes = animationFile
        ? wxString::Format(wxString::FromUTF8("是: 这 %d 帧的修改一并存入动画文件 %s"), frames,
                           wxFileName(wxString::FromUTF8(m_strAnimationPath)).GetFullName())
        : wxString::FromUTF8("是: 每帧各存为自己的文件");
    const wxString text = wxString::Format(
        wxString::FromUTF8("动画 %s 的 %d 帧已修改。\n是否保存修改至这 %d 帧？\n%s; 否: 这 %d 帧都不保存。"),
        wxString::FromUTF8(*m_pAnimation), frames, frames, yes, frames);
    return wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE,
                        GetDocumentWindow());
}

int CTesvanDoc::AskSaveModified()
{
    if (m_pAnimation && s_pClosingAll) {
        auto& answers = s_pClosingAll->m_answers;
        if (auto known = answers.find(m_pAnimation); known != answers.end())
            return known->second;
        bool animationFile = false;
        const int frames = ModifiedFramesOfAnimation(&animationFile);
        if (frames >= 2) {
            const int answer = AskAboutAnimation(frames, animationFile);
            if (answer != wxCANCEL)
                answers[m_pAnimation] = answer;
            return answer;
        }
    }
    return wxMessageBox(wxString::Format(_("Do you want to save changes to %s?"), GetUserReadableName()),
                        wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE,
                        GetDocumentWindow());
}

bool CTesvanDoc::OnSaveModified()
{
    if (!IsModified())
        return true;
    if (!s_pClosingAll || !m_pAnimation)
        return wxDocument::OnSaveModified();
    switch (AskSaveModified()) {
    case wxYES:
        return Save();
    case wxNO:
        Modify(false);
        return true;
    default:
        return false;
    }
}

// A frame saved with its animation's file leaves its siblings saved too: each is looked at
// when its turn comes.
bool CTesvanDoc::ClosingAll::AskFirst(wxDocManager* manager)
{
    std::vector<CTesvanDoc*> dropped;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        auto* ours = dynamic_cast<CTesvanDoc*>(doc);
        if (!ours || !ours->IsModified())
            continue;
        const int answer = ours->AskSaveModified();
        if (answer == wxCANCEL || (answer == wxYES && !ours->Save()))
            return false;
        if (answer == wxNO)
            dropped.push_back(ours);
    }
    for (CTesvanDoc* doc : dropped)
        doc->Modify(false);
    return true;
}

void CTesvanDoc::ApplyPendingModified()
{
    int pending = m_nPendingModified.exchange(-1);
    if (pending >= 0)
        Modify(pending != 0);
}

void CTesvanDoc::SetPathName(const std::string& path)
{
    SetFilename(wxString::FromUTF8(path), true);
    SetDocTitle(wxFileName(wxString::FromUTF8(path)).GetFullName().utf8_string());
}

std::string CTesvanDoc::GetPathName() const
{
    return GetFilename().utf8_string();
}

// The frames of the views (the tabs of the main window) show the new title at once.
void CTesvanDoc::SetDocTitle(const std::string& title)
{
    SetTitle(wxString::FromUTF8(title));
    for (wxView* view : GetViewsVector()) {
        wxWindow* frame = view->GetFrame();
        if (auto* child = dynamic_cast<wxMDIChildFrame*>(frame))
            child->SetTitle(GetUserReadableName());
        else if (frame)
            view->OnChangeFilename();
    }
}

std::string CTesvanDoc::GetDocTitle() const
{
    return GetTitle().utf8_string();
}

std::vector<CDocView*> CTesvanDoc::GetDocViews()
{
    std::vector<CDocView*> views;
    for (wxView* view : GetViewsVector())
        if (CDocView* ours = dynamic_cast<CDocView*>(view))
            views.push_back(ours);
    return views;
}

void CTesvanDoc::UpdateViews(int hint)
{
    CViewHint object(hint);
    UpdateAllViews(nullptr, &object);
}

bool CTesvanDoc::OnCloseDocument()
{
    DocWatch::NotifyClosing(this);
    // Once the document and its views are gone, the heap gives their freed pages back to the
    // system: pictures are large, and the allocator would otherwise keep them (per thread arena,
    // and above its raised mapping threshold) for the life of the program.
    if (wxTheApp)
        wxTheApp->CallAfter([] { malloc_trim(0); });
    return wxDocument::OnCloseDocument();
}

bool CTesvanDoc::Close()
{
    return !IsWritingOut() && wxDocument::Close();
}

void CTesvanDoc::CloseDocument()
{
    if (IsWritingOut())
        return;
    // Closes the frames and views and deletes the document without asking to save.
    Modify(false);
    if (wxDocManager* manager = GetDocumentManager())
        manager->CloseDocument(this, true);
}

void CTesvanDoc::OnFileSave(wxCommandEvent&)
{
    DoSave(std::string(), true);
}

void CTesvanDoc::OnFileSaveLayered(wxCommandEvent&)
{
    OnSaveAsLayered();
}

void CTesvanDoc::OnUpdateSave(wxUpdateUIEvent& event)
{
    // A save waits for a kept effect's final run and writes the picture with the effect.
    event.Enable(HasPicture() && !IsBusyBeyondEffect());
}

void CTesvanDoc::OnUpdateNeedImage(wxUpdateUIEvent& event)
{
    event.Enable(HasPicture());
}

// The main frame's side of the template panels: the filling of every open template with the
// photo panel's photos (a batch worker whose steps run on the user-interface thread), the
// import's request for it, and the cartoon face panel's command.
#include "CMainFrame.h"

#include "CCartoonMakeDlg.h"
#include "CMbLoadImageDlg.h"
#include "CSecondHandMenuDlgBar.h"
#include "CStepProDlg.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "PhotoFilling.h"
#include "PxImage.h"
#include "ShellIds.h"

#include <algorithm>
#include <memory>

#include <wx/docview.h>

namespace {

constexpr int kStepPauseMs = 555;
constexpr int kBusyPauseMs = 333;

std::vector<CTesvanDoc*> OpenDocuments(wxDocManager* manager)
{
    std::vector<CTesvanDoc*> out;
    if (!manager)
        return out;
    for (wxList::compatibility_iterator node = manager->GetDocuments().GetFirst(); node; node = node->GetNext())
        if (auto* doc = dynamic_cast<CTesvanDoc*>(static_cast<wxDocument*>(node->GetData())))
            out.push_back(doc);
    return out;
}

int EmptyPlaceholders(const CTesvanDoc* doc)
{
    int n = 0;
    if (const PxImage* image = doc->m_pImage)
        for (long i = 0; i < image->GetNumLayers(); i++)
            n += IsEmptyPlaceholder(image->GetLayer(i)) ? 1 : 0;
    return n;
}

}  // namespace

void CMainFrame::BindTemplatePanels()
{
    Bind(wxEVT_USER_MESSAGE, [this](CUserMessageEvent&) { OnAutoFillRequest(); }, WM_AUTO_FILL);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCartoonPanel(); }, ID_CARTOON_PANEL);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_CARTOON_PANEL);
    CTesvanView::s_panels.pointCartoonPanel = [](CPictureDoc* doc) {
        if (g_pCartoonMakeDlg)
            g_pCartoonMakeDlg->SetTargetDoc(doc);
    };
    CTesvanView::s_panels.setFrameBusy = [this](bool busy) { m_bBusy = busy; };
}

void CMainFrame::OnCartoonPanel()
{
    if (!g_pCartoonMakeDlg) {
        auto* panel = new CCartoonMakeDlg;
        if (!panel->Create(this)) {
            panel->Destroy();
            return;
        }
        // The active document is the panel's first target.
        panel->SetTargetDoc(GetActiveDoc());
    }
    g_pCartoonMakeDlg->Show();
    g_pCartoonMakeDlg->Raise();
}

void CMainFrame::OnAutoFillRequest()
{
    m_bBusy = true;
    StartAutoFill();
    m_bBusy = false;
}

void CMainFrame::StartAutoFill()
{
    StartBatchWorker(STEP_FILL_TEMPLATES, [this] { AutoFillTemplates(); });
}

// The worker: the photo list and the documents are read and changed only in the steps it
// hands to the user-interface thread; it waits, pauses and reports progress in between.
void CMainFrame::AutoFillTemplates()
{
    struct Share {
        CTesvanDoc* doc;
        std::vector<std::string> photos;
    };
    // Shared with the steps: a step still queued when the batch is stopped finds it alive.
    struct Plan {
        std::vector<Share> shares;
        int needed = 0;
        bool run = false;
    };
    auto plan = std::make_shared<Plan>();
    RunOnFrame([this, plan] {
        if (!m_pPhotoPanel || !m_pPhotoPanel->IsShownOnScreen())
            return;
        plan->run = true;
        plan->needed = m_pPhotoPanel->GetPhotosNeeded();
        const std::vector<std::string> photos = TakeUnusedPhotos(m_pPhotoPanel->Rows(), plan->needed);
        m_pPhotoPanel->RowsChanged();
        const std::vector<CTesvanDoc*> docs = OpenDocuments(GetDocumentManager());
        std::vector<int> empty;
        for (CTesvanDoc* doc : docs)
            empty.push_back(EmptyPlaceholders(doc));
        const std::vector<std::vector<std::string>> lists = AssignPhotos(photos, empty);
        for (size_t i = 0; i < docs.size(); i++)
            if (!lists[i].empty())
                plan->shares.push_back({docs[i], lists[i]});
    });
    if (plan->run && !m_bStopBatch) {
        PostStepProgress(0, plan->needed);
        int assigned = 0;
        for (size_t k = 0; k < plan->shares.size(); k++) {
            while (m_bBusy)
                if (!PauseBatch(kBusyPauseMs))
                    break;
            // The photos travel as a list of their own: a comma inside a file name stays part
            // of it.
            const bool sent = !m_bStopBatch && RunOnFrame([this, plan, k] {
                const Share& share = plan->shares[k];
                const std::vector<CTesvanDoc*> docs = OpenDocuments(GetDocumentManager());
                if (std::find(docs.begin(), docs.end(), share.doc) == docs.end())
                    return;
                CTesvanView* view = FirstViewOf(share.doc);
                if (!view || share.doc->IsBusy())
                    return;
                m_bBusy = true;
                int filled = 0;
                view->FillTemplatePhotos(&share.photos, &filled);
                m_bBusy = false;
            });
            if (!sent || !PauseBatch(kStepPauseMs))
                break;
            assigned += int(plan->shares[k].photos.size());
            PostStepProgress(1, assigned);
        }
    }
    if (!m_bStopBatch)
        RunOnFrame([this] {
            if (m_pPhotoPanel)
                m_pPhotoPanel->UpdatePhotoCount();
            if (m_pToolBar)
                m_pToolBar->StartTextToolBlink();
        });
}

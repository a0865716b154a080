/*
 * Keeps a strip of frame buttons, one per document view, and saves the views' flattened pictures
 * as one GIF. The buttons sit in m_frames without gaps, so the first null slot ends the strip and
 * a button's slot is also its frame number. Views reach the maker through the static hooks bound
 * at the end, which do nothing while g_pGifFrameDlg is null. The maker sets that pointer itself
 * during initialisation and clears it on closing. Saving runs from the file dialog through
 * BuildGif and CollectFrames to WriteGifAnimation.
 */
#include "CGifFrameDlg.h"

#include "CFrameThumbButton.h"
#include "CMainFrame.h"
#include "DocServices.h"
#include "CommandIds.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "GifAnimation.h"
#include "PxImage.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

CGifFrameDlg* g_pGifFrameDlg = nullptr;

namespace {
constexpr int kFrameStep = 80;
constexpr int kFrameLeft = 10;
constexpr int kFrameTop = 28;
constexpr int kMakeGifCommand = 33038;

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// The tool buttons in strip order: id, text, left edge; only those with an action are enabled.
struct ToolButton {
    int id;
    const char* text;
    int left;
    bool built;
};
constexpr ToolButton kTools[] = {
    {CGifFrameDlg::IDC_ADD_FRAME, "添加帧", 5, false},
    {CGifFrameDlg::IDC_INSERT_PICTURE, "插入图片", 65, false},
    {CGifFrameDlg::IDC_APPLY_ALL, "应用到所有帧", 130, false},
    {CGifFrameDlg::IDC_SAVE_GIF, "保存GIF", 255, true},
    {CGifFrameDlg::IDC_PREVIEW_GIF, "GIF预览", 325, false},
    {CGifFrameDlg::IDC_FRAME_ALL, "全部加相框", 440, true},
    {CGifFrameDlg::IDC_OUTPUT_ALL, "全部输出", 520, true},
};

// Gives null for a null document, for one without a view and for one whose first view is of
// another class, so callers need a single test.
CTesvanView* FirstView(wxDocument* doc)
{
    return doc ? dynamic_cast<CTesvanView*>(doc->GetFirstView()) : nullptr;
}
}  // namespace

CGifFrameDlg::CGifFrameDlg() : CScrollDialog(IDD, nullptr) {}

CGifFrameDlg::~CGifFrameDlg()
{
    // OnClose has usually cleared the pointer already. The comparison keeps a maker that is
    // deleted late from wiping out the pointer to a newer one.
    if (g_pGifFrameDlg == this)
        g_pGifFrameDlg = nullptr;
}

bool CGifFrameDlg::Create(wxWindow* pParent)
{
    return CreateStrip(pParent, Utf8("制作GIF动画"));
}

bool CGifFrameDlg::OnInitDialog()
{
    if (!CScrollDialog::OnInitDialog())
        return false;
    GetContent()->SetBackgroundColour(wxColour(236, 240, 246));
    // Has to come before the first LayoutFrames, which moves m_pClose without a null test.
    CreateToolButtons();
    GetContent()->Bind(wxEVT_GIF_FRAME_COMMAND, &CGifFrameDlg::OnFrameCommand, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    // Escape closes the strip and goes no further; other keys are skipped so that they still reach
    // the focused control.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnClose();
        else
            event.Skip();
    });
    g_pGifFrameDlg = this;
    // Documents opened before the maker get their frames here; later ones arrive through the add
    // hook. The strip is still empty, so the duplicate check is left out.
    if (wxDocManager* manager = wxDocManager::GetDocumentManager())
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (CTesvanView* view = FirstView(doc))
                AddFrame(view, false);
    // AddFrame has laid out the strip after each button, but with no document open this is the
    // call that places the tool and close buttons.
    LayoutFrames(GetFrameCount());
    return true;
}

void CGifFrameDlg::CreateToolButtons()
{
    for (const ToolButton& tool : kTools) {
        auto* button = new wxButton(GetContent(), tool.id, Utf8(tool.text));
        button->Enable(tool.built);
        m_tools.emplace_back(tool.left, button);
    }
    GetContent()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveGif(); }, IDC_SAVE_GIF);
    // These act on every open document: the first JPEG the batch writes asks for its options.
    GetContent()->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        DocApp()->m_bAskJpegOptions = true;
        if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
            frame->StartApplyFrameToAll();
    }, IDC_FRAME_ALL);
    GetContent()->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        DocApp()->m_bAskJpegOptions = true;
        if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
            frame->StartBatchSave();
    }, IDC_OUTPUT_ALL);
    m_pClose = new wxButton(GetContent(), wxID_OK, Utf8("关闭"));
    // The handler does not skip the event, so the wxID_OK click ends at this button.
    m_pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
}

// Counts up to the first empty slot. This is right only while the slots are filled from 0 without
// gaps, which AddFrame and RemoveViewFrame keep up.
int CGifFrameDlg::GetFrameCount() const
{
    int n = 0;
    while (n < kMaxFrames && m_frames[size_t(n)])
        n++;
    return n;
}

void CGifFrameDlg::AddViewFrame(CTesvanView* view)
{
    AddFrame(view, true);
}

void CGifFrameDlg::AddFrame(CTesvanView* view, bool checkDuplicate)
{
    int i = 0;
    // One pass looks for a duplicate and finds the first free slot. When the 128 slots are full, i
    // ends at kMaxFrames and the view is left out silently.
    for (; i < kMaxFrames && m_frames[size_t(i)]; i++)
        if (checkDuplicate && m_frames[size_t(i)]->m_pView == view)
            return;
    if (i == kMaxFrames || !view || !view->GetDocument())
        return;
    auto* button = new CFrameThumbButton;
    // Only the button in slot 0 is created as the start of the group.
    if (!button->Create(GetContent(), view->GetDocument()->GetUserReadableName(), i, i == 0)) {
        delete button;
        return;
    }
    button->m_pView = view;
    button->m_dDelay = GifFrameDelaySeconds(view->GetFrameDelay());
    m_frames[size_t(i)] = button;
    LayoutFrames(i + 1);
}

// Closes the gap after removing a button: with frames A B C D, removing B moves C to slot 1 and D
// to slot 2 and empties slot 3. A view without a frame changes nothing.
void CGifFrameDlg::RemoveViewFrame(CTesvanView* view)
{
    int count = GetFrameCount();
    for (int i = 0; i < count; i++) {
        if (m_frames[size_t(i)]->m_pView != view)
            continue;
        m_frames[size_t(i)]->Destroy();
        for (int k = i; k + 1 < count; k++) {
            m_frames[size_t(k)] = m_frames[size_t(k + 1)];
            // The index must follow the slot, because a click reports its index and OnFrameCommand
            // looks the view up with it. The window id is kept in step at kFirstId plus the slot.
            m_frames[size_t(k)]->m_nIndex = k;
            m_frames[size_t(k)]->SetId(CFrameThumbButton::kFirstId + k);
        }
        m_frames[size_t(count - 1)] = nullptr;
        LayoutFrames(count - 1);
        return;
    }
}

// Checks the view's frame and unchecks the others; a view that is not in the strip leaves no frame
// checked.
void CGifFrameDlg::SelectViewFrame(CTesvanView* view)
{
    for (int i = 0, n = GetFrameCount(); i < n; i++)
        m_frames[size_t(i)]->SetCheckState(m_frames[size_t(i)]->m_pView == view ? 1 : 0);
}

void CGifFrameDlg::RedrawCurrentFrame()
{
    for (int i = 0, n = GetFrameCount(); i < n; i++)
        if (m_frames[size_t(i)]->GetCheckState() == 1) {
            m_frames[size_t(i)]->Refresh();
            return;
        }
}

// Copies the delays from the views again, from the given frame onward; a negative start counts as
// 0. It stops at the first frame without a view.
void CGifFrameDlg::UpdateFrameDelays(int first)
{
    for (int i = std::max(0, first), n = GetFrameCount(); i < n && m_frames[size_t(i)]->m_pView; i++) {
        m_frames[size_t(i)]->m_dDelay = GifFrameDelaySeconds(m_frames[size_t(i)]->m_pView->GetFrameDelay());
        m_frames[size_t(i)]->Refresh();
    }
}

void CGifFrameDlg::LayoutFrames(int count)
{
    // Three frames give a width of 3 * 80 + 20 = 260; the last button then covers 170 to 248. The
    // positions below contain no scroll offset, so the scroll is reset before the buttons are
    // placed.
    m_rcContent = wxRect(0, 0, count * kFrameStep + 20, std::max(0, GetContent()->GetClientSize().y - 20));
    ResetScroll();
    UpdateScrollRanges();
    for (int i = 0; i < count; i++) {
        m_frames[size_t(i)]->SetSize(kFrameLeft + kFrameStep * i, kFrameTop, CFrameThumbButton::kWidth,
                                     CFrameThumbButton::kHeight);
        m_frames[size_t(i)]->Show();
        m_frames[size_t(i)]->Refresh();
    }
    for (auto& [left, button] : m_tools)
        button->Move(left, 2);
    m_pClose->Move(GetContent()->GetClientSize().x - 80, 2);
}

void CGifFrameDlg::OnFrameCommand(wxCommandEvent& event)
{
    const long index = event.GetExtraLong();
    // The command was posted, so the strip may have become shorter before it arrives; the index is
    // checked again here.
    if (index < 0 || index >= GetFrameCount())
        return;
    CTesvanView* view = m_frames[size_t(index)]->m_pView;
    if (!view || !view->HasWindow() || !view->GetDocument())
        return;
    if (event.GetInt() == 0) {
        view->ResetSelection();
        if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) {
            child->Activate();
            child->Maximize();
        }
    }
}

// The caller owns the returned pictures and must delete them. A view that is gone or cannot be
// flattened ends the collection, so the animation holds the frames before it and not those after.
std::vector<PxImage*> CGifFrameDlg::CollectFrames()
{
    std::vector<PxImage*> frames;
    for (int i = 0, n = GetFrameCount(); i < n; i++) {
        CTesvanView* view = m_frames[size_t(i)]->m_pView;
        if (!view || !view->HasWindow())
            break;
        // The unique_ptr frees the picture when the loop breaks; release hands it to the list once
        // it is complete.
        auto picture = std::make_unique<PxImage>();
        view->ResetSelection();
        if (!view->FlattenToImage(*picture) || !picture->IsValid())
            break;
        picture->SetFrameDelay(GifDelayHundredths(m_frames[size_t(i)]->m_dDelay));
        frames.push_back(picture.release());
    }
    return frames;
}

bool CGifFrameDlg::BuildGif(const std::string& path, std::string& error)
{
    wxBusyCursor busy;
    std::vector<PxImage*> frames = CollectFrames();
    bool ok = WriteGifAnimation(path, frames, error);
    // The frames are deleted whether or not the writing succeeded.
    for (PxImage* frame : frames)
        delete frame;
    return ok;
}

void CGifFrameDlg::OnSaveGif()
{
    wxFileDialog dialog(wxTheApp->GetTopWindow(), wxEmptyString, wxEmptyString, wxEmptyString,
                        Utf8("Gif动画 (.gif)|*.gif"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_strPath = dialog.GetPath().utf8_string();
    // Looks for a dot only after the last slash: "/a.b/film" becomes "/a.b/film.gif", while
    // "film.v2" stays as it is. Without a slash, npos + 1 wraps to 0 and the whole name is
    // searched.
    if (!m_strPath.empty() && m_strPath.find('.', m_strPath.find_last_of('/') + 1) == std::string::npos)
        m_strPath += ".gif";
    std::string error;
    if (!BuildGif(m_strPath, error))
        wxMessageBox(wxString::FromUTF8(error), Utf8("保存GIF"), wxOK | wxICON_ERROR, this);
}

void CGifFrameDlg::OnClose()
{
    // Cleared before Destroy, which may delete the window later, so the hooks and OpenGifMaker
    // treat the maker as gone at once.
    if (g_pGifFrameDlg == this)
        g_pGifFrameDlg = nullptr;
    Destroy();
}

void OpenGifMaker(wxWindow* mainFrame)
{
    if (g_pGifFrameDlg) {
        g_pGifFrameDlg->Show();
        g_pGifFrameDlg->Raise();
        return;
    }
    // The pointer is not stored here, since OnInitDialog publishes the maker in g_pGifFrameDlg.
    auto* maker = new CGifFrameDlg;
    if (!maker->Create(mainFrame)) {
        maker->Destroy();
        return;
    }
    maker->Show();
}

void BindGifMakerCommands(wxWindow* mainFrame)
{
    mainFrame->Bind(wxEVT_MENU, [mainFrame](wxCommandEvent&) { OpenGifMaker(mainFrame); },
                    CommandId(kMakeGifCommand));
    // The hooks capture nothing and test the global pointer on each call, so they stay valid while
    // makers come and go.
    CTesvanView::s_gifFrames.add = [](CTesvanView* view) {
        if (g_pGifFrameDlg)
            g_pGifFrameDlg->AddViewFrame(view);
    };
    CTesvanView::s_gifFrames.remove = [](CTesvanView* view) {
        if (g_pGifFrameDlg)
            g_pGifFrameDlg->RemoveViewFrame(view);
    };
    CTesvanView::s_gifFrames.select = [](CTesvanView* view) {
        if (g_pGifFrameDlg)
            g_pGifFrameDlg->SelectViewFrame(view);
    };
    CTesvanView::s_gifFrames.redraw = [] {
        if (g_pGifFrameDlg)
            g_pGifFrameDlg->RedrawCurrentFrame();
    };
}

#include "CGifFrameDlg.h"
#include "CShadedButton.h"

#include "FailureText.h"
#include "CFrameDlg.h"
#include "CFrameSetionDlg.h"
#include "CFrameThumbButton.h"
#include "CGifPreviewCtrl.h"
#include "DesktopViewer.h"
#include "CLoginStatsDlg.h"
#include "CommandIds.h"
#include "CTesvanDoc.h"
#include "CTextInputDlg.h"
#include "CTesvanView.h"
#include "DocRef.h"
#include "DocServices.h"
#include "FileDialogs.h"
#include "FrameInsertion.h"
#include "GifAnimation.h"
#include "PxImage.h"
#include "Utf8Text.h"
#include "WorkerThreads.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

CGifFrameDlg* g_pGifFrameDlg = nullptr;
CGifFrameDlg::BatchHooks CGifFrameDlg::s_batch;

namespace {
constexpr int kFrameStep = 80;
constexpr int kFrameLeft = 10;
constexpr int kFrameTop = 28;
constexpr int kMakeGifCommand = 33038;
constexpr int kOpenCommand = 32954;
constexpr int kAddPicturesKind = 20;
constexpr const char* kPictureFilter =
    "所有支持类型 (.tvc;.tvt;.tvk;.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.tvc;*.tvk;*.tvt;*.jpg;*.jpeg;*.png;*.bmp;*.gif;"
    "*.tif|TESVAN图像格式 (.tvc)|*.tvc|TESVAN套版 (.tvt)|*.tvt|TESVAN相框 (.tvk)|*.tvk|JPG (.jpg)|*.jpg|PNG (.png)|"
    "*.png|gif (.gif)|*.gif|tif (.tif)|*.tif|位图 (*.bmp)|*.bmp||";

// The tool buttons in strip order: id, text, left edge.
struct ToolButton {
    int id;
    const char* text;
    int left;
};
constexpr ToolButton kTools[] = {
    {CGifFrameDlg::IDC_ADD_FRAME, "添加帧", 5},
    {CGifFrameDlg::IDC_INSERT_PICTURE, "插入图片", 65},
    {CGifFrameDlg::IDC_APPLY_ALL, "应用到所有帧", 130},
    {CGifFrameDlg::IDC_SAVE_GIF, "保存GIF", 255},
    {CGifFrameDlg::IDC_PREVIEW_GIF, "GIF预览", 325},
    {CGifFrameDlg::IDC_FRAME_ALL, "全部加相框", 440},
    {CGifFrameDlg::IDC_OUTPUT_ALL, "全部输出", 520},
};

// The entries of the strip's own context menu.
enum { MENU_INSERT_PICTURE = 1, MENU_ADD_FRAME, MENU_SAVE_GIF, MENU_PREVIEW };

wxWindow* MainWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}
}  // namespace

// One build of the animation. The frames' documents are held (they neither change nor close)
// from the start until a worker has flattened each; the worker then encodes and writes them.
struct CGifFrameDlg::GifBuild {
    struct Source {
        DocRef doc;
        std::function<bool(PxImage&)> flatten;   // made ready on the user-interface thread
        unsigned long delay = 0;                 // hundredths of a second
    };
    std::string path;
    std::vector<Source> sources;                 // the strip's frames when the build began, in order
    WorkDoneToken done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::string> error = std::make_shared<std::string>();
    std::shared_ptr<std::atomic<long>> percent = std::make_shared<std::atomic<long>>(0);
};

CGifFrameDlg::CGifFrameDlg() : CScrollDialog(IDD, nullptr) {}

CGifFrameDlg::~CGifFrameDlg()
{
    if (g_pGifFrameDlg == this)
        g_pGifFrameDlg = nullptr;
}

bool CGifFrameDlg::Create(wxWindow* pParent)
{
    return CreateStrip(pParent, U("制作GIF动画"));
}

bool CGifFrameDlg::OnInitDialog()
{
    if (!CScrollDialog::OnInitDialog())
        return false;
    GetContent()->SetBackgroundColour(wxColour(236, 240, 246));
    CreateToolButtons();
    GetContent()->Bind(wxEVT_GIF_FRAME_COMMAND, &CGifFrameDlg::OnFrameCommand, this);
    GetContent()->Bind(wxEVT_RIGHT_UP, &CGifFrameDlg::OnContextMenu, this);
    // A press on the strip's own surface moves the strip, as its caption would.
    GetContent()->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        const wxPoint at = GetContent()->ClientToScreen(event.GetPosition());
        if (auto* window = GTK_WINDOW(GetHandle()))
            gtk_window_begin_move_drag(window, 1, at.x, at.y, GDK_CURRENT_TIME);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnClose();
        else
            event.Skip();
    });
    // Hidden, the strip no longer covers the picture: the active document is drawn again.
    Bind(wxEVT_SHOW, [](wxShowEvent& event) {
        event.Skip();
        wxDocManager* manager = wxDocManager::GetDocumentManager();
        if (!event.IsShown() && manager && manager->GetCurrentDocument())
            manager->GetCurrentDocument()->UpdateAllViews();
    });
    g_pGifFrameDlg = this;
    // Laid out once for all the documents: beside a day's pictures, laying the strip out
    // after each would move every frame again for each one.
    if (wxDocManager* manager = wxDocManager::GetDocumentManager())
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (CTesvanView* view = FirstViewOf(doc))
                PlaceFrame(view, false);
    LayoutFrames(GetFrameCount());
    return true;
}

void CGifFrameDlg::CreateToolButtons()
{
    wxWindow* content = GetContent();
    // Each button fits the room up to the next one, as the strip spaces them.
    for (size_t i = 0; i < std::size(kTools); i++) {
        const ToolButton& tool = kTools[i];
        const int room = i + 1 < std::size(kTools) ? kTools[i + 1].left - tool.left - 3 : 75;
        auto* button = new wxButton(content, tool.id, U(tool.text), wxDefaultPosition, wxSize(room, 24),
                                    wxBU_EXACTFIT);
        m_tools.emplace_back(tool.left, button);
    }
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddPictures(true); }, IDC_ADD_FRAME);
    // Once every picture has closed (关闭所有), the buttons that work on the frames say so.
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (HasFramesOrSay(U("插入图片")))
            AddPictures(false);
    }, IDC_INSERT_PICTURE);
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (HasFramesOrSay(U("应用到所有帧")))
            ApplyLayerToAllFrames();
    }, IDC_APPLY_ALL);
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveGif(); }, IDC_SAVE_GIF);
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreviewGif(); }, IDC_PREVIEW_GIF);
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (HasFramesOrSay(U("全部加相框")))
            OnBatch(s_batch.frameAll);
    }, IDC_FRAME_ALL);
    content->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (HasFramesOrSay(U("全部输出")))
            OnBatch(s_batch.saveAll);
    }, IDC_OUTPUT_ALL);
    // The batches belong to the main frame; without them their buttons have nothing to run.
    content->FindWindow(IDC_FRAME_ALL)->Enable(bool(s_batch.frameAll));
    content->FindWindow(IDC_OUTPUT_ALL)->Enable(bool(s_batch.saveAll));
    auto* close = new CShadedButton(content, wxID_OK, U("关闭"), wxDefaultPosition, wxSize(75, 24));
    close->SetIcon(CShadedButton::Art::Cross, CShadedButton::kIconLeft);
    m_pClose = close;
    m_pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
}

int CGifFrameDlg::GetFrameCount() const
{
    int n = 0;
    while (n < kMaxFrames && m_frames[size_t(n)])
        n++;
    return n;
}

void CGifFrameDlg::AddViewFrame(CTesvanView* view)
{
    if (PlaceFrame(view, true))
        LayoutFrames(GetFrameCount());
}

bool CGifFrameDlg::PlaceFrame(CTesvanView* view, bool checkDuplicate)
{
    int i = 0;
    for (; i < kMaxFrames && m_frames[size_t(i)]; i++)
        if (checkDuplicate && m_frames[size_t(i)]->m_pView == view)
            return false;
    if (i == kMaxFrames || !view || !view->GetDocument())
        return false;
    auto* button = new CFrameThumbButton;
    if (!button->Create(GetContent(), view->GetDocument()->GetUserReadableName(), i, i == 0)) {
        delete button;
        return false;
    }
    button->m_pView = view;
    // The framework makes a document's view before the document reads its file.
    button->m_bDelayPending = !view->GetImage();
    button->m_dDelay = button->m_bDelayPending ? 0.05 : GifFrameDelaySeconds(view->GetFrameDelay());
    m_frames[size_t(i)] = button;
    return true;
}

void CGifFrameDlg::RenumberFrame(int slot)
{
    m_frames[size_t(slot)]->m_nIndex = slot;
    m_frames[size_t(slot)]->SetId(CFrameThumbButton::kFirstId + slot);
}

void CGifFrameDlg::RemoveViewFrame(CTesvanView* view)
{
    int count = GetFrameCount();
    for (int i = 0; i < count; i++) {
        if (m_frames[size_t(i)]->m_pView != view)
            continue;
        m_frames[size_t(i)]->Destroy();
        for (int k = i; k + 1 < count; k++) {
            m_frames[size_t(k)] = m_frames[size_t(k + 1)];
            RenumberFrame(k);
        }
        m_frames[size_t(count - 1)] = nullptr;
        LayoutFrames(count - 1);
        return;
    }
}

void CGifFrameDlg::SelectViewFrame(CTesvanView* view)
{
    for (int i = 0, n = GetFrameCount(); i < n; i++)
        m_frames[size_t(i)]->SetCheckState(m_frames[size_t(i)]->m_pView == view ? 1 : 0);
}

// Every change of a picture reaches its own frame, checked or not (after "制作GIF动画" none is).
void CGifFrameDlg::RedrawViewFrame(CTesvanView* view)
{
    for (int i = 0, n = GetFrameCount(); i < n; i++)
        if (m_frames[size_t(i)]->m_pView == view)
            m_frames[size_t(i)]->Refresh();
}

void CGifFrameDlg::UpdateFrameDelays(int first)
{
    for (int i = std::max(0, first), n = GetFrameCount(); i < n && m_frames[size_t(i)]->m_pView; i++) {
        CFrameThumbButton* frame = m_frames[size_t(i)];
        // Opening another animation must not undo the delays the user typed.
        if (!frame->m_bDelaySetByUser) {
            frame->m_bDelayPending = !frame->m_pView->GetImage();
            frame->m_dDelay = GifFrameDelaySeconds(frame->m_pView->GetFrameDelay());
        }
        frame->Refresh();
    }
}

void CGifFrameDlg::LayoutFrames(int count)
{
    m_rcContent = wxRect(0, 0, count * kFrameStep + 20, std::max(0, GetContent()->GetClientSize().y - 20));
    ResetScroll();
    UpdateScrollRanges();
    for (int i = 0; i < count; i++) {
        m_frames[size_t(i)]->SetSize(kFrameLeft + kFrameStep * i, kFrameTop, CFrameThumbButton::kWidth,
                                     CFrameThumbButton::kHeight);
        m_frames[size_t(i)]->Show();
        m_frames[size_t(i)]->Repaint();
    }
    for (auto& [left, button] : m_tools)
        button->Move(left, 2);
    m_pClose->Move(GetContent()->GetClientSize().x - 80, 2);
}

void CGifFrameDlg::SwapFrames(int a, int b)
{
    const int count = GetFrameCount();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    std::swap(m_frames[size_t(a)], m_frames[size_t(b)]);
    RenumberFrame(a);
    RenumberFrame(b);
    LayoutFrames(count);
}

void CGifFrameDlg::MoveLastFrameAfter(int index)
{
    const int last = GetFrameCount() - 1;
    if (index < 0 || index + 1 >= last)
        return;
    CFrameThumbButton* moved = m_frames[size_t(last)];
    for (int k = last; k > index + 1; k--) {
        m_frames[size_t(k)] = m_frames[size_t(k - 1)];
        RenumberFrame(k);
    }
    m_frames[size_t(index + 1)] = moved;
    RenumberFrame(index + 1);
    LayoutFrames(last + 1);
}

void CGifFrameDlg::OnFrameCommand(wxCommandEvent& event)
{
    RunFrameCommand(event.GetInt(), event.GetExtraLong());
}

void CGifFrameDlg::RunFrameCommand(int command, long index)
{
    if (index < 0 || index >= GetFrameCount())
        return;
    CFrameThumbButton* frame = m_frames[size_t(index)];
    CTesvanView* view = frame->m_pView;
    if (!view || !view->HasWindow() || !view->GetDocument())
        return;
    CTesvanDoc* doc = view->GetDocument();
    switch (command) {
    case GIF_FRAME_SELECT: {
        // The activation may hide the text panel; the frame's picture then takes it over.
        const bool textPanelShown = g_pTextInputDlg && g_pTextInputDlg->IsShown();
        view->ResetSelection();
        if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) {
            child->Activate();
            child->Maximize();
        }
        // The strip stays over the main window, which the activation raises once its events
        // have run.
        CallAfter([this] { Raise(); });
        if (textPanelShown && g_pTextInputDlg) {
            if (g_pTextInputDlg->m_pView != view)
                g_pTextInputDlg->m_pLayer = nullptr;
            g_pTextInputDlg->m_pView = view;
            if (doc->m_pImage && doc->m_pImage->GetNumLayers() > 0)
                g_pTextInputDlg->OnNextTextLayer();
            g_pTextInputDlg->LoadTextLayer();
            g_pTextInputDlg->Show();
        }
        break;
    }
    case GIF_FRAME_INSERT: {
        // The open command opens its files on the main frame's batch, so they usually arrive
        // after it returns and their frames stay at the end.
        const int before = GetFrameCount();
        if (wxWindow* main = MainWindow()) {
            wxCommandEvent open(wxEVT_MENU, CommandId(kOpenCommand));
            open.SetEventObject(main);
            main->ProcessWindowEvent(open);
        }
        if (GetFrameCount() > before)
            MoveLastFrameAfter(int(index));
        break;
    }
    case GIF_FRAME_COPY:
        if (doc->DuplicateDocument())
            MoveLastFrameAfter(int(index));
        break;
    case GIF_FRAME_DELETE:
        // The view's destruction removes the frame.
        doc->CloseDocument();
        break;
    case GIF_FRAME_LATER: SwapFrames(int(index), int(index) + 1); break;
    case GIF_FRAME_EARLIER: SwapFrames(int(index), int(index) - 1); break;
    case GIF_FRAME_DELAY: {
        CFrameDlg dialog(this);
        dialog.m_dDelay = frame->m_dDelay;
        // The frame goes with its picture, which may close while the dialog is up.
        wxWeakRef<CFrameThumbButton> shown(frame);
        if (dialog.ShowModal() == wxID_OK && shown) {
            // The frame shows what the file will hold: a frame keeps whole hundredths up to 655.35 s.
            frame->m_dDelay = GifStoredDelaySeconds(dialog.m_dDelay);
            frame->m_bDelaySetByUser = true;
            frame->m_bDelayPending = false;
            frame->Refresh();
        }
        break;
    }
    default: break;
    }
}

void CGifFrameDlg::OnContextMenu(wxMouseEvent& event)
{
    wxMenu menu;
    menu.Append(MENU_INSERT_PICTURE, U("插入图片"));
    menu.Append(MENU_ADD_FRAME, U("添加帧"));
    menu.Append(MENU_SAVE_GIF, U("保存GIF"));
    menu.Append(MENU_PREVIEW, U("预览"));
    switch (GetContent()->GetPopupMenuSelectionFromUser(menu, event.GetPosition())) {
    case MENU_INSERT_PICTURE:
        if (HasFramesOrSay(U("插入图片")))
            AddPictures(false);
        break;
    case MENU_ADD_FRAME: AddPictures(true); break;
    case MENU_SAVE_GIF: OnSaveGif(); break;
    case MENU_PREVIEW: OnPreviewGif(); break;
    default: break;
    }
}

void CGifFrameDlg::AddPictures(bool addFrame)
{
    std::vector<std::string> paths;
    if (!DocShell() ||
        !DocShell()->ChooseFilesOfKind(kAddPicturesKind, kPictureFilter, paths, addFrame ? "添加帧" : "插入图片"))
        return;
    CFrameSetionDlg choice(MainWindow());
    choice.m_bAddFrame = addFrame ? TRUE : FALSE;
    if (choice.ShowModal() != wxID_OK)
        return;
    AddPictureFiles(paths, choice.m_bAddFrame, choice.m_bOnTop);
}

void CGifFrameDlg::AddPictureFiles(const std::vector<std::string>& paths, bool addFrame, bool onTop)
{
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    std::vector<FramePicture> pictures;
    for (const std::string& path : paths) {
        if (addFrame) {
            // The new view adds its own frame.
            if (manager)
                manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
            DocApp()->m_nDocNumber++;
            continue;
        }
        pictures.push_back({path, static_cast<unsigned long>(DocApp()->ImageTypeOfPath(path))});
    }
    if (pictures.empty())
        return;
    // A frame still being read, or busy with other work, is left as it is.
    std::vector<CTesvanDoc*> frames;
    for (int i = 0, n = GetFrameCount(); i < n; i++) {
        CTesvanView* view = m_frames[size_t(i)]->m_pView;
        CTesvanDoc* doc = view ? view->GetDocument() : nullptr;
        if (doc && doc->m_pImage && view->GetImage() == doc->m_pImage && !doc->IsBusy())
            frames.push_back(doc);
    }
    InsertPicturesIntoFrames(frames, pictures, onTop);
}

void CGifFrameDlg::ApplyLayerToAllFrames()
{
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    auto* active = manager ? dynamic_cast<CTesvanDoc*>(manager->GetCurrentDocument()) : nullptr;
    PxImage* image = active ? active->m_pImage : nullptr;
    if (!image)
        return;
    const long s = image->GetSelLayerID(), n = long(image->GetNumLayers());
    if (s < 0 || s >= n)
        return;
    const PxImage* selected = image->GetLayer(s);
    const PxImageInfo& info = selected->GetInfo();
    for (int i = 0, count = GetFrameCount(); i < count; i++) {
        CTesvanView* view = m_frames[size_t(i)]->m_pView;
        CTesvanDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc || doc == active || !doc->m_pImage || doc->IsBusy())
            continue;
        PxImage* other = doc->m_pImage;
        {
            std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
            const long layers = long(other->GetNumLayers());
            // One layer short: the layer is added at the same place; shorter: left alone.
            if (layers < n - 1)
                continue;
            doc->PushUndo();
            if (layers < n && !other->LayerCreate(s)) {
                doc->DropLastUndo();
                continue;
            }
            PxImage* target = other->GetLayer(s);
            if (target->IsValid())
                target->Destroy();
            target->Copy(*selected, true, true, true, true, true);
            target->SetLeftTop(info.nLeft, info.nTop, info.nShowWidth, info.nShowHeight);
        }
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        m_frames[size_t(i)]->Refresh();
    }
}

// The worker's part of a build: each frame flattened in strip order up to the first that cannot
// be drawn, its document let go once it is, then the animation encoded and written.
void CGifFrameDlg::BuildAnimation(const std::shared_ptr<GifBuild>& build)
{
    std::vector<std::unique_ptr<PxImage>> frames;
    bool stopped = false;
    size_t notDrawn = 0;   // the first frame that could not be drawn, from 1
    for (const auto& source : build->sources) {
        auto picture = std::make_unique<PxImage>();
        bool flattened = false;
        try {
            flattened = !stopped && source.flatten(*picture) && picture->IsValid();
        } catch (const std::bad_alloc&) {
            picture.reset();   // a frame too large for the memory left ends the animation there
        }
        if (flattened) {
            picture->SetFrameDelay(source.delay);
            frames.push_back(std::move(picture));
            build->percent->store(long(frames.size() * 90 / build->sources.size()));
        } else {
            if (!stopped)
                notDrawn = frames.size() + 1;
            stopped = true;
        }
        DocShell()->PostFromWorker([doc = source.doc] {
            if (CPictureDoc* held = doc.Get())
                held->EndWritingOut();
        });
    }
    std::vector<PxImage*> pictures;
    for (auto& frame : frames)
        pictures.push_back(frame.get());
    std::string reason;
    if (notDrawn > 0)
        // Written short, the animation would lose its later frames without a word.
        *build->error = "第 " + std::to_string(notDrawn) + " 帧的图片画不出来(内存不够, 或图片已关闭), 动画没有保存。";
    else if (pictures.empty())
        *build->error = "没有可以保存的帧";
    else if (!WriteGifAnimation(build->path, pictures, reason))
        *build->error = reason.empty() ? std::string("GIF") : reason;
    frames.clear();
    build->percent->store(100);
    // Ended after the documents were let go, so that the end finds them free.
    DocShell()->PostFromWorker([done = build->done] { done->store(true); });
}

namespace {

// A frame of an opened animation written back into that animation's own file, at its own place,
// as 保存GIF found it: its changes up to then are in the file. Any other picture of the strip
// (a photo, a design, a frame written elsewhere) keeps its mark until it is saved itself.
struct WrittenFrame {
    DocRef doc;
    unsigned long changes;
};

bool IsOwnAnimationFile(const CTesvanDoc& doc, const std::string& path, size_t slot)
{
    if (!doc.m_pAnimation || doc.m_nAnimationFrame != long(slot) || doc.m_strAnimationPath.empty())
        return false;
    std::error_code failed;
    if (std::filesystem::equivalent(path, doc.m_strAnimationPath, failed))
        return true;
    // The animation's file may be gone: its name, written again, is still its own.
    std::error_code a, b;
    const auto written = std::filesystem::weakly_canonical(path, a);
    const auto own = std::filesystem::weakly_canonical(doc.m_strAnimationPath, b);
    return !a && !b && written == own;
}

std::vector<WrittenFrame> DocumentsOf(const std::array<CFrameThumbButton*, CGifFrameDlg::kMaxFrames>& buttons,
                                      size_t count, const std::string& path)
{
    std::vector<WrittenFrame> written;
    for (size_t i = 0; i < count; i++)
        if (auto* doc = dynamic_cast<CTesvanDoc*>(buttons[i]->m_pView->GetDocument());
            doc && IsOwnAnimationFile(*doc, path, i))
            written.push_back({DocRef(doc), doc->GetChangeCount()});
    return written;
}

// The frames' marks go once their file holds them, unless a frame changed meanwhile; the step
// written is the one an undo or redo comes back to unmarked.
void MarkWrittenFramesSaved(const std::vector<WrittenFrame>& written)
{
    for (const WrittenFrame& frame : written) {
        auto* doc = frame.doc.As<CTesvanDoc>();
        if (doc && !doc->IsBusy() && doc->GetChangeCount() == frame.changes)
            doc->MarkSavedState();
    }
}

}  // namespace

void CGifFrameDlg::StartBuild(const std::string& path, bool preview)
{
    const wxString what = U(preview ? "GIF预览" : "保存GIF");
    auto build = std::make_shared<GifBuild>();
    build->path = path;
    // A frame whose picture is still being read has nothing to draw yet: the animation is not
    // written without it, and the person hears which frames to wait for.
    if (!SayFramesBeingRead(what))
        return;
    for (int i = 0, n = GetFrameCount(); i < n; i++) {
        CFrameThumbButton* frame = m_frames[size_t(i)];
        CTesvanView* view = frame->m_pView;
        if (!view || !view->HasWindow() || !view->GetDocument())
            break;
        frame->TakePendingDelay();
        view->ResetSelection();
        auto flatten = view->PrepareFlatten();
        if (!flatten)
            break;
        build->sources.push_back({DocRef(view->GetDocument()), std::move(flatten), GifDelayHundredths(frame->m_dDelay)});
    }
    if (build->sources.empty()) {
        SayNoFrames(what);
        return;
    }
    std::vector<WrittenFrame> written;
    if (!preview)
        written = DocumentsOf(m_frames, build->sources.size(), path);
    const WorkDoneToken done = build->done;
    const auto error = build->error;
    auto* progress = new CLoginStatsDlg(nullptr, done, [error, path, preview, what, written] {
        if (error->empty())
            MarkWrittenFramesSaved(written);
        if (!error->empty())
            wxMessageBox(wxString::FromUTF8(ChineseImageFailure(*error)), what, wxOK | wxICON_ERROR, MainWindow());
        else if (preview)
            OpenInDesktopViewer(path, [path, what](int status) { SayNoViewer(path, status, what); });
    });
    progress->SetFailureSource([error] { return !error->empty(); });
    progress->SetProgressSource([percent = build->percent] { return percent->load(); });
    const wxRect over = GetScreenRect();
    const wxSize size = progress->GetSize();
    progress->Move(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
    progress->Show();
    for (const auto& source : build->sources)
        source.doc.Get()->BeginWritingOut();
    WorkerThreads::Start([build] { BuildAnimation(build); });
}

bool CGifFrameDlg::SayFramesBeingRead(const wxString& what)
{
    wxString reading;
    int count = 0;
    for (int i = 0, n = GetFrameCount(); i < n; i++) {
        CTesvanView* view = m_frames[size_t(i)]->m_pView;
        CTesvanDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc || !doc->IsOpening())
            continue;
        if (count++ < 10)
            reading += wxString::Format(U("\n第 %d 帧: %s"), i + 1, wxFileNameFromPath(doc->GetFilename()));
    }
    if (count == 0)
        return true;
    if (count > 10)
        reading += wxString::Format(U("\n等共 %d 帧"), count);
    wxMessageBox(U("还有帧的图片正在读入, 动画没有保存。请等这些图片读完后再") + what + U(":") + reading, what,
                 wxOK | wxICON_INFORMATION, MainWindow());
    return false;
}

void CGifFrameDlg::SayNoFrames(const wxString& what)
{
    const bool preview = what == U("GIF预览");
    wxMessageBox(U(preview ? kNothingToPreview : "没有可以保存的帧, 请先添加帧。"), what, wxOK | wxICON_INFORMATION,
                 MainWindow());
}

void CGifFrameDlg::SayNoViewer(const std::string& path, int status, const wxString& what)
{
    wxString text = status < 0 ? U("无法显示GIF预览: 桌面的打开程序 xdg-open 无法启动。")
                               : wxString::Format(U("无法显示GIF预览: 桌面的打开程序 xdg-open 没有打开预览文件(退出码 %d)。"),
                                                  status);
    text += U("\n预览文件已保存在:\n") + wxString::FromUTF8(path);
    wxMessageBox(text, what, wxOK | wxICON_WARNING, MainWindow());
}

bool CGifFrameDlg::HasFramesOrSay(const wxString& what)
{
    if (GetFrameCount() > 0)
        return true;
    wxMessageBox(U(kNoFrames), what, wxOK | wxICON_INFORMATION, MainWindow());
    return false;
}

void CGifFrameDlg::OnSaveGif()
{
    // Nothing to save: said before a file name is asked for.
    if (GetFrameCount() == 0) {
        SayNoFrames(U("保存GIF"));
        return;
    }
    wxFileDialog dialog(MainWindow(), U("保存GIF"), wxEmptyString, wxEmptyString, U("Gif动画 (.gif)|*.gif"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string typed = dialog.GetPath().utf8_string();
    m_strPath = typed;
    if (!m_strPath.empty() && m_strPath.find('.', m_strPath.find_last_of('/') + 1) == std::string::npos)
        m_strPath += ".gif";
    if (!MayReplaceChosenFile(this, "保存GIF", typed, m_strPath))
        return;
    StartBuild(m_strPath, false);
}

void CGifFrameDlg::OnPreviewGif()
{
    if (GetFrameCount() == 0) {
        SayNoFrames(U("GIF预览"));
        return;
    }
    m_strPath = DocApp()->m_strAppFolder + kPreviewFile;
    StartBuild(m_strPath, true);
}

void CGifFrameDlg::OnBatch(const std::function<void()>& batch)
{
    if (!batch)
        return;
    // The first JPEG the batch writes asks for its options.
    DocApp()->m_bAskJpegOptions = true;
    batch();
}

void CGifFrameDlg::OnClose()
{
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
    CTesvanView::s_gifFrames.redraw = [](CTesvanView* view) {
        if (g_pGifFrameDlg)
            g_pGifFrameDlg->RedrawViewFrame(view);
    };
    BindGifPlayerHooks();
}

// The picture document's own rules: construction and destruction, the undo ring, zoom, tools,
// the stopwatch and status bar, duplicates, insert lists, crop and frame-border geometry.
#include "CPictureDoc.h"

#include "DocRef.h"
#include "PxImage.h"
#include "PxImageJPG.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// Set while the ring itself sets the modified flag, on the thread that does.
thread_local bool t_bRingStep = false;

// Documents alive in this process, so one that is closed can be forgotten by the image-adjust
// documents that were opened from it.
std::vector<CPictureDoc*>& LiveDocuments()
{
    // Built on first use, so it exists before the first document registers itself. It has no lock:
    // documents must be created and destroyed on one thread.
    static std::vector<CPictureDoc*> docs;
    return docs;
}

std::atomic<int> g_nSemaphoreCounter{1};
unsigned long g_nNextSerial = 1;

std::string Format(const char* fmt, auto... args)
{
    // Longer texts are cut to 511 bytes. The arguments go through C varargs, so a std::string must
    // be passed as c_str().
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The first `count` characters of a UTF-8 text.
std::string FirstChars(const std::string& s, int count)
{
    size_t i = 0;
    while (i < s.size() && count > 0) {
        i++;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte and a character is not split.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            i++;
        count--;
    }
    return s.substr(0, i);
}

// Insets larger than half a narrow picture cross over: left 20 and right -10 come back as -10 and
// 20.
RECT Normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Rounds towards minus infinity, unlike integer division: -3 and 0 give -2, not -1, so centres
// left of or above the origin do not shift.
long FloorHalf(long a, long b)
{
    return long(std::floor((double(a) + double(b)) / 2.0));
}

}  // namespace

std::string FormatSaveOk(const std::string& returnPath)
{
    std::string text = "saveok:" + returnPath;
    // The prefix takes 7 bytes, which leaves 248 for the path.
    if (text.size() > 255)
        text.resize(255);
    return text;
}

CPictureDoc::CPictureDoc()
{
    m_strJobSemaphoreName = Format("RCIT%d", g_nSemaphoreCounter.fetch_add(1));
    m_nSerial = g_nNextSerial++;
    LiveDocuments().push_back(this);
}

bool CPictureDoc::IsLive(const CPictureDoc* doc)
{
    // Only compares addresses and does not follow doc, so a pointer to a deleted document may be
    // asked about. A new document at the same address would also count as live; GetSerial tells
    // the two apart.
    const auto& docs = LiveDocuments();
    return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

CPictureDoc::~CPictureDoc()
{
    // A document deleted without the framework's close still tells its windows first.
    DocWatch::NotifyClosing(this);
    // The flag is shared, so another holder can still read it after this document is gone.
    if (m_opening)
        *m_opening = false;
    delete m_pEffectBackup;
    m_pEffectBackup = nullptr;
    if (m_pImage)
        m_pImage->SetEscape(1);
    // The picture must outlive both threads, so it is deleted only after their handles are zero.
    // This blocks the calling thread, so nothing that clears a handle may depend on it.
    while (m_hProgressThread != 0 || m_hWorkerThread != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    delete m_pImage;
    m_pImage = nullptr;
    // Ended before FreeUndo, which would otherwise move the pictures to the kept list and open a
    // new tentative change.
    KeepTentativeChange();
    FreeUndo();
    delete m_pGifImage;
    delete m_pPreviewBackup;
    auto& docs = LiveDocuments();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
    // Documents opened from this one stay alive and must not keep a pointer to it.
    for (CPictureDoc* doc : docs)
        if (doc->m_pSourceDoc == this)
            doc->m_pSourceDoc = nullptr;
}

void CPictureDoc::SetPathName(const std::string& path)
{
    m_strPathName = path;
    size_t slash = path.rfind('/');
    // The title is overwritten here, so a caller that wants another title sets it after the path.
    SetDocTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

CDocView* CPictureDoc::FirstView()
{
    // The base class has no views, so callers must expect null.
    std::vector<CDocView*> views = GetDocViews();
    return views.empty() ? nullptr : views.front();
}

bool CPictureDoc::OnNewDocument()
{
    delete m_pImage;
    m_pImage = nullptr;
    return true;
}

// ---- Undo ring ----

void CPictureDoc::MarkDesignChanged()
{
    if (m_pImage)
        m_pImage->MarkChanged(true);
}

// A change pushes its step just before it changes the design, on the same thread, so marking
// here covers it; a job marks the design again when it ends.
void CPictureDoc::PushUndo()
{
    MarkDesignChanged();
    if (!OpenUndoSlot())
        return;
    // Slots below the level hold undo steps, those from the level up hold redo steps, and the
    // current picture stays outside the ring in m_pImage. After two pushes the level is 2 and
    // slots 0 and 1 are filled.
    m_undo[m_nUndoLevel] = new PxImage(*m_pImage);
    m_nUndoLevel++;
    SetModifiedByRing();
}

// The picture itself is the step: only the changed one, made elsewhere, is new.
void CPictureDoc::PushUndoReplacing(std::unique_ptr<PxImage> changed)
{
    if (!changed)
        return;
    MarkDesignChanged();
    if (!OpenUndoSlot()) {
        // Without a picture there is no step to store; OpenUndoSlot has already set the modified
        // flag.
        m_pImage = changed.release();
        return;
    }
    // The ring takes over the old object itself, so a pointer to the former m_pImage now points at
    // an undo step.
    m_undo[m_nUndoLevel] = m_pImage;
    m_nUndoLevel++;
    m_pImage = changed.release();
    MarkDesignChanged();
    SetModifiedByRing();
}

bool CPictureDoc::OpenUndoSlot()
{
    // At level 12 the oldest step goes, the rest move down one and the level becomes 11. The saved
    // level moves with them: 5 becomes 4, and 0 becomes -1 because the saved picture was the one
    // dropped.
    if (m_nUndoLevel >= MAX_UNDO_LEVELS) {
        ReleaseSlot(m_undo[0]);
        std::move(m_undo + 1, m_undo + MAX_UNDO_LEVELS, m_undo);
        // The move copies pointers, so the last slot still names the picture now in the slot
        // before it; without this the loop below would release that picture.
        m_undo[MAX_UNDO_LEVELS - 1] = nullptr;
        m_nUndoLevel = MAX_UNDO_LEVELS - 1;
        m_nSavedUndoLevel = std::max(m_nSavedUndoLevel - 1, -1);
    }
    for (int i = m_nUndoLevel; i < MAX_UNDO_LEVELS; i++) {
        ReleaseSlot(m_undo[i]);
        m_undo[i] = nullptr;
    }
    // The redo steps go, and the saved picture with them when it was one of them.
    if (m_nSavedUndoLevel > m_nUndoLevel)
        m_nSavedUndoLevel = -1;
    if (!m_pImage) {
        // No ring step covers this change, so the flag is set directly and NoteModifiedFlag may
        // forget the saved step.
        SetModifiedFlag(true);
        return false;
    }
    return true;
}

void CPictureDoc::DropLastUndo()
{
    if (m_nUndoLevel <= 0)
        return;
    // Only the stored copy goes: the current picture is left alone, and redo steps that the push
    // released do not come back. The modified flag clears again if the push was made at the saved
    // step.
    m_nUndoLevel--;
    ReleaseSlot(m_undo[m_nUndoLevel]);
    m_undo[m_nUndoLevel] = nullptr;
    SetModifiedByRing();
}

void CPictureDoc::FreeUndo()
{
    for (PxImage*& slot : m_undo) {
        ReleaseSlot(slot);
        slot = nullptr;
    }
    // Compared before the level is reset: if the current picture is the saved one, it stays so at
    // level 0, otherwise no step holds the saved picture.
    m_nSavedUndoLevel = m_nSavedUndoLevel == m_nUndoLevel ? 0 : -1;
    m_nUndoLevel = 0;
    // After a save the empty ring is what a cancel comes back to.
    if (m_tentative.active) {
        // The old snapshot points at pictures that were just released to the kept list, so they
        // are deleted and a new snapshot of the empty ring is taken.
        KeepTentativeChange();
        BeginTentativeChange();
        m_tentative.modified = false;
    }
}

bool CPictureDoc::CanUndo() const
{
    // An open effect allows undo even at level 0, because Undo then cancels the effect instead of
    // stepping back.
    return m_pImage && (m_bEffectOpen || (!IsBusyBeyondEffect() && m_nUndoLevel > 0));
}

bool CPictureDoc::CanRedo() const
{
    // At level 12 there is no slot to look at, so the range is tested before the array is read.
    return m_pImage && !IsBusyBeyondEffect() && m_nUndoLevel >= 0 && m_nUndoLevel < MAX_UNDO_LEVELS &&
           m_undo[m_nUndoLevel] != nullptr;
}

void CPictureDoc::Undo()
{
    if ((m_bShowsEffectPreview || m_bEffectOpen) && s_cancelEffectPreview) {
        s_cancelEffectPreview(this);
        return;
    }
    if (!CanUndo())
        return;
    // Undone is the picture with the kept effect in it, once its final run has ended.
    CommitPendingEffect();
    // Asked again, since committing the effect can change the picture, the ring and the busy
    // state.
    if (!CanUndo() || IsBusy())
        return;
    // The current picture and the slot below the level change places: from level 3, slot 2 becomes
    // the picture and the old picture waits there for Redo. The slot must be overwritten right
    // after TakeSlot, which may return the very pointer still stored in it.
    m_nUndoLevel--;
    PxImage* previous = TakeSlot(m_nUndoLevel);
    m_undo[m_nUndoLevel] = m_pImage;
    m_pImage = previous;
    MarkDesignChanged();
    SetModifiedByRing();
    UpdateViews(HINT_IMAGE_REPLACED);
    UpdateStatusBar();
}

void CPictureDoc::Redo()
{
    // Unlike Undo, an open effect makes this do nothing.
    if (!CanRedo() || m_bShowsEffectPreview || m_bEffectOpen)
        return;
    CommitPendingEffect();
    if (!CanRedo() || IsBusy())
        return;
    // Mirrors Undo: the slot at the level is swapped with the picture before the level rises, so
    // the next Undo finds the old picture there.
    PxImage* next = TakeSlot(m_nUndoLevel);
    m_undo[m_nUndoLevel] = m_pImage;
    m_pImage = next;
    m_nUndoLevel++;
    MarkDesignChanged();
    SetModifiedByRing();
    UpdateViews(HINT_IMAGE_REPLACED);
    UpdateStatusBar();
}

// ---- Tentative changes ----

void CPictureDoc::BeginTentativeChange()
{
    // Tentative changes do not nest: one already open is kept for good.
    KeepTentativeChange();
    m_tentative.active = true;
    m_tentative.modified = IsModified();
    m_tentative.level = m_nUndoLevel;
    m_tentative.savedLevel = m_nSavedUndoLevel;
    // Copies pointers, not pictures. From here the ring and the snapshot share them, so slots must
    // be emptied through ReleaseSlot or TakeSlot, not by a plain delete.
    std::copy(m_undo, m_undo + MAX_UNDO_LEVELS, m_tentative.slots);
}

void CPictureDoc::KeepTentativeChange()
{
    // These pictures have left the ring and only a cancel needed them; the snapshot's other
    // pictures still belong to the ring.
    for (PxImage* picture : m_tentative.kept)
        delete picture;
    m_tentative = TentativeChange{};
}

void CPictureDoc::CancelTentativeChange()
{
    if (!m_tentative.active)
        return;
    // Deletes the steps added since the change began; pictures in the snapshot are spared because
    // they go back into their slots. The document's own picture is not restored here.
    for (PxImage* slot : m_undo)
        if (!IsTentativeSlot(slot))
            delete slot;
    std::copy(m_tentative.slots, m_tentative.slots + MAX_UNDO_LEVELS, m_undo);
    m_nUndoLevel = m_tentative.level;
    m_nSavedUndoLevel = m_tentative.savedLevel;
    const bool modified = m_tentative.modified;
    // The kept list is dropped without deleting, as its pictures are in the ring again.
    m_tentative = TentativeChange{};
    t_bRingStep = true;
    SetModifiedFlag(modified);
    t_bRingStep = false;
}

// ---- The saved step ----

void CPictureDoc::MarkSavedState()
{
    // Saved at level 2, an undo to level 1 sets the modified flag and a redo to 2 clears it.
    m_nSavedUndoLevel = m_nUndoLevel;
    SetModifiedByRing();
}

void CPictureDoc::SetModifiedByRing()
{
    t_bRingStep = true;
    SetModifiedFlag(m_nUndoLevel != m_nSavedUndoLevel);
    t_bRingStep = false;
}

void CPictureDoc::NoteModifiedFlag(bool modified)
{
    // A change from outside the ring made at the saved step alters that very picture, so returning
    // to this level must no longer clear the flag.
    if (modified && !t_bRingStep && m_nUndoLevel == m_nSavedUndoLevel)
        m_nSavedUndoLevel = -1;
}

bool CPictureDoc::IsTentativeSlot(const PxImage* picture) const
{
    return picture && m_tentative.active &&
           std::find(m_tentative.slots, m_tentative.slots + MAX_UNDO_LEVELS, picture) !=
               m_tentative.slots + MAX_UNDO_LEVELS;
}

// A picture the ring lets go: deleted, unless a cancel must put it back.
void CPictureDoc::ReleaseSlot(PxImage* picture)
{
    if (IsTentativeSlot(picture))
        m_tentative.kept.push_back(picture);
    else
        delete picture;
}

// The picture of slot i to become the document's own, which edits change in place: a cancel
// needs the slot as it was, so it gets a copy then.
PxImage* CPictureDoc::TakeSlot(int i)
{
    PxImage* picture = m_undo[i];
    if (!IsTentativeSlot(picture))
        return picture;
    // The original goes to the kept list because the caller overwrites its slot, while the
    // document edits the copy.
    m_tentative.kept.push_back(picture);
    return new PxImage(*picture);
}

// ---- Zoom and tools ----

void CPictureDoc::SetZoom(float zoom)
{
    // Selections are reset before the scale changes. Nothing is redrawn here; callers update the
    // views themselves.
    for (CDocView* view : GetDocViews())
        if (view->HasWindow())
            view->ResetSelection();
    if (zoom <= 0)
        zoom = 1.0f;
    m_fZoom = zoom;
    if (m_pImage)
        m_pImage->SetShowZoom(zoom);
}

void CPictureDoc::FitZoomToWindow()
{
    if (!m_pImage)
        return;
    RECT r{};
    if (!DocShell()->GetViewArea(r) || r.right - r.left <= 0 || r.bottom - r.top <= 0) {
        // Without a usable view area, the screen less room for the surrounding window stands in.
        SIZE screen = DocShell()->GetScreenSize();
        r = RECT{0, 0, screen.cx - 300, screen.cy - 100};
    }
    long availW = r.right - r.left - 3;
    long availH = r.bottom - r.top - 3;
    long w = long(m_pImage->GetWidth());
    long h = long(m_pImage->GetHeight());
    // Only shrinks: a picture that fits stays at 1. With an area of 803 x 603, 1600 x 600 gives
    // min(600/600, 800/1600) = 0.5, and the slider gets 50, 150, 50.
    float zoom = 1.0f;
    if ((w > availW || h > availH) && w > 0 && h > 0)
        zoom = std::min(float(availH) / float(h), float(availW) / float(w));
    SetZoom(zoom);
    int z = int(m_fZoom * 100);
    DocShell()->SetZoomSlider(z, 200 - z, z);
}

bool CPictureDoc::CanZoomIn() const
{
    return m_fZoom < 16;
}

bool CPictureDoc::CanZoomOut() const
{
    return m_fZoom > 0.125f;
}

void CPictureDoc::OnZoomIn()
{
    // The limit is tested before the step, so the last step can pass it: 15 becomes 16.5.
    if (!(m_fZoom < 16))
        return;
    SetZoom(float(m_fZoom * 1.1));
    DocShell()->SetStatusText(2, Format("%4.0f %%", m_fZoom * 100.0));
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnZoomOut()
{
    if (!(m_fZoom > 0.0625f))
        return;
    // The factor is 1 / 1.1, so one step out takes back one step in.
    SetZoom(float(m_fZoom * 0.9090909090909091));
    DocShell()->SetStatusText(2, Format("%4.1f %%", m_fZoom * 100.0));
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnViewActualSize()
{
    if (m_fZoom == 1.0f)
        return;
    SetZoom(1.0f);
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnToolPan()
{
    // Choosing the tool while it is already active fits the picture to the window.
    if (m_nToolMode == TOOL_PAN) {
        FitZoomToWindow();
        UpdateViews(HINT_IMAGE_REPLACED);
    }
    m_nToolMode = TOOL_PAN;
}

void CPictureDoc::OnToolSelect()
{
    m_nToolMode = TOOL_SELECT;
}

void CPictureDoc::OnToolZoom()
{
    // Choosing the tool again returns to actual size.
    if (m_nToolMode == TOOL_ZOOM && m_fZoom != 1.0f) {
        SetZoom(1.0f);
        UpdateViews(HINT_IMAGE_REPLACED);
    }
    m_nToolMode = TOOL_ZOOM;
}

void CPictureDoc::OnAddText()
{
    if (!m_pImage)
        return;
    m_nToolMode = TOOL_TEXT;
    DocShell()->ShowTextPanel(*this);
    DocShell()->StopTextToolBlink();
}

void CPictureDoc::OnCrop()
{
    CDocView* view = FirstView();
    if (!view || !view->HasWindow() || !m_pImage)
        return;
    long sel = m_pImage->GetSelLayerID();
    // A selected layer is cropped in its own adjust document; if none opens, the crop falls back
    // to the whole picture.
    if (m_pImage->GetNumLayers() > 0 && sel >= 0 && sel < m_pImage->GetNumLayers() &&
        OpenLayerForAdjust(TOOL_CROP))
        return;
    RECT r = view->GetImageRect();
    LONG dx = (r.right - r.left) / 4;
    LONG dy = (r.bottom - r.top) / 4;
    // Starts with the middle half each way: an image at 0,0 of 400 x 200 gives 100,50 to 300,150.
    view->SetSelectionRect(Normalized(RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}));
    m_nToolMode = TOOL_CROP;
    UpdateViews(0);
}

void CPictureDoc::OnSmoothDisplay()
{
    m_bSmoothDisplay = !m_bSmoothDisplay;
    UpdateViews(0);
}

void CPictureDoc::OnInsertDecorationTool()
{
    DocShell()->ShowWebResources(2, DocApp()->ResourcePageUrl("URL_SM"));
    m_nToolMode = TOOL_INSERT_DECORATION;
}

void CPictureDoc::OnResourceList()
{
    DocShell()->ShowResourcePage(0);
}

// ---- Stopwatch, status bar, backups ----

void CPictureDoc::TimeOperation(int what)
{
    if (what == 0) {
        m_swStart = std::chrono::steady_clock::now();
        return;
    }
    // Any value but 0 stops the watch, so each stop needs an earlier call with 0. UpdateStatusBar
    // shows the result.
    m_swStop = std::chrono::steady_clock::now();
    m_fElapsed = std::chrono::duration<float>(m_swStop - m_swStart).count();
}

void CPictureDoc::UpdateStatusBar()
{
    if (!m_pImage)
        return;
    CDocShell* shell = DocShell();
    shell->SetStatusText(4, StatusSizeText());
    shell->SetStatusText(3, StatusTypeText());
    shell->SetStatusText(2, Format("时长 (s): %.3f", double(m_fElapsed)));
    shell->SetStatusProgress(0);
}

std::string CPictureDoc::StatusTypeText() const
{
    return m_pImage ? FirstChars(DocApp()->DescriptionOfType(int(m_pImage->GetType())), 3) : std::string();
}

std::string CPictureDoc::StatusSizeText() const
{
    if (!m_pImage)
        return std::string();
    return Format("(%dx%dx%d)", int(m_pImage->GetWidth()), int(m_pImage->GetHeight()), int(m_pImage->GetBpp()));
}

void CPictureDoc::SavePreviewBackup()
{
    delete m_pPreviewBackup;
    m_pPreviewBackup = m_pImage ? new PxImage(*m_pImage) : nullptr;
}

void CPictureDoc::RestorePreviewBackup()
{
    TimeOperation(0);
    if (m_pPreviewBackup && m_pImage)
        m_pImage->Copy(*m_pPreviewBackup);
    TimeOperation(1);
}

bool CPictureDoc::DuplicateDocument()
{
    if (!m_pImage)
        return false;
    CPictureDoc* doc = DocShell()->OpenNewDocument();
    if (!doc)
        return false;
    delete doc->m_pImage;
    doc->m_pImage = new PxImage(*m_pImage);
    int n = DocApp()->m_nDocNumber++;
    std::string title = GetDocTitle();
    // The path must come first, because setting it replaces the title. With the counter at 4, the
    // path says 5 and the title 4.
    doc->SetPathName(DocApp()->m_strAppFolder + Format("复制 %d of %s", n + 1, title.c_str()));
    doc->SetDocTitle(Format("复制 %d of %s", n, title.c_str()));
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    return true;
}

// ---- Insert lists and layer queries ----

void CPictureDoc::BeginInsertPicture(const std::string& path)
{
    m_strInsertPicture = path;
    m_nToolMode = TOOL_INSERT_PICTURE;
}

void CPictureDoc::BeginInsertPictureList(const std::string& list)
{
    m_insertList = SplitPhotoList(list);
    m_nToolMode = TOOL_INSERT_LIST;
}

bool CPictureDoc::HasSelectedLayerInView()
{
    if (!m_pImage)
        return false;
    long sel = m_pImage->GetSelLayerID();
    // The selected id can be out of range, for instance negative, so it is checked before it
    // counts as a layer.
    if (sel < 0 || sel >= m_pImage->GetNumLayers())
        return false;
    CDocView* view = FirstView();
    if (!view)
        return false;
    RECT r = view->GetSelectionRect();
    return r.right - r.left >= 1 && r.bottom - r.top >= 1;
}

void CPictureDoc::UpdateBrushCursors()
{
    for (CDocView* view : GetDocViews())
        if (view->HasWindow())
            view->UpdateBrushCursor();
}

// ---- Crop and frame-border geometry ----

void CPictureDoc::InitCropSelection()
{
    CDocView* view = FirstView();
    if (!view)
        return;
    RECT r = view->GetImageRect();
    // One margin, a tenth of the height, serves all four sides: 400 x 200 gives 20,20 to 380,180.
    // On a very narrow image the sides cross, and Normalized puts them in order.
    LONG d = (r.bottom - r.top) / 10;
    view->SetSelectionRect(Normalized(RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}));
}

void CPictureDoc::InitBorderHandles()
{
    if (!m_pImage || !m_pImage->IsValid())
        return;
    PxFrameGeometry& g = m_pImage->GetFrameGeometry();
    // Geometry that is already set is kept, so calling this again does not undo moved handles.
    if (m_pImage->GetFrameKind() > 0 && g.rcLeft.right > 0 && g.rcLeft.bottom > 0)
        return;
    LONG w = LONG(m_pImage->GetWidth());
    LONG h = LONG(m_pImage->GetHeight());
    // An 800 x 400 picture gives s = 50: corner squares of 50, insets of 25, the left handle from
    // y 175 to 225 and the top one from x 375 to 425. A side under 8 pixels gives s = 0 and empty
    // handles.
    LONG s = std::min(w / 8, h / 8);
    g.rcTopLeft = RECT{0, 0, s, s};
    g.rcTopRight = RECT{w - s, 0, w, s};
    g.rcBottomLeft = RECT{0, h - s, s, h};
    g.rcBottomRight = RECT{w - s, h - s, w, h};
    g.rcInset = RECT{s / 2, s / 2, s / 2, s / 2};
    LONG mx = (w - s) / 2;
    LONG my = (h - s) / 2;
    g.rcLeft = RECT{0, my, s, my + s};
    g.rcRight = RECT{w - s, my, w, my + s};
    g.rcTop = RECT{mx, 0, mx + s, s};
    g.rcBottom = RECT{mx, h - s, mx + s, h};
    m_pImage->SetFrameKind(PXFRAME_GEOMETRY);
}

void CPictureDoc::RecenterAfterTransform(const RECT& oldRect, int oldWidth, int oldHeight,
                                         PxImage* layer, CDocView* view)
{
    if (!layer || !view || oldWidth <= 0 || oldHeight <= 0)
        return;
    TimeOperation(0);
    // Zoom 0 counts as 1, which also protects the divisions at the end.
    float zoom = m_fZoom == 0 ? 1.0f : m_fZoom;
    layer->SetShowZoom(zoom);
    RECT image = view->GetImageRect();
    POINT scroll = view->GetScrollPosition();
    RECT r;
    layer->GetLayerRect(r, false, true);
    // Shifts the layer's rectangle by the image's place in the view and the scroll position, so
    // that its centre can go through ViewToImage below.
    long dx = image.left - scroll.x;
    long dy = image.top - scroll.y;
    long cx = FloorHalf(r.left + dx, r.right + dx);
    long cy = FloorHalf(r.top + dy, r.bottom + dy);
    // Half the new shown size at the old display scale: a 200 x 100 layer shown as 100 x 50 and
    // turned to 100 x 200 gives hw = 25 and hh = 50, so it shows as 50 x 100 around the same
    // centre.
    long hw = long(double(layer->GetWidth()) * (oldRect.right - oldRect.left) / (oldWidth * 2.0));
    long hh = long(double(layer->GetHeight()) * (oldRect.bottom - oldRect.top) / (oldHeight * 2.0));
    POINT p = view->ViewToImage(POINT{LONG(cx - hw), LONG(cy - hh)});
    layer->SetLeftTop(p.x, p.y, int(2.0 * hw / zoom), int(2.0 * hh / zoom));
    TimeOperation(1);
}

bool CPictureDoc::FitCanvasToWholeLayer(PxImage* layer)
{
    // Applies only when the canvas has no pixels of its own and the layer has some.
    if (!m_pImage || !layer || m_pImage->IsValid() || !layer->IsValid())
        return false;
    const long frame = m_pImage->GetFrameLayer();
    // The frame index is checked for range before GetLayer uses it.
    if (frame < 0 || frame >= m_pImage->GetNumLayers() || m_pImage->GetLayer(frame) != layer)
        return false;
    m_pImage->ResizeHeader(long(layer->GetWidth()), long(layer->GetHeight()));
    layer->SetLeftTop(0, 0, 0, 0);
    return true;
}

void CPictureDoc::MapSquareToDisc(double x, double y, double& ox, double& oy)
{
    ox = x;
    oy = y;
    // The origin maps to itself; going on would divide zero by zero.
    if (x == 0 && y == 0)
        return;
    double d = std::sqrt(x * x + y * y);
    // Scales by distance over the larger coordinate, which moves a circle of radius r onto the
    // edge of the square of half-side r: 0.6, 0.8 has d = 1 and f = 1.25 and becomes 0.75, 1.
    // Points on the axes stay put.
    double f = std::fabs(y) < std::fabs(x) ? d / std::fabs(x) : d / std::fabs(y);
    ox = x * f;
    oy = y * f;
}

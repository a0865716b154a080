// The photo-filling panel.
#include "CMbLoadImageDlg.h"

#include "CDialogBar.h"
#include "CMainFrame.h"
#include "CShowPicOpenDlg.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "PxImage.h"
#include "UserMessage.h"
#include "WxImageBridge.h"

#include <algorithm>
#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/docview.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The literals are UTF-8, so they are converted explicitly instead of through the current locale.
wxString U(const char* text)
{
    return wxString::FromUTF8(text);
}

constexpr const char* kImportFilter =
    "所有支持类型 (.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG (.jpg)|*.jpg|"
    "PNG (.png)|*.png|位图 (.bmp)|*.bmp||";

// Gives null when there is no application or its top window is another type; callers test for
// that.
CMainFrame* Frame()
{
    return wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

CTesvanView* FirstView(CTesvanDoc* doc)
{
    if (!doc)
        return nullptr;
    const wxList& views = doc->GetViews();
    return views.empty() ? nullptr : dynamic_cast<CTesvanView*>(views.GetFirst()->GetData());
}

// Builds a fresh list on each call, so a stored document pointer can be checked against what is
// open now.
std::vector<CTesvanDoc*> OpenDocuments()
{
    std::vector<CTesvanDoc*> out;
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager)
        return out;
    for (wxList::compatibility_iterator node = manager->GetDocuments().GetFirst(); node; node = node->GetNext())
        if (auto* doc = dynamic_cast<CTesvanDoc*>(static_cast<wxDocument*>(node->GetData())))
            out.push_back(doc);
    return out;
}

}  // namespace

// When set, OnImport hands the whole import to this function and skips its own file dialog.
std::function<void(CMbLoadImageDlg*)> CMbLoadImageDlg::s_openImportDialog;
bool CMbLoadImageDlg::s_bAttentionRed = false;

CMbLoadImageDlg::CMbLoadImageDlg() : m_attention(this, TIMER_ATTENTION)
{
}

CMbLoadImageDlg::~CMbLoadImageDlg()
{
    m_attention.Stop();
    if (HasCapture())
        ReleaseMouse();
    // SetImageList leaves ownership with the panel, unlike AssignImageList, so the list is deleted
    // here.
    delete m_pImages;
}

// Second step of construction: the constructor sets up just the timer, and the controls exist only
// after this succeeds.
bool CMbLoadImageDlg::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    // The panels of the designer paint their background RGB(231,231,231).
    SetBackgroundColour(wxColour(231, 231, 231));
    // The controls' ids are the panel's own: their commands and update requests stay here
    // rather than reaching the frame's commands of the same numbers.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);

    m_pImages = new wxImageList(kThumbSize, kThumbSize, false, 0);
    m_pList = new wxListCtrl(this, IDC_PHOTO_LIST, wxDefaultPosition, wxSize(250, 300),
                             wxLC_ICON | wxLC_ALIGN_LEFT | wxBORDER_SUNKEN);
    m_pList->SetImageList(m_pImages, wxIMAGE_LIST_NORMAL);
    CDialogBar::SetAccessibleName(m_pList, U("相片列表"));

    m_pCount = new wxTextCtrl(this, IDC_COUNT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY | wxBORDER_NONE);
    m_pCount->SetBackgroundColour(wxColour(231, 231, 231));
    CDialogBar::SetAccessibleName(m_pCount, U("需要图片"));

    m_pImport = new wxButton(this, IDC_IMPORT, U("导入相片"));
    auto* buttons = new wxGridSizer(2, 4, 4);
    buttons->Add(m_pImport, 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_AUTO_FILL, U("自动填图")), 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_CLEAR, U("清空")), 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_DELETE, U("删除")), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, U("提示: 单击'导入相片' 选择图片并导入到模板中.")), 0, wxALL, 6);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    top->Add(m_pCount, 0, wxALL | wxEXPAND, 6);
    top->Add(new wxStaticText(this, wxID_ANY, U("在列表中单击拖动图到套版中,松开鼠标左键即可!")), 0,
             wxLEFT | wxRIGHT, 6);
    top->Add(m_pList, 1, wxALL | wxEXPAND, 6);
    SetSizer(top);

    Bind(wxEVT_BUTTON, &CMbLoadImageDlg::OnButton, this);
    // The drag starts as a list event, but the panel then captures the mouse, so motion and
    // button-up are bound on the panel itself.
    m_pList->Bind(wxEVT_LIST_BEGIN_DRAG, &CMbLoadImageDlg::OnBeginDrag, this);
    Bind(wxEVT_MOTION, &CMbLoadImageDlg::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CMbLoadImageDlg::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CMbLoadImageDlg::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CMbLoadImageDlg::OnAttentionTimer, this, TIMER_ATTENTION);
    Bind(wxEVT_SHOW, &CMbLoadImageDlg::OnShow, this);
    Bind(wxEVT_PAINT, &CMbLoadImageDlg::OnPaint, this);
    Bind(wxEVT_USER_MESSAGE, &CMbLoadImageDlg::OnUpdateCount, this, WM_UPDATE_PHOTO_COUNT);
    UpdatePhotoCount();
    return true;
}

// ---- The count ----

int CMbLoadImageDlg::UpdatePhotoCount()
{
    const std::vector<CTesvanDoc*> docs = OpenDocuments();
    PlaceholderCount total;
    for (CTesvanDoc* doc : docs) {
        // Trying instead of waiting keeps the UI from stalling behind a long job; a skipped
        // document is left out of these totals.
        std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
        // A job changing the picture right now: its end brings another count.
        if (!lock.owns_lock())
            continue;
        const PlaceholderCount c = CountPlaceholders(doc->m_pImage);
        total.placeholders += c.placeholders;
        total.filled += c.filled;
    }
    // With 10 placeholders of which 4 are filled, 6 photos are still needed.
    m_nPhotosNeeded = total.placeholders - total.filled;
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    if (m_pCount)
        m_pCount->ChangeValue(U(PhotoCountText(m_nPhotosNeeded, total.filled, total.placeholders).c_str()));
    // The result is the number of open documents, including those skipped above, not the number of
    // photos.
    return int(docs.size());
}

void CMbLoadImageDlg::OnUpdateCount(CUserMessageEvent&)
{
    UpdatePhotoCount();
}

// ---- Rows ----

wxImage CMbLoadImageDlg::MakeThumbnail(const std::string& path, int* width, int* height)
{
    PxImage picture;
    // Failure is reported as an invalid wxImage, and width and height are then left as the caller
    // set them.
    if (!picture.Load(path.c_str(), DWORD(CPictureDoc::GetFileType(path))) || !picture.IsValid())
        return wxImage();
    const int w = int(picture.GetWidth()), h = int(picture.GetHeight());
    if (w <= 0 || h <= 0)
        return wxImage();
    if (width)
        *width = w;
    if (height)
        *height = h;
    // One factor for both sides keeps the proportions: a 4000x3000 picture fills the square's
    // width and three quarters of its height. The factor is not capped at 1, so small pictures are
    // enlarged.
    const float g = std::min(float(kThumbSize) / float(w), float(kThumbSize) / float(h));
    // A very long, thin picture could truncate to 0 on its short side, and Rescale needs at least
    // 1.
    const int sw = std::max(1, int(float(w) * g)), sh = std::max(1, int(float(h) * g));
    wxImage source = ToWxImage(picture);
    source.Rescale(sw, sh, wxIMAGE_QUALITY_BICUBIC);
    wxImage thumb(kThumbSize, kThumbSize);
    thumb.SetRGB(wxRect(0, 0, kThumbSize, kThumbSize), 255, 255, 255);
    // Half of the unused space goes on each side, and composing blends transparent parts onto the
    // white square.
    thumb.Paste(source, int((float(kThumbSize) - float(w) * g) * 0.5f), int((float(kThumbSize) - float(h) * g) * 0.5f),
                wxIMAGE_ALPHA_BLEND_COMPOSE);
    return thumb;
}

bool CMbLoadImageDlg::AddPhoto(const std::string& path)
{
    int w = 0, h = 0;
    wxImage thumb = MakeThumbnail(path, &w, &h);
    if (!thumb.IsOk())
        return false;
    PhotoRow row;
    row.name = PhotoDisplayName(path);
    row.path = path;
    char size[48];
    std::snprintf(size, sizeof size, "%d X %d", w, h);
    row.size = size;
    row.used = "0";
    // The row keeps the index of its thumbnail, so PlaceRows can show it again without loading the
    // file.
    row.image = m_pImages->Add(wxBitmap(thumb));
    m_rows.push_back(row);
    // The item is appended just as the row was, because dragging and deleting use the list index
    // directly as an index into m_rows.
    const long item = m_pList->InsertItem(m_pList->GetItemCount(), U(row.name.c_str()), row.image);
    const POINT at = PhotoGridPosition(int(item));
    m_pList->SetItemPosition(item, wxPoint(at.x, at.y));
    return true;
}

void CMbLoadImageDlg::RowsChanged()
{
    PlaceRows();
}

// Rebuilds the list control from m_rows so that item and row indexes agree again; the image list
// is left alone, and any selection is lost with the old items.
void CMbLoadImageDlg::PlaceRows()
{
    m_pList->DeleteAllItems();
    for (size_t i = 0; i < m_rows.size(); i++) {
        const long item = m_pList->InsertItem(long(i), U(m_rows[i].name.c_str()), m_rows[i].image);
        const POINT at = PhotoGridPosition(int(i));
        m_pList->SetItemPosition(item, wxPoint(at.x, at.y));
    }
}

void CMbLoadImageDlg::ClearPhotos()
{
    // Rows, items and thumbnails go together, since each row holds an index into the image list
    // that RemoveAll would leave dangling.
    m_rows.clear();
    m_pList->DeleteAllItems();
    m_pImages->RemoveAll();
}

void CMbLoadImageDlg::DeleteSelectedPhotos()
{
    // The thumbnails of deleted rows stay in the image list; the rows left keep theirs.
    std::vector<PhotoRow> kept;
    // The selection lives in the list control, so it must be read before PlaceRows deletes the
    // items.
    for (size_t i = 0; i < m_rows.size(); i++)
        if (!(m_pList->GetItemState(long(i), wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
            kept.push_back(m_rows[i]);
    m_rows = std::move(kept);
    PlaceRows();
}

// ---- Buttons ----

void CMbLoadImageDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_IMPORT: OnImport(); break;
    case IDC_AUTO_FILL:
        if (CMainFrame* frame = Frame())
            frame->StartAutoFill();
        break;
    case IDC_CLEAR: ClearPhotos(); break;
    case IDC_DELETE: DeleteSelectedPhotos(); break;
    // An id not handled here is skipped so that other handlers can still see the event.
    default: event.Skip(); break;
    }
}

void CMbLoadImageDlg::OnImport()
{
    // Opening the import answers the call for attention, so the blinking stops and a frame still
    // on screen is erased by the repaint.
    m_attention.Stop();
    if (m_bFrameShown) {
        m_bFrameShown = false;
        Refresh();
    }
    if (s_openImportDialog) {
        s_openImportDialog(this);
        return;
    }
    // Without the import dialog a file dialog picks the photos; the filling follows as it
    // follows an import.
    CShowPicOpenDlg dialog(this, true, "*.*", "", wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, kImportFilter);
    if (dialog.DoModal() != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    bool added = false;
    // AddPhoto stands first in the expression on purpose: with the operands swapped,
    // short-circuiting would stop loading files after the first success.
    for (const wxString& path : paths)
        added = AddPhoto(path.utf8_string()) || added;
    // One fill message is posted for the whole batch, and none if no file could be loaded.
    if (added)
        if (CMainFrame* frame = Frame())
            PostUserMessage(frame, WM_AUTO_FILL, 0, 0);
}

// ---- Dragging a photo onto a placeholder ----

bool CMbLoadImageDlg::IsTargetOpen() const
{
    const std::vector<CTesvanDoc*> docs = OpenDocuments();
    // The document may have been closed during the drag, so its pointer is compared by address and
    // not dereferenced until it is found among the open ones.
    return m_pTargetDoc && std::find(docs.begin(), docs.end(), m_pTargetDoc) != docs.end();
}

void CMbLoadImageDlg::OnBeginDrag(wxListEvent& event)
{
    const long row = event.GetIndex();
    // The row is validated before any drag state changes, so a bad index leaves the panel idle.
    if (row < 0 || row >= long(m_rows.size()))
        return;
    m_nDragRow = int(row);
    m_bTicksShown = false;
    m_pTickView = nullptr;
    m_bDragging = true;
    CMainFrame* frame = Frame();
    // The target is fixed when the drag starts; activating another document midway does not
    // redirect the drop.
    m_pTargetDoc = frame ? frame->GetActiveDoc() : nullptr;
    SetCursor(wxCursor(wxCURSOR_HAND));
    // With the capture, motion and button-up reach this panel even while the pointer is over the
    // document's window.
    CaptureMouse();
}

// Returns the placeholder index or a negative value for a miss. The point is in screen coordinates
// because the panel and the canvas have different client origins. The view can be set even on a
// miss, so callers must test the result.
int CMbLoadImageDlg::PlaceholderUnder(const wxPoint& screen, CTesvanView** view, RECT* box)
{
    *view = nullptr;
    if (!IsTargetOpen())
        return -1;
    CTesvanView* v = FirstView(m_pTargetDoc);
    // A busy document is refused, so neither hovering nor dropping touches its picture while it is
    // working.
    if (!v || !v->GetCanvas() || m_pTargetDoc->IsBusy())
        return -1;
    *view = v;
    const wxPoint client = v->GetCanvas()->ScreenToClient(screen);
    return v->PlaceholderAt(POINT{client.x, client.y}, box);
}

void CMbLoadImageDlg::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    if (!m_bDragging)
        return;
    CTesvanView* view = nullptr;
    RECT box{};
    const int hit = PlaceholderUnder(ClientToScreen(event.GetPosition()), &view, &box);
    // Off a placeholder nothing changes: the last selection and its ticks stay until another one
    // is hit or the drag ends.
    if (hit < 0)
        return;
    PxImage* image = m_pTargetDoc->m_pImage;
    // Selects a newly entered placeholder; when it is already selected and its ticks are showing
    // in this view, the handler returns to avoid redrawing on each mouse move.
    if (image->GetSelLayerID() != hit)
        image->SetSelLayerID(hit);
    else if (m_bTicksShown && m_pTickView == view)
        return;
    if (m_pTickView && m_pTickView != view)
        m_pTickView->ShowDropTicks(nullptr);
    view->ShowDropTicks(&box);
    m_pTickView = view;
    m_bTicksShown = true;
}

// Resets the capture, cursor and ticks but keeps m_nDragRow and m_pTargetDoc, which OnLeftUp still
// needs for the drop.
void CMbLoadImageDlg::EndDrag()
{
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    m_bDragging = false;
    // The view belongs to the target document, so it is used only if that document is still open.
    if (m_pTickView && IsTargetOpen())
        m_pTickView->ShowDropTicks(nullptr);
    m_pTickView = nullptr;
    m_bTicksShown = false;
}

void CMbLoadImageDlg::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (!m_bDragging)
        return;
    // The screen position is worked out before EndDrag, then hit-tested afresh, because the drop
    // counts where the button was released and not where the ticks last showed.
    const wxPoint screen = ClientToScreen(event.GetPosition());
    EndDrag();
    CTesvanView* view = nullptr;
    RECT box{};
    const int hit = PlaceholderUnder(screen, &view, &box);
    // The rows are checked again because the list may have changed since the drag began.
    if (hit < 0 || m_nDragRow < 0 || m_nDragRow >= int(m_rows.size()))
        return;
    PxImage* image = m_pTargetDoc->m_pImage;
    image->SetSelLayerID(hit);
    m_rows[m_nDragRow].used = "1";
    int left = 0, top = 0;
    // The placeholder's own top-left corner is passed on as the position for the photo, so the
    // exact drop point within it does not matter.
    image->GetLayer(hit)->GetLeftTop(left, top);
    m_pTargetDoc->PlacePicture(m_rows[m_nDragRow].path, left, top, hit, FALSE, 0, 0, 0);
    m_pTargetDoc->UpdateViews(0);
}

// The system has already taken the capture away, so it must not be released here. The drag is
// cancelled without a drop, and clearing the flag makes a later button-up do nothing.
void CMbLoadImageDlg::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bDragging = false;
    if (m_pTickView && IsTargetOpen())
        m_pTickView->ShowDropTicks(nullptr);
    m_pTickView = nullptr;
    SetCursor(wxNullCursor);
}

// ---- The attention frame ----

void CMbLoadImageDlg::StartAttentionTimer()
{
    // The colour flips every 500 ms, so a full red and blue cycle takes one second.
    m_attention.Start(500);
}

void CMbLoadImageDlg::OnAttentionTimer(wxTimerEvent&)
{
    s_bAttentionRed = !s_bAttentionRed;
    m_bFrameShown = true;
    Refresh();
}

// Hiding the panel stops the blinking; showing it again does not restart it, which takes another
// StartAttentionTimer call.
void CMbLoadImageDlg::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown()) {
        m_attention.Stop();
        m_bFrameShown = false;
    }
}

void CMbLoadImageDlg::OnPaint(wxPaintEvent&)
{
    // The paint DC is created before the early return because a paint handler must construct one
    // even when it draws nothing; otherwise Windows keeps sending paint messages.
    wxPaintDC dc(this);
    if (!m_bFrameShown || !m_pImport)
        return;
    // A one-pixel frame two pixels outside the import button.
    wxRect r = m_pImport->GetRect().Inflate(2);
    dc.SetPen(wxPen(s_bAttentionRed ? wxColour(255, 0, 0) : wxColour(0, 0, 255), 1));
    // Without the transparent brush the rectangle would be filled instead of drawn as an outline.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
}

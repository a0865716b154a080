// The photo-filling panel.
#include "CMbLoadImageDlg.h"

#include "CBrowseImportDlg.h"
#include "CDialogBar.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "CThumbnailGrid.h"
#include "PxImage.h"
#include "ShellServices.h"
#include "UserMessage.h"
#include "Utf8Text.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/docview.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The hints' margin at the pane's sides, and the room left at their lines' ends.
constexpr int kHintMargin = 6;
// With a pane 250 pixels wide, OnSize takes off the two margins (250 - 12 = 238) and then this
// slack, so the hint lines are broken at 214 pixels.
constexpr int kHintSlack = 24;

// The text in lines no wider than `width`, broken between any two characters (Chinese has no
// spaces to break at).
wxString BrokenToWidth(const wxWindow& window, const wxString& text, int width)
{
    // Greedy breaking: each character is tried at the end of the current line, and one that would
    // overflow sends that line out and begins the next. The test for an empty line lets a line
    // take at least one character, so a width of zero or below gives one character per line
    // instead of empty lines.
    wxString out, line;
    for (const wxUniChar c : text) {
        const wxString longer = line + c;
        if (!line.empty() && window.GetTextExtent(longer).x > width) {
            out += line + "\n";
            line = wxString(c);
        } else {
            line = longer;
        }
    }
    return out + line;
}

// The designer documents in the document manager's own order; documents of another class fail the
// dynamic_cast and are left out. Without a manager the list is empty. The pointers are borrowed,
// so use the result at once and do not keep it across events in which a document may close.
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

// Static, so the colour outlives a stopped timer: the next blinking starts with the colour
// opposite to the last one drawn.
bool CMbLoadImageDlg::s_bAttentionRed = false;

// Only the members are set up here; the window and its controls come with Create. The timer names
// the panel as its owner, so its events arrive through the TIMER_ATTENTION binding made there.
CMbLoadImageDlg::CMbLoadImageDlg() : m_attention(this, TIMER_ATTENTION)
{
}

// The toolkit does not allow a window to go while it holds the mouse, which it does if the panel
// is destroyed in the middle of a photo drag.
CMbLoadImageDlg::~CMbLoadImageDlg()
{
    m_attention.Stop();
    if (HasCapture())
        ReleaseMouse();
}

// Returns false before any control is made when the panel window itself cannot be created. On
// success the controls belong to the panel and are destroyed with it.
bool CMbLoadImageDlg::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    // The panels of the designer paint their background RGB(231,231,231).
    SetBackgroundColour(wxColour(231, 231, 231));
    // The controls' ids are the panel's own: their commands and update requests stay here
    // rather than reaching the frame's commands of the same numbers.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);

    m_pList = new CThumbnailGrid;
    m_pList->Create(this, IDC_PHOTO_LIST, wxDefaultPosition, wxSize(250, 300), wxSize(kThumbSize, kThumbSize));
    // The order is a contract: AdoptListRows reads and ShowRow writes columns 0, 1, 2 and 4 by
    // number, so a column moved here must be moved in both.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"文件名", 125}, {"路径", 155}, {"长X宽", 60}, {"大小", 60}, {"使用", 60}};
    for (int i = 0; i < 5; i++)
        m_pList->InsertColumn(i, U(columns[i].title), columns[i].width);
    // Camera names differ only near their end: two lines keep it whole under the photo.
    m_pList->SetLabelLines(2);
    CDialogBar::SetAccessibleName(m_pList, U("相片列表"));

    // Read-only, without border and in the panel's colour, the field looks like a label, but its
    // text can still be selected and copied.
    m_pCount = new wxTextCtrl(this, IDC_COUNT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY | wxBORDER_NONE);
    m_pCount->SetBackgroundColour(wxColour(231, 231, 231));
    CDialogBar::SetAccessibleName(m_pCount, U("需要图片"));

    m_pImport = new wxButton(this, IDC_IMPORT, U("导入相片"));
    // Two columns filled row by row: import and automatic filling on top, clear and delete below.
    auto* buttons = new wxGridSizer(2, 4, 4);
    buttons->Add(m_pImport, 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_AUTO_FILL, U("自动填图")), 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_CLEAR, U("清空")), 0, wxEXPAND);
    buttons->Add(new wxButton(this, IDC_DELETE, U("删除")), 0, wxEXPAND);

    // Each label is kept with its unbroken text, because OnSize must wrap from the original and
    // not from a text that already holds line breaks. The order counts: the first hint goes above
    // the buttons, the second above the list.
    for (const char* hint : {"提示: 单击'导入相片' 选择图片并导入到模板中.", "在列表中单击拖动图到套版中,松开鼠标左键即可!"})
        m_hints.emplace_back(new wxStaticText(this, wxID_ANY, U(hint)), U(hint));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_hints[0].first, 0, wxALL, kHintMargin);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    top->Add(m_pCount, 0, wxALL | wxEXPAND, 6);
    top->Add(m_hints[1].first, 0, wxLEFT | wxRIGHT, kHintMargin);
    top->Add(m_pList, 1, wxALL | wxEXPAND, 6);
    SetSizer(top);

    Bind(wxEVT_BUTTON, &CMbLoadImageDlg::OnButton, this);
    // The drag begins in the list, but from then on the panel captures the mouse; that is why
    // motion and release are bound on the panel and not on the list.
    m_pList->Bind(wxEVT_THUMBGRID_BEGIN_DRAG, &CMbLoadImageDlg::OnBeginDrag, this);
    Bind(wxEVT_MOTION, &CMbLoadImageDlg::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CMbLoadImageDlg::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CMbLoadImageDlg::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CMbLoadImageDlg::OnAttentionTimer, this, TIMER_ATTENTION);
    Bind(wxEVT_SHOW, &CMbLoadImageDlg::OnShow, this);
    Bind(wxEVT_PAINT, &CMbLoadImageDlg::OnPaint, this);
    Bind(wxEVT_SIZE, &CMbLoadImageDlg::OnSize, this);
    Bind(wxEVT_USER_MESSAGE, &CMbLoadImageDlg::OnUpdateCount, this, WM_UPDATE_PHOTO_COUNT);
    UpdatePhotoCount();
    return true;
}

// A pane narrower than a hint would cut it: the hints wrap to the pane's width.
void CMbLoadImageDlg::OnSize(wxSizeEvent& event)
{
    // A size event that leaves the width as it was, such as a change of height alone, does not
    // wrap the hints again. Widths of zero or below, seen while the pane is being laid out, are
    // passed over.
    const int width = event.GetSize().x - 2 * kHintMargin;
    if (width > 0 && width != m_nHintWidth) {
        m_nHintWidth = width;
        // The toolkit lays a line out a little wider than it is measured: the lines are broken
        // short of the edge, before the toolkit would break one below the label's height.
        for (auto& [label, text] : m_hints)
            label->SetLabel(BrokenToWidth(*label, text, width - kHintSlack));
    }
    // Skipped so that the toolkit still lays out the sizer, now with the labels' new line counts.
    event.Skip();
}

// ---- The count ----

int CMbLoadImageDlg::UpdatePhotoCount()
{
    // Sums the placeholders over the open documents. With one picture at 1 of 4 filled and another
    // at 3 of 3, the total is 4 of 7 and 3 photos are needed, shown as "需要 3 张图片, 4/7 ".
    const std::vector<CTesvanDoc*> docs = OpenDocuments();
    PlaceholderCount total;
    for (CTesvanDoc* doc : docs) {
        // Only tried, never waited for: this runs on the user-interface thread, which would freeze
        // behind a long job. The lock is held for one document at a time.
        std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
        // A job changing the picture right now: its end brings another count.
        if (!lock.owns_lock())
            continue;
        const PlaceholderCount c = CountPlaceholders(doc->m_pImage);
        total.placeholders += c.placeholders;
        total.filled += c.filled;
    }
    m_nPhotosNeeded = total.placeholders - total.filled;
    // The field does not exist before Create. ChangeValue sets the text without raising a text
    // event.
    if (m_pCount)
        m_pCount->ChangeValue(U(PhotoCountText(m_nPhotosNeeded, total.filled, total.placeholders).c_str()));
    // The number of open documents, including those passed over above because a job held them.
    return int(docs.size());
}

// The message carries nothing that is used; the count is always taken afresh from the documents.
void CMbLoadImageDlg::OnUpdateCount(CUserMessageEvent&)
{
    UpdatePhotoCount();
}

// ---- Rows ----

void CMbLoadImageDlg::AdoptListRows()
{
    // Item i of the list and m_rows[i] are the same photo throughout this class. The import window
    // appends items to the list alone, so the new ones start at m_rows.size(): with 3 rows and 5
    // items, items 3 and 4 are read back into rows.
    for (int item = int(m_rows.size()); item < m_pList->GetItemCount(); item++) {
        PhotoRow row;
        row.name = m_pList->GetItemText(item, 0).utf8_string();
        row.path = m_pList->GetItemText(item, 1).utf8_string();
        row.size = m_pList->GetItemText(item, 2).utf8_string();
        row.used = m_pList->GetItemText(item, 4).utf8_string();
        // The image number is kept so that PlaceRows can insert the row again with its thumbnail.
        row.image = m_pList->GetItemImage(item);
        m_rows.push_back(row);
        ShowRow(item);
    }
}

// Writes one row's texts and grid place into the list; the thumbnail is not touched. The item must
// already exist both in m_rows and in the list.
void CMbLoadImageDlg::ShowRow(int item)
{
    const PhotoRow& row = m_rows[size_t(item)];
    m_pList->SetItemText(item, 0, U(row.name.c_str()));
    m_pList->SetItemText(item, 1, U(row.path.c_str()));
    m_pList->SetItemText(item, 2, U(row.size.c_str()));
    m_pList->SetItemText(item, 4, U(row.used.c_str()));
    const POINT at = PhotoGridPosition(item, m_pList->GetCellHeight());
    m_pList->SetItemPosition(item, wxPoint(at.x, at.y));
}

// To be called after a change made through Rows(), which hands out the vector itself. With equal
// counts the items are rewritten in place, which suits changed texts and marks; a different count
// has the list built anew.
void CMbLoadImageDlg::RowsChanged()
{
    if (m_pList->GetItemCount() != int(m_rows.size())) {
        PlaceRows();
        return;
    }
    for (size_t i = 0; i < m_rows.size(); i++)
        ShowRow(int(i));
    m_pList->Refresh();
}

// Deleting from the end keeps the index simple while the list shrinks. Each row then goes back
// with the image number it kept, so the image list must outlive the items.
void CMbLoadImageDlg::PlaceRows()
{
    // The pictures stay; the rows are laid out again.
    while (m_pList->GetItemCount() > 0)
        m_pList->DeleteItem(m_pList->GetItemCount() - 1);
    for (size_t i = 0; i < m_rows.size(); i++) {
        const int item = m_pList->InsertItem(int(i), U(m_rows[i].name.c_str()), m_rows[i].image);
        ShowRow(item);
    }
    m_pList->Refresh();
}

// Rows and items are emptied together to keep their indexes matched.
void CMbLoadImageDlg::ClearPhotos()
{
    m_rows.clear();
    m_pList->DeleteAllItems();
    m_pList->Refresh();
}

void CMbLoadImageDlg::DeleteSelectedPhotos()
{
    // The thumbnails of deleted rows stay in the image list; the rows left keep theirs.
    std::vector<PhotoRow> kept;
    // The selection belongs to list items and is read by index, so it must be gathered before
    // PlaceRows deletes and renumbers them.
    for (size_t i = 0; i < m_rows.size(); i++)
        if (!m_pList->IsSelected(int(i)))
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
        // The filling runs in the main frame, since it spans the open documents; without a frame
        // the button does nothing.
        if (CShellServices* frame = Shell())
            frame->StartAutoFill();
        break;
    case IDC_CLEAR: ClearPhotos(); break;
    case IDC_DELETE: DeleteSelectedPhotos(); break;
    default: event.Skip(); break;
    }
}

void CMbLoadImageDlg::OnImport()
{
    // Using the button answers the blinking. The flag is cleared before Refresh so that the
    // repaint leaves the frame out.
    m_attention.Stop();
    if (m_bFrameShown) {
        m_bFrameShown = false;
        Refresh();
    }
    // The import window lands its pictures in this panel's list and asks the main window to
    // fill the templates; it frees itself when it closes.
    auto* dialog = new CBrowseImportDlg(this, m_pList, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // A window that could not be created is given back through Destroy. One that opened is
    // modeless, and no pointer to it is kept here.
    if (!dialog->CreateWnd(this)) {
        dialog->Destroy();
        return;
    }
    dialog->Show();
}

// ---- Dragging a photo onto a placeholder ----

CTesvanDoc* CMbLoadImageDlg::Target() const
{
    // Null once the document has closed. The drag handlers ask again at each step, because a
    // document can close between two mouse events.
    return m_target.As<CTesvanDoc>();
}

void CMbLoadImageDlg::OnBeginDrag(CThumbnailGridEvent& event)
{
    const long row = event.GetItem();
    // The list may report an item that has no row yet, or none at all; no drag starts then.
    if (row < 0 || row >= long(m_rows.size()))
        return;
    m_nDragRow = int(row);
    m_bTicksShown = false;
    m_pTickView = nullptr;
    m_bDragging = true;
    CShellServices* frame = Shell();
    // The target is fixed when the drag begins: the document active now receives the photo even if
    // another becomes active before the release.
    m_target = frame ? frame->GetActiveDoc() : nullptr;
    SetCursor(wxCursor(wxCURSOR_HAND));
    // With the mouse captured, motion and release reach the panel while the pointer is over the
    // document's canvas.
    CaptureMouse();
}

int CMbLoadImageDlg::PlaceholderUnder(const wxPoint& screen, CTesvanView** view, RECT* box)
{
    *view = nullptr;
    // *view stays null when the document is closed or busy or has no canvas. Once it is set, -1
    // means only that no placeholder lies under the point.
    if (!Target())
        return -1;
    CTesvanView* v = FirstViewOf(Target());
    if (!v || !v->GetCanvas() || Target()->IsBusy())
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
    // The event gives panel coordinates, which under capture run outside the panel and may be
    // negative; the screen is the common ground between the panel and the canvas.
    const int hit = PlaceholderUnder(ClientToScreen(event.GetPosition()), &view, &box);
    // Between placeholders nothing changes: the last ticks stay until another placeholder is met
    // or the drag ends.
    if (hit < 0)
        return;
    PxImage* image = Target()->m_pImage;
    // The pointer mostly moves within one placeholder; when it is selected and its ticks already
    // show in this view, there is nothing to redraw.
    if (image->GetSelLayerID() != hit)
        image->SetSelLayerID(hit);
    else if (m_bTicksShown && m_pTickView == view)
        return;
    // Ticks left in another view are taken away first, so that one view at a time shows them.
    if (m_pTickView && m_pTickView != view)
        m_pTickView->ShowDropTicks(nullptr);
    view->ShowDropTicks(&box);
    m_pTickView = view;
    m_bTicksShown = true;
}

// Ends the drag's display but leaves m_target and m_nDragRow as they are, because OnLeftUp still
// needs both for the drop.
void CMbLoadImageDlg::EndDrag()
{
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    m_bDragging = false;
    // The view is a plain pointer that can go with its document, so it is used only while the
    // target still exists.
    if (m_pTickView && Target())
        m_pTickView->ShowDropTicks(nullptr);
    m_pTickView = nullptr;
    m_bTicksShown = false;
}

void CMbLoadImageDlg::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (!m_bDragging)
        return;
    const wxPoint screen = ClientToScreen(event.GetPosition());
    EndDrag();
    CTesvanView* view = nullptr;
    RECT box{};
    // The placeholder is looked up afresh at the point of release rather than taken from the last
    // ticks. Released elsewhere, the photo is not placed and its row stays unmarked.
    const int hit = PlaceholderUnder(screen, &view, &box);
    // The rows may have been cleared or deleted since the drag began.
    if (hit < 0 || m_nDragRow < 0 || m_nDragRow >= int(m_rows.size()))
        return;
    PxImage* image = Target()->m_pImage;
    image->SetSelLayerID(hit);
    // The mark keeps the automatic filling from handing out this photo again: TakeUnusedPhotos
    // passes over marked rows.
    m_rows[m_nDragRow].used.assign(1, '1');   // assigning "1" trips a false -Wrestrict of GCC 12
    ShowRow(m_nDragRow);
    int left = 0, top = 0;
    // The picture is placed at the placeholder's own left and top.
    image->GetLayer(hit)->GetLeftTop(left, top);
    Target()->PlacePicture(m_rows[m_nDragRow].path, left, top, hit, FALSE, 0, 0, 0);
    Target()->UpdateViews(0);
}

void CMbLoadImageDlg::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone here, so EndDrag's ReleaseMouse must not be repeated.
    // m_bTicksShown can stay as it is, since the next OnBeginDrag resets it.
    m_bDragging = false;
    if (m_pTickView && Target())
        m_pTickView->ShowDropTicks(nullptr);
    m_pTickView = nullptr;
    SetCursor(wxNullCursor);
}

// ---- The attention frame ----

void CMbLoadImageDlg::StartAttentionTimer()
{
    // One tick every 500 ms, so a full turn of red and blue takes a second. The frame first
    // appears with the first tick, not at once.
    m_attention.Start(500);
}

void CMbLoadImageDlg::OnAttentionTimer(wxTimerEvent&)
{
    s_bAttentionRed = !s_bAttentionRed;
    m_bFrameShown = true;
    Refresh();
}

void CMbLoadImageDlg::OnShow(wxShowEvent& event)
{
    event.Skip();
    // Hiding ends the blinking; showing the panel again does not restart it, StartAttentionTimer
    // does.
    if (!event.IsShown()) {
        m_attention.Stop();
        m_bFrameShown = false;
    }
}

void CMbLoadImageDlg::OnPaint(wxPaintEvent&)
{
    // The paint DC is made even when nothing is drawn, as the toolkit requires of a paint handler.
    wxPaintDC dc(this);
    if (!m_bFrameShown || !m_pImport)
        return;
    // A one-pixel frame two pixels outside the import button.
    wxRect r = m_pImport->GetRect().Inflate(2);
    // Inflate(2) grows the rectangle on each side: a button at (8, 30) of 100 x 28 gets a frame at
    // (6, 28) of 104 x 32.
    dc.SetPen(wxPen(s_bAttentionRed ? wxColour(255, 0, 0) : wxColour(0, 0, 255), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
}

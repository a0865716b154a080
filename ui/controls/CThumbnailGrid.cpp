// The fixed-grid picture list: item geometry, painting, mouse and keys, and the hand-over of
// thumbnails from worker threads.
#include "CThumbnailGrid.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

// Draws and operates a scrolling picture list with two layouts: icons at positions the caller
// sets, and report rows of fixed height under a header. Items name their bitmap by index into a
// separate image list, so a picture can arrive after its item. GetItemRect gives the cell geometry
// for painting and scrolling, in unscrolled coordinates. Clicks and movement keys change the
// selection through ClickItem, which also sends the event, while SelectItem and SelectAll change
// it silently. Workers deliver results through PostToGrid, which drops those of an outdated
// generation.
wxDEFINE_EVENT(wxEVT_THUMBGRID_SELECTION_CHANGED, CThumbnailGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_ITEM_ACTIVATED, CThumbnailGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_BEGIN_DRAG, CThumbnailGridEvent);

namespace {
// GetImage and GetDrawnLabel return references, so a bad index needs objects that outlive the
// call.
const wxBitmap kNoBitmap;
const std::vector<wxString> kNoLabel;
const wxColour kSelection(51, 153, 255);

// An icon's label in at most `lines` lines of `width` pixels. Names are cut so that their end
// stays: a camera's running number and the type are what tell photos apart. On two lines the
// longest end that fits takes the second line whole and the start goes above it, cut with "…"
// when even two lines cannot hold the name.
std::vector<wxString> LabelLines(const wxString& text, const wxDC& dc, int width, int lines)
{
    const auto fits = [&](const wxString& s) { return dc.GetTextExtent(s).x <= width; };
    if (fits(text))
        return {text};
    if (lines < 2)
        return {wxControl::Ellipsize(text, dc, wxELLIPSIZE_MIDDLE, width)};
    // A longer end is never narrower: the first index whose end fits, found by halving.
    size_t low = 1, high = text.length();
    // low ends as the first index whose tail fits. With 10 characters of which the last 6 fit, mid
    // goes 5 (fits), 3 (too wide), 4 (fits), so the lines are characters 0 to 3 and 4 to 9.
    // Starting at 1 leaves at least one character for the first line.
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (fits(text.Mid(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    const wxString head = text.Left(low);
    return {fits(head) ? head : wxControl::Ellipsize(head, dc, wxELLIPSIZE_END, width), text.Mid(low)};
}

wxString JoinLines(const std::vector<wxString>& lines)
{
    wxString joined;
    for (const wxString& line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}
}  // namespace

bool CThumbnailGrid::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, wxSize imageSize,
                            int cellWidth)
{
    // wxWANTS_CHARS lets the arrow and Enter keys reach OnKeyDown instead of serving dialog
    // navigation.
    if (!wxScrolledCanvas::Create(parent, id, pos, size, wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL | wxWANTS_CHARS))
        return false;
    m_imageSize = imageSize;
    m_nCellWidth = cellWidth;
    // wxAutoBufferedPaintDC requires this style; OnPaint clears the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    SetScrollRate(8, 8);
    Bind(wxEVT_PAINT, &CThumbnailGrid::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CThumbnailGrid::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CThumbnailGrid::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CThumbnailGrid::OnMouse, this);
    Bind(wxEVT_MOTION, &CThumbnailGrid::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CThumbnailGrid::OnKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CThumbnailGrid::OnCaptureLost, this);
    Bind(wxEVT_LEAVE_WINDOW, &CThumbnailGrid::OnLeaveWindow, this);
    return true;
}

// ---- Image list ----

void CThumbnailGrid::SetImageCount(int n)
{
    // Earlier images are dropped. The new slots hold invalid bitmaps, which PaintIcon shows as an
    // empty frame until SetImage fills them.
    m_images.assign(size_t(std::max(n, 0)), wxBitmap());
    Refresh();
}

// An index past the end grows the list: with 3 images, setting number 5 makes 6 slots, and 3 and 4
// stay invalid bitmaps. AddImage relies on this by passing the current size. Only a negative index
// fails, with -1.
int CThumbnailGrid::SetImage(int i, const wxBitmap& bitmap)
{
    if (i < 0)
        return -1;
    if (size_t(i) >= m_images.size())
        m_images.resize(size_t(i) + 1);
    m_images[size_t(i)] = bitmap;
    Refresh();
    return i;
}

int CThumbnailGrid::AddImage(const wxBitmap& bitmap)
{
    return SetImage(int(m_images.size()), bitmap);
}

const wxBitmap& CThumbnailGrid::GetImage(int i) const
{
    return i >= 0 && size_t(i) < m_images.size() ? m_images[size_t(i)] : kNoBitmap;
}

// ---- Columns ----

int CThumbnailGrid::InsertColumn(int col, const wxString& title, int width)
{
    // The position is clamped, so a large col appends, and the index really used is returned. Item
    // texts are not moved along: text c is drawn under whichever column now stands at c.
    col = std::clamp(col, 0, int(m_columns.size()));
    m_columns.insert(m_columns.begin() + col, Column{title, std::max(width, 0)});
    UpdateVirtualSize();
    return col;
}

int CThumbnailGrid::GetColumnWidth(int col) const
{
    return col >= 0 && col < int(m_columns.size()) ? m_columns[size_t(col)].width : 0;
}

wxString CThumbnailGrid::GetColumnTitle(int col) const
{
    return col >= 0 && col < int(m_columns.size()) ? m_columns[size_t(col)].title : wxString();
}

// ---- Items ----

int CThumbnailGrid::InsertItem(int index, const wxString& text, int image)
{
    index = std::clamp(index, 0, int(m_items.size()));
    Item item;
    item.texts.push_back(text);
    item.image = image;
    m_items.insert(m_items.begin() + index, std::move(item));
    // Keeps the focus on the same item when the new one pushes it down. Without a focus the value
    // is -1, which is below any clamped index and stays as it is.
    if (m_nFocused >= index)
        ++m_nFocused;
    UpdateVirtualSize();
    Refresh();
    return index;
}

bool CThumbnailGrid::DeleteItem(int item)
{
    if (!ValidItem(item))
        return false;
    // Read before the erase, because the item is gone when the event is sent.
    const bool wasSelected = m_items[size_t(item)].selected;
    m_items.erase(m_items.begin() + item);
    if (m_nFocused == item)
        m_nFocused = -1;
    else if (m_nFocused > item)
        --m_nFocused;
    // The items behind the removed one have new indexes, so the range anchor and a half-finished
    // press could point at the wrong item. Both are given up.
    m_nAnchor = -1;
    m_bPressPending = false;
    UpdateVirtualSize();
    Refresh();
    // Sent last, when the list and focus agree again, and with -1 since the item no longer exists.
    if (wasSelected)
        Notify(wxEVT_THUMBGRID_SELECTION_CHANGED, -1);
    return true;
}

// Images go along with the items, so AddImage counts from 0 again. Unlike DeleteItem this sends no
// selection event, even when items were selected.
void CThumbnailGrid::DeleteAllItems()
{
    NewGeneration();
    m_items.clear();
    m_images.clear();
    m_nFocused = m_nAnchor = -1;
    m_bPressPending = false;
    UpdateVirtualSize();
    Scroll(0, 0);
    Refresh();
}

void CThumbnailGrid::SetItemText(int item, int col, const wxString& text)
{
    if (!ValidItem(item) || col < 0)
        return;
    auto& texts = m_items[size_t(item)].texts;
    // Texts grow only as far as they are set. Columns skipped on the way are empty, and
    // GetItemText returns an empty string for those past the end.
    if (size_t(col) >= texts.size())
        texts.resize(size_t(col) + 1);
    texts[size_t(col)] = text;
    Refresh();
}

wxString CThumbnailGrid::GetItemText(int item, int col) const
{
    if (!ValidItem(item) || col < 0)
        return {};
    const auto& texts = m_items[size_t(item)].texts;
    return size_t(col) < texts.size() ? texts[size_t(col)] : wxString();
}

void CThumbnailGrid::SetItemImage(int item, int image)
{
    if (ValidItem(item)) {
        m_items[size_t(item)].image = image;
        Refresh();
    }
}

int CThumbnailGrid::GetItemImage(int item) const
{
    return ValidItem(item) ? m_items[size_t(item)].image : -1;
}

void CThumbnailGrid::SetItemData(int item, long data)
{
    if (ValidItem(item))
        m_items[size_t(item)].data = data;
}

long CThumbnailGrid::GetItemData(int item) const
{
    return ValidItem(item) ? m_items[size_t(item)].data : 0;
}

void CThumbnailGrid::SetItemPosition(int item, wxPoint pos)
{
    if (!ValidItem(item))
        return;
    // Unscrolled coordinates of the cell's top left corner. The report view ignores them but they
    // are kept, so switching back restores the icon layout.
    m_items[size_t(item)].pos = pos;
    UpdateVirtualSize();
    Refresh();
}

wxPoint CThumbnailGrid::GetItemPosition(int item) const
{
    return ValidItem(item) ? m_items[size_t(item)].pos : wxPoint();
}

int CThumbnailGrid::CellWidth() const
{
    // The 2 extra pixels leave one on each side for the selection frame: images 96 wide give cells
    // of 98, and GetItemImageRect then starts the image 1 pixel in.
    return m_nCellWidth > 0 ? m_nCellWidth : m_imageSize.x + 2;
}

int CThumbnailGrid::LabelHeight() const
{
    return m_nLabelLines * GetCharHeight() + 4;
}

void CThumbnailGrid::SetLabelLines(int lines)
{
    // This changes the cell height but moves no item; positions stay as the caller set them.
    m_nLabelLines = std::clamp(lines, 1, 2);
    UpdateVirtualSize();
    Refresh();
}

// Holds what PaintIcon drew last, so it lags behind SetItemText until the next paint and is not
// updated in the report view or for items out of sight.
const std::vector<wxString>& CThumbnailGrid::GetDrawnLabel(int item) const
{
    return ValidItem(item) ? m_items[size_t(item)].drawnLabel : kNoLabel;
}

int CThumbnailGrid::ReportWidth() const
{
    int width = 0;
    for (const Column& c : m_columns)
        width += c.width;
    return width;
}

wxRect CThumbnailGrid::GetItemRect(int item) const
{
    if (!ValidItem(item))
        return {};
    // The width is at least 1, because a row without columns would be an empty rectangle that
    // meets no visible area.
    if (m_view == VIEW_REPORT)
        return {0, kHeaderHeight + item * kRowHeight, std::max(ReportWidth(), 1), kRowHeight};
    const wxPoint p = m_items[size_t(item)].pos;
    return {p.x, p.y, CellWidth(), m_imageSize.y + 2 + LabelHeight()};
}

wxRect CThumbnailGrid::GetItemImageRect(int item) const
{
    if (!ValidItem(item))
        return {};
    const wxPoint p = m_items[size_t(item)].pos;
    return {p.x + (CellWidth() - m_imageSize.x) / 2, p.y, m_imageSize.x, m_imageSize.y};
}

void CThumbnailGrid::UpdateVirtualSize()
{
    int right = 0, bottom = 0;
    if (m_view == VIEW_REPORT) {
        right = ReportWidth();
        bottom = kHeaderHeight + int(m_items.size()) * kRowHeight;
    } else {
        for (int i = 0; i < int(m_items.size()); ++i) {
            const wxRect r = GetItemRect(i);
            // GetRight and GetBottom name the last pixel inside, hence the + 1: a cell at x 100
            // with width 98 ends at pixel 197 and needs a virtual width of 198.
            right = std::max(right, r.GetRight() + 1);
            bottom = std::max(bottom, r.GetBottom() + 1);
        }
    }
    SetVirtualSize(right, bottom);
}

// ---- Selection ----

void CThumbnailGrid::SelectItem(int item, bool select)
{
    if (!ValidItem(item) || m_items[size_t(item)].selected == select)
        return;
    m_items[size_t(item)].selected = select;
    // Item rectangles are in unscrolled coordinates and RefreshRect takes client ones, so the
    // corner is shifted by the scroll position; the size stays the same.
    RefreshRect(wxRect(CalcScrolledPosition(GetItemRect(item).GetTopLeft()), GetItemRect(item).GetSize()));
}

bool CThumbnailGrid::IsSelected(int item) const
{
    return ValidItem(item) && m_items[size_t(item)].selected;
}

void CThumbnailGrid::SelectAll(bool select)
{
    for (Item& item : m_items)
        item.selected = select;
    Refresh();
}

int CThumbnailGrid::GetSelectedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
}

std::vector<int> CThumbnailGrid::GetSelectedItems() const
{
    std::vector<int> selected;
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[size_t(i)].selected)
            selected.push_back(i);
    return selected;
}

// Steps through the selection: start with -1 and pass each result back in until -1 is returned.
int CThumbnailGrid::GetNextSelected(int after) const
{
    for (int i = std::max(after + 1, 0); i < int(m_items.size()); ++i)
        if (m_items[size_t(i)].selected)
            return i;
    return -1;
}

void CThumbnailGrid::SetFocusedItem(int item)
{
    // An invalid index removes the focus but leaves the anchor. A valid one also becomes the start
    // of the next Shift range; the selection itself does not change.
    m_nFocused = ValidItem(item) ? item : -1;
    if (m_nFocused >= 0)
        m_nAnchor = m_nFocused;
    Refresh();
}

void CThumbnailGrid::EnsureVisible(int item)
{
    if (!ValidItem(item))
        return;
    const wxRect r = GetItemRect(item);
    int ppuX = 1, ppuY = 1;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    const wxPoint start = GetViewStart();
    const wxSize client = GetClientSize();
    // GetViewStart counts scroll units, so it is turned into pixels here and back into units for
    // Scroll.
    int x = start.x * std::max(ppuX, 1), y = start.y * std::max(ppuY, 1);
    // Moves no further than needed. With a view 300 high at y 0 and an item on pixels 280 to 379,
    // y becomes 379 + 1 - 300 = 80, which is 10 units of 8.
    if (r.GetTop() < y)
        y = r.GetTop();
    else if (r.GetBottom() >= y + client.y)
        y = r.GetBottom() + 1 - client.y;
    if (r.GetLeft() < x)
        x = r.GetLeft();
    else if (r.GetRight() >= x + client.x)
        x = r.GetRight() + 1 - client.x;
    Scroll(std::max(x, 0) / std::max(ppuX, 1), std::max(y, 0) / std::max(ppuY, 1));
}

// ---- View and hit test ----

void CThumbnailGrid::SetView(View view)
{
    if (m_view == view)
        return;
    // The two layouts differ in extent, so the scroll range is recomputed and the view returns to
    // the top. Selection, focus and icon positions carry over.
    m_view = view;
    UpdateVirtualSize();
    Scroll(0, 0);
    Refresh();
}

int CThumbnailGrid::HitTest(wxPoint p) const
{
    if (m_view == VIEW_REPORT) {
        // The header test must come before the division: a point 3 pixels above the first row
        // would give -3 / kRowHeight, which truncates to row 0.
        if (p.y < kHeaderHeight || p.x < 0 || p.x >= std::max(ReportWidth(), 1))
            return -1;
        const int row = (p.y - kHeaderHeight) / kRowHeight;
        return ValidItem(row) ? row : -1;
    }
    // Later items are drawn over earlier ones, so the last one containing the point wins.
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (GetItemRect(i).Contains(p))
            return i;
    return -1;
}

int CThumbnailGrid::HitTestClient(wxPoint clientPoint) const
{
    return HitTest(CalcUnscrolledPosition(clientPoint));
}

// ---- Thumbnails from workers ----

void CThumbnailGrid::PostToGrid(unsigned generation, std::function<void(CThumbnailGrid&)> work)
{
    // Spares the event queue work that is already outdated.
    if (generation != m_generation.load())
        return;
    // CallAfter runs the work later on the user-interface thread, where touching the grid is
    // allowed. The generation is compared again there because the list may have been replaced
    // while the call waited, and an old thumbnail would land on a new item.
    CallAfter([this, generation, work = std::move(work)] {
        if (generation == m_generation.load())
            work(*this);
    });
}

CThumbnailGrid::Placement CThumbnailGrid::FitInBox(int w, int h, int boxWidth, int boxHeight)
{
    Placement p;
    if (w <= 0 || h <= 0)
        return p;
    // The smaller ratio keeps the whole picture inside the box: 400 x 300 in 100 x 100 gives scale
    // 0.25, size 100 x 75, x 0 and y 12 (12.5 cut). Pictures smaller than the box are enlarged.
    const float scale = std::min(float(boxWidth) / float(w), float(boxHeight) / float(h));
    p.width = int(float(w) * scale);
    p.height = int(float(h) * scale);
    p.x = int((float(boxWidth) - float(w) * scale) * 0.5f);
    p.y = int((float(boxHeight) - float(h) * scale) * 0.5f);
    return p;
}

// Works on wxImage alone, not on wxBitmap, which belongs to the user-interface thread. The result
// has the full box size with white margins, so PaintIcon can draw it without centring.
wxImage CThumbnailGrid::MakeThumbnail(const wxImage& picture, int boxWidth, int boxHeight)
{
    if (!picture.IsOk() || boxWidth <= 0 || boxHeight <= 0)
        return {};
    const Placement p = FitInBox(picture.GetWidth(), picture.GetHeight(), boxWidth, boxHeight);
    wxImage box(boxWidth, boxHeight);
    box.SetRGB(wxRect(0, 0, boxWidth, boxHeight), 255, 255, 255);
    // Very flat pictures can round to nothing: 1000 x 2 in a box 100 wide has height int(0.2) = 0,
    // which Scale cannot produce. They give a plain white box.
    if (p.width <= 0 || p.height <= 0)
        return box;
    wxImage scaled = picture.Scale(p.width, p.height, wxIMAGE_QUALITY_BICUBIC);
    if (scaled.HasAlpha()) {
        // Blend onto the white box.
        const unsigned char* alpha = scaled.GetAlpha();
        unsigned char* rgb = scaled.GetData();
        // Each channel is weighted by alpha against 255: value 100 with alpha 128 gives (12800 +
        // 32385) / 255 = 177.
        for (int i = 0; i < p.width * p.height; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = static_cast<unsigned char>((rgb[i * 3 + c] * alpha[i] + 255 * (255 - alpha[i])) / 255);
        // The alpha is now part of the colours and must not be applied a second time by Paste.
        scaled.ClearAlpha();
    }
    box.Paste(scaled, p.x, p.y);
    return box;
}

// ---- Painting ----

void CThumbnailGrid::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so all drawing below uses the unscrolled
    // coordinates of GetItemRect. The visible rectangle is converted to match.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    const wxRect visible(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    if (m_view == VIEW_REPORT) {
        PaintReport(dc, visible);
        return;
    }
    // The ascending order must stay: HitTest searches from the end because later items lie on top.
    for (int i = 0; i < int(m_items.size()); ++i)
        PaintIcon(dc, i, visible);
}

void CThumbnailGrid::PaintIcon(wxDC& dc, int i, const wxRect& visible)
{
    const wxRect cell = GetItemRect(i);
    if (!cell.Intersects(visible))
        return;
    Item& item = m_items[size_t(i)];
    const wxRect imageRect = GetItemImageRect(i);
    const wxBitmap& bitmap = GetImage(item.image);
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, imageRect.GetTopLeft());
    else {
        dc.SetPen(wxPen(wxColour(200, 200, 200)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(imageRect);
    }
    // For an image 96 high at y 0 the last image row is 95 and the label starts at 98, which
    // leaves room for the selection frame. Its height of LabelHeight() - 1 ends it one pixel above
    // the cell's lower edge.
    const wxRect label(cell.x, imageRect.GetBottom() + 3, cell.width, LabelHeight() - 1);
    if (item.selected) {
        dc.SetPen(wxPen(kSelection, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(imageRect).Inflate(1));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kSelection));
        dc.DrawRectangle(label);
    }
    dc.SetTextForeground(item.selected ? *wxWHITE : *wxBLACK);
    // Kept in the item so that GetDrawnLabel reports exactly the lines painted here.
    item.drawnLabel = LabelLines(item.texts.empty() ? wxString() : item.texts[0], dc, cell.width - 2, m_nLabelLines);
    dc.DrawLabel(JoinLines(item.drawnLabel), label, wxALIGN_CENTRE);
    if (i == m_nFocused && HasFocus()) {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(label);
    }
}

void CThumbnailGrid::PaintReport(wxDC& dc, const wxRect& visible)
{
    const int width = ReportWidth();
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(wxBrush(wxColour(236, 236, 236)));
    // The header is drawn at unscrolled y 0, so it scrolls away with the rows.
    int x = 0;
    for (const Column& c : m_columns) {
        if (c.width > 0) {
            dc.DrawRectangle(x, 0, c.width, kHeaderHeight);
            dc.SetTextForeground(*wxBLACK);
            dc.DrawLabel(c.title, wxRect(x + 4, 0, c.width - 8, kHeaderHeight), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
        }
        x += c.width;
    }
    for (int i = 0; i < int(m_items.size()); ++i) {
        const wxRect row = GetItemRect(i);
        if (!row.Intersects(visible))
            continue;
        const Item& item = m_items[size_t(i)];
        if (item.selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kSelection));
            dc.DrawRectangle(0, row.y, width, kRowHeight);
        }
        dc.SetTextForeground(item.selected ? *wxWHITE : *wxBLACK);
        x = 0;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const int w = m_columns[c].width;
            // Text has 4 pixels of padding on each side, so a column of 8 or less has no room for
            // any. A column 60 wide gives the text 52. Items may hold fewer texts than there are
            // columns.
            if (w > 8 && c < item.texts.size()) {
                const wxString text = wxControl::Ellipsize(item.texts[c], dc, wxELLIPSIZE_END, w - 8);
                dc.DrawLabel(text, wxRect(x + 4, row.y, w - 8, kRowHeight), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
            }
            x += w;
        }
        if (i == m_nFocused && HasFocus()) {
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(0, row.y, width, kRowHeight);
        }
    }
}

// ---- Mouse and keys ----

void CThumbnailGrid::Notify(wxEventType type, int item, wxPoint point)
{
    // Handlers run before Notify returns, on the caller's stack. Item -1 means that the event
    // belongs to no single item.
    CThumbnailGridEvent event(type, GetId(), item, point);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

// A click selects the item alone; Ctrl toggles it; Shift selects the range from the anchor.
void CThumbnailGrid::ClickItem(int item, bool ctrl, bool shift)
{
    // The anchor stays put, so ranges can be redrawn from it: with anchor 2, Shift on 5 selects 2
    // to 5, and Shift on 0 afterwards selects 0 to 2. With Ctrl as well, items outside the range
    // keep their state. Without a valid anchor the click is treated as one without Shift.
    if (shift && ValidItem(m_nAnchor) && ValidItem(item)) {
        const int from = std::min(m_nAnchor, item), to = std::max(m_nAnchor, item);
        for (int i = 0; i < int(m_items.size()); ++i)
            m_items[size_t(i)].selected = (i >= from && i <= to) || (ctrl && m_items[size_t(i)].selected);
        m_nFocused = item;
    } else if (ctrl && ValidItem(item)) {
        m_items[size_t(item)].selected = !m_items[size_t(item)].selected;
        m_nFocused = m_nAnchor = item;
    } else {
        // Also reached by a click on empty ground, with or without Ctrl: it clears the selection
        // but leaves focus and anchor alone. The event below is sent even when nothing changed.
        for (Item& it : m_items)
            it.selected = false;
        if (ValidItem(item)) {
            m_items[size_t(item)].selected = true;
            m_nFocused = m_nAnchor = item;
        }
    }
    Refresh();
    Notify(wxEVT_THUMBGRID_SELECTION_CHANGED, item);
}

void CThumbnailGrid::OnMouse(wxMouseEvent& event)
{
    const wxPoint client = event.GetPosition();
    const int item = HitTestClient(client);
    if (event.Moving())
        ShowTipFor(item);
    if (event.LeftDClick()) {
        // The first press of the pair has already set the selection. Clearing the pending press
        // keeps the release that follows from reducing it.
        m_bPressPending = false;
        if (item >= 0)
            Notify(wxEVT_THUMBGRID_ITEM_ACTIVATED, item, CalcUnscrolledPosition(client));
        return;
    }
    if (event.LeftDown()) {
        SetFocus();
        // A press on a selected item without keys keeps the selection, so a drag carries all
        // of it; the release without a drag then selects that item alone.
        if (item >= 0 && IsSelected(item) && !event.ControlDown() && !event.ShiftDown()) {
            m_nFocused = item;
            Refresh();
        } else {
            ClickItem(item, event.ControlDown(), event.ShiftDown());
        }
        m_nPressItem = item;
        m_pressPoint = client;
        m_bPressPending = item >= 0;
        // With the mouse captured, movement and release still arrive when the pointer leaves the
        // window.
        if (m_bPressPending && !HasCapture())
            CaptureMouse();
        return;
    }
    if (event.Dragging() && m_bPressPending) {
        const wxPoint d = client - m_pressPoint;
        // Smaller movements count as an unsteady click, and the press stays pending.
        if (std::abs(d.x) >= kDragDistance || std::abs(d.y) >= kDragDistance) {
            m_bPressPending = false;
            // Released before the event, since its handler may start a drag and drop that needs
            // the mouse itself.
            if (HasCapture())
                ReleaseMouse();
            // Reports the item and point of the press, not where the pointer has moved to since.
            Notify(wxEVT_THUMBGRID_BEGIN_DRAG, m_nPressItem, CalcUnscrolledPosition(m_pressPoint));
        }
        return;
    }
    if (event.LeftUp()) {
        if (HasCapture())
            ReleaseMouse();
        // Completes the delayed click on a selected item. With only one item selected there is
        // nothing to reduce, so no further event is sent.
        if (m_bPressPending && item == m_nPressItem && GetSelectedCount() > 1 && !event.ControlDown() &&
            !event.ShiftDown())
            ClickItem(item, false, false);
        m_bPressPending = false;
        return;
    }
    event.Skip();
}

void CThumbnailGrid::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The release may now go elsewhere, so the press is dropped and later movement cannot start a
    // drag from it.
    m_bPressPending = false;
}

void CThumbnailGrid::OnLeaveWindow(wxMouseEvent& event)
{
    ShowTipFor(-1);
    event.Skip();
}

void CThumbnailGrid::ShowTipFor(int item)
{
    // Only the icon view cuts names.
    const bool named = m_view == VIEW_ICON && ValidItem(item) && !m_items[size_t(item)].texts.empty();
    const wxString tip = named ? m_items[size_t(item)].texts[0] : wxString();
    // Movement events come in a stream, so an unchanged tip is left alone.
    if (tip == m_strTip)
        return;
    m_strTip = tip;
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(tip);
}

void CThumbnailGrid::OnKeyDown(wxKeyEvent& event)
{
    if (m_items.empty()) {
        event.Skip();
        return;
    }
    const int count = int(m_items.size());
    // Without a focus, movement counts from item 0.
    int target = m_nFocused < 0 ? 0 : m_nFocused;
    // In the icon view the arrows move to the nearest item in their direction.
    auto nearest = [this, count](int from, int dx, int dy) {
        const wxPoint a = m_items[size_t(from)].pos;
        int best = from;
        long bestScore = -1;
        for (int i = 0; i < count; ++i) {
            const wxPoint b = m_items[size_t(i)].pos;
            const int along = dx ? (b.x - a.x) * dx : (b.y - a.y) * dy;
            const int across = dx ? std::abs(b.y - a.y) : std::abs(b.x - a.x);
            if (i == from || along <= 0)
                continue;
            // Sideways distance weighs four times, which favours the same row or column. Going
            // right from (0, 0), an item at (100, 0) scores 100 and one at (40, 20) scores 20 * 4
            // + 40 = 120, so the first wins. Equal scores keep the lower index, and with nothing
            // in that direction the start item is returned.
            const long score = long(across) * 4 + along;
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                best = i;
            }
        }
        return best;
    };
    const bool report = m_view == VIEW_REPORT;
    switch (event.GetKeyCode()) {
    case WXK_LEFT: target = report ? target : nearest(target, -1, 0); break;
    case WXK_RIGHT: target = report ? target : nearest(target, 1, 0); break;
    case WXK_UP: target = report ? std::max(target - 1, 0) : nearest(target, 0, -1); break;
    case WXK_DOWN: target = report ? std::min(target + 1, count - 1) : nearest(target, 0, 1); break;
    case WXK_HOME: target = 0; break;
    case WXK_END: target = count - 1; break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Activation needs a real focus; the fallback to item 0 above serves only movement.
        if (m_nFocused >= 0)
            Notify(wxEVT_THUMBGRID_ITEM_ACTIVATED, m_nFocused);
        return;
    case 'A':
        if (event.ControlDown()) {
            SelectAll(true);
            // SelectAll is silent, so the event is sent here.
            Notify(wxEVT_THUMBGRID_SELECTION_CHANGED, -1);
            return;
        }
        event.Skip();
        return;
    default: event.Skip(); return;
    }
    // Shift extends the range and overrides Ctrl, so the range replaces the selection. Ctrl alone
    // toggles the item that the key reaches. A key that cannot move further still acts as a click
    // on the current item.
    ClickItem(target, event.ControlDown() && !event.ShiftDown(), event.ShiftDown());
    EnsureVisible(target);
}

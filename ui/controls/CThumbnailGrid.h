// A list of pictures placed at exact pixel positions: in the icon view every item is a
// thumbnail with its label under it at the position the program gave it; in the report view
// the items are rows under a header of columns (a column of width 0 is hidden). Items are
// selected with the mouse (Ctrl toggles, Shift extends) and the keys; a press on an item
// followed by a move starts a drag, which the control reports to its parent.
//
// Thumbnails are made by worker threads: a worker takes the generation of the content when it
// starts and hands each finished picture over with PostToGrid; the user-interface thread runs
// the hand-over only while the generation is still current, so pictures of a folder that was
// left meanwhile are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

class CThumbnailGrid;

// Sent to the parent: selection changed, an item activated (double click, Enter), a drag
// begun from an item. GetInt() holds the item, GetPosition() the client point of the press.
class CThumbnailGridEvent : public wxCommandEvent {
public:
    CThumbnailGridEvent(wxEventType type = wxEVT_NULL, int id = 0, int item = -1, wxPoint point = {})
        : wxCommandEvent(type, id), m_point(point)
    {
        SetInt(item);
    }
    wxEvent* Clone() const override { return new CThumbnailGridEvent(*this); }
    int GetItem() const { return GetInt(); }
    wxPoint GetPoint() const { return m_point; }

private:
    wxPoint m_point;
};

wxDECLARE_EVENT(wxEVT_THUMBGRID_SELECTION_CHANGED, CThumbnailGridEvent);
wxDECLARE_EVENT(wxEVT_THUMBGRID_ITEM_ACTIVATED, CThumbnailGridEvent);
wxDECLARE_EVENT(wxEVT_THUMBGRID_BEGIN_DRAG, CThumbnailGridEvent);

class CThumbnailGrid : public wxScrolledCanvas {
public:
    enum View { VIEW_ICON, VIEW_REPORT };

    // Height of a report row and of the header.
    static constexpr int kRowHeight = 18;
    static constexpr int kHeaderHeight = 20;
    // Pixels the mouse must move with the button down before a drag begins.
    static constexpr int kDragDistance = 4;

    CThumbnailGrid() = default;
    // imageSize: the size of every thumbnail; cellWidth: the width given to an icon item (its
    // thumbnail is centred in it, its label wrapped to it); 0 takes the thumbnail's width + 2.
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, wxSize imageSize,
                int cellWidth = 0);

    // ---- The image list ----
    wxSize GetImageSize() const { return m_imageSize; }
    // Sizes the list to n pictures, all blank until set.
    void SetImageCount(int n);
    int GetImageCount() const { return int(m_images.size()); }
    // Replaces picture i (the list grows when i lies past its end); returns i.
    int SetImage(int i, const wxBitmap& bitmap);
    int AddImage(const wxBitmap& bitmap);
    const wxBitmap& GetImage(int i) const;

    // ---- Columns ----
    int InsertColumn(int col, const wxString& title, int width);
    int GetColumnCount() const { return int(m_columns.size()); }
    int GetColumnWidth(int col) const;
    wxString GetColumnTitle(int col) const;

    // ---- Items ----
    // Inserts an item at index (past the end appends) with its label (column 0) and picture
    // (-1: none); returns its index. It lies at (0, 0) until placed.
    int InsertItem(int index, const wxString& text, int image = -1);
    bool DeleteItem(int item);
    // Removes every item and picture and begins a new generation.
    void DeleteAllItems();
    int GetItemCount() const { return int(m_items.size()); }
    void SetItemText(int item, int col, const wxString& text);
    wxString GetItemText(int item, int col = 0) const;
    void SetItemImage(int item, int image);
    int GetItemImage(int item) const;
    void SetItemData(int item, long data);
    long GetItemData(int item) const;
    // The item's top-left corner in the icon view, in content coordinates.
    void SetItemPosition(int item, wxPoint pos);
    wxPoint GetItemPosition(int item) const;
    // The item's whole rectangle in the current view, in content coordinates.
    wxRect GetItemRect(int item) const;
    // Where the item's picture is drawn in the icon view, in content coordinates.
    wxRect GetItemImageRect(int item) const;
    // Lines an icon's label may take (1 or 2): a name too long for one line keeps its end
    // whole on the last line. The item's height grows with them.
    void SetLabelLines(int lines);
    // The height of an item in the icon view.
    int GetCellHeight() const { return m_imageSize.y + 2 + LabelHeight(); }
    // The lines the last painting drew under the item's picture (none before it was painted).
    const std::vector<wxString>& GetDrawnLabel(int item) const;

    // ---- Selection ----
    void SelectItem(int item, bool select = true);
    bool IsSelected(int item) const;
    void SelectAll(bool select = true);
    int GetSelectedCount() const;
    // The selected items in ascending order.
    std::vector<int> GetSelectedItems() const;
    // The first selected item after `after` (-1 starts from the beginning); -1 when none.
    int GetNextSelected(int after) const;
    void SetFocusedItem(int item);
    int GetFocusedItem() const { return m_nFocused; }
    void EnsureVisible(int item);

    // ---- View and hit test ----
    void SetView(View view);
    View GetView() const { return m_view; }
    // The item under a point in content coordinates (the top item where they overlap); -1
    // when none.
    int HitTest(wxPoint contentPoint) const;
    // The same for a point in the window's client coordinates.
    int HitTestClient(wxPoint clientPoint) const;

    // ---- Thumbnails from workers ----
    // The generation of the current content; any thread.
    unsigned GetGeneration() const { return m_generation.load(); }
    // Makes every hand-over of an earlier generation void; returns the new one.
    unsigned NewGeneration() { return ++m_generation; }
    // Any thread: runs work on the user-interface thread when, by then, the content is still of
    // the generation. The owner must stop its workers before the control is destroyed.
    void PostToGrid(unsigned generation, std::function<void(CThumbnailGrid&)> work);

    // Where a w x h picture is drawn in a box, keeping its proportions: the scale is the
    // smaller of box/w and box/h in single precision (small pictures are enlarged), the
    // drawn size and the offset that centres it are truncated.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static Placement FitInBox(int w, int h, int boxWidth, int boxHeight);
    // A boxWidth x boxHeight thumbnail of a picture on white, scaled with high quality; an
    // empty image for a picture without pixels. Any thread.
    static wxImage MakeThumbnail(const wxImage& picture, int boxWidth, int boxHeight);

private:
    struct Item {
        std::vector<wxString> texts;
        int image = -1;
        long data = 0;
        wxPoint pos;
        bool selected = false;
        std::vector<wxString> drawnLabel;
    };
    struct Column {
        wxString title;
        int width = 0;
    };

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    // The whole name of the icon under the pointer as the window's tip.
    void ShowTipFor(int item);
    void PaintIcon(wxDC& dc, int item, const wxRect& visible);
    void PaintReport(wxDC& dc, const wxRect& visible);
    void ClickItem(int item, bool ctrl, bool shift);
    void Notify(wxEventType type, int item, wxPoint point = {});
    void UpdateVirtualSize();
    int LabelHeight() const;
    int CellWidth() const;
    int ReportWidth() const;
    bool ValidItem(int item) const { return item >= 0 && item < int(m_items.size()); }

    wxSize m_imageSize;
    int m_nCellWidth = 0;
    int m_nLabelLines = 1;
    wxString m_strTip;   // the whole name shown on hover
    View m_view = VIEW_ICON;
    std::vector<wxBitmap> m_images;
    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    int m_nFocused = -1;
    int m_nAnchor = -1;
    // A press waiting to become a click or a drag.
    int m_nPressItem = -1;
    wxPoint m_pressPoint;
    bool m_bPressPending = false;
    std::atomic<unsigned> m_generation{0};
};

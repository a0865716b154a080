// The photo-filling panel: page "浏览图片" of the resource pane. It keeps the photos the user
// imported (76 x 76 thumbnails), tells how many placeholders of the open documents are still
// empty, lets a photo be dragged from the list onto a placeholder of the active document, and
// starts the main frame's filling of every empty placeholder.
#pragma once

#include "DocRef.h"

#include "PhotoFilling.h"

#include <string>
#include <utility>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

class CTesvanDoc;
class CTesvanView;
class CThumbnailGrid;
class CThumbnailGridEvent;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// The panel's message: recount the photos needed (sent by the filling when it has handed out
// the photos).
constexpr unsigned WM_UPDATE_PHOTO_COUNT = 1553;

class CMbLoadImageDlg : public wxPanel {
public:
    enum {
        IDC_PHOTO_LIST = 1001,
        IDC_IMPORT = 1030,
        IDC_AUTO_FILL = 1031,
        IDC_COUNT = 1173,
        IDC_CLEAR = 1174,
        IDC_DELETE = 1175,
        TIMER_ATTENTION = 555,
    };
    static constexpr int kThumbSize = 76;

    CMbLoadImageDlg();
    ~CMbLoadImageDlg() override;
    bool Create(wxWindow* parent, int id);

    // Recounts the placeholders of every open document and shows the count; returns the number
    // of documents.
    int UpdatePhotoCount();
    int GetPhotosNeeded() const { return m_nPhotosNeeded; }

    // Rows appended to the list by the import window join the panel's rows.
    void AdoptListRows();

    // The rows as the filling reads and marks them (the user-interface thread only).
    std::vector<PhotoRow>& Rows() { return m_rows; }
    void RowsChanged();
    // "清空" and "删除".
    void ClearPhotos();
    void DeleteSelectedPhotos();

    // Timer 555: the frame around "导入相片" blinks until the button is used or the panel hides.
    void StartAttentionTimer();
    bool IsAttentionShown() const { return m_attention.IsRunning(); }

    CThumbnailGrid* GetList() const { return m_pList; }

private:
    void OnButton(wxCommandEvent& event);
    void OnImport();
    void OnBeginDrag(CThumbnailGridEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnUpdateCount(class CUserMessageEvent& event);
    void OnAttentionTimer(wxTimerEvent& event);
    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // The placeholder of the target document's first view under a screen point: its layer
    // index (-1 when none), the view, and the box of its ticks.
    int PlaceholderUnder(const wxPoint& screen, CTesvanView** view, RECT* box);
    void EndDrag();
    // The rows' texts and positions in the list after a change.
    void PlaceRows();
    void ShowRow(int item);
    CTesvanDoc* Target() const;

    CThumbnailGrid* m_pList = nullptr;
    wxTextCtrl* m_pCount = nullptr;
    wxButton* m_pImport = nullptr;
    // The hints with their texts, wrapped to the pane's width.
    std::vector<std::pair<wxStaticText*, wxString>> m_hints;
    int m_nHintWidth = 0;
    std::vector<PhotoRow> m_rows;
    int m_nPhotosNeeded = 0;

    bool m_bDragging = false;
    int m_nDragRow = -1;
    DocRef m_target;   // the document a photo is dragged onto; null once it closed
    CTesvanView* m_pTickView = nullptr;
    bool m_bTicksShown = false;

    wxTimer m_attention;
    bool m_bFrameShown = false;
    static bool s_bAttentionRed;
};

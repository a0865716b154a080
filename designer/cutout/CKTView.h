// The cut-out editor's canvas: owns the working picture and its untouched copy, shows it in
// one of four view modes at a zoom over a checkerboard or the background colour, and turns
// the mouse into the editor's tools (key-colour picks and line samples, the manual run, the
// alpha brushes, the lasso, polygon, rectangle and ellipse selections with marching ants,
// zoom and pan). Rubber bands and ants are overlays drawn by the paint handler. It paints
// from a bitmap of the shown part at the window's scale, composed only while no run is
// changing the picture.
#pragma once

#include "WinTypes.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class CKTDlg;
class PxImage;

class CKTView : public wxPanel {
public:
    enum ViewMode { VIEW_SOURCE = 0, VIEW_TRANSPARENT = 1, VIEW_MASK = 2, VIEW_FILTERED = 3 };
    enum Tool {
        TOOL_MANUAL = -1, TOOL_PICK = 0, TOOL_LASSO = 1, TOOL_POLYGON = 2, TOOL_ERASER = 3, TOOL_LIGHTEN = 4,
        TOOL_DEEPEN = 5, TOOL_RESTORE = 6, TOOL_RECT = 7, TOOL_ELLIPSE = 8, TOOL_LINE = 9, TOOL_ZOOM = 11,
        TOOL_PAN = 12
    };
    static constexpr size_t kMaxPoints = 3000;

    CKTView(wxWindow* parent, CKTDlg* editor);
    ~CKTView() override;

    // Takes an untouched copy and a working copy of the source and fits it into the window.
    void SetSourceImage(const PxImage& source);
    PxImage* GetWorking() const { return m_working.get(); }
    // Undo and redo swap the working picture itself.
    std::unique_ptr<PxImage>& WorkingSlot() { return m_working; }
    const PxImage* GetUntouched() const { return m_untouched.get(); }
    // The working picture becomes a full copy of the untouched one again.
    void RestoreUntouched();

    void SetViewMode(int mode);
    int GetViewMode() const { return m_viewMode; }
    void SetTool(int tool);
    int GetTool() const { return m_tool; }
    void UpdateCursor();
    // Zoom that shows the whole picture with a 5-pixel margin, never above 1.
    void FitToWindow();
    void SetZoom(double zoom);
    double GetZoom() const { return m_zoom; }
    void ZoomIn();
    void ZoomOut();
    void SetBackground(bool use, unsigned long colour);
    // Re-renders the picture into the shown bitmap; keeps the last one while a run holds it.
    void Rebuild();
    // False ignores the mouse and keeps the last bitmap (a run is changing the working picture).
    void SetInputEnabled(bool enabled);
    bool IsInputEnabled() const { return m_inputEnabled; }

    // Where the zoomed picture lies in client coordinates.
    wxRect ImageRect() const;
    // Picture pixel (rows from the top) under a client point; false outside the picture.
    bool ClientToPicture(const wxPoint& client, long& x, long& y) const;
    wxPoint PictureToClient(long x, long y) const;
    // Whether a click there closes the polygon: within 3 screen pixels of its first point.
    bool NearFirstPoint(const wxPoint& client) const;

    // The alpha brush at a client point: 0 clears, -2 lightens, -1 deepens, 255 restores.
    void ApplyBrush(const wxPoint& client, int level);
    // The polygon (clamped to the picture) becomes the working picture's selection; ants start.
    void ApplyPolygon();
    // Deletes the selection and the polygon, ending any lasso, polygon or line in progress.
    void DropSelection();
    bool IsPolygonInProgress() const { return m_bInProgress; }
    // Ends a polygon or line in progress (Esc); false when none was.
    bool CancelInProgress();
    void MakeBrushCursor();
    // Moves every polygon point and makes the moved polygon the selection again.
    void NudgePolygon(long dx, long dy);

    std::vector<POINT> m_points;   // picture coordinates, rows from the top
    COLORREF m_crKey = RGB(0, 0, 255);
    long m_nBrushSize = 10;
    long m_nSoftening = 1;
    long m_nThreshold = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnAntsTimer(wxTimerEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    void EndDrag();
    void PickKeyColor(const wxPoint& release);
    void SampleLine(const wxPoint& release);
    void PolygonStep(const wxPoint& release);
    void ShapeSelection(const wxPoint& release);
    void ZoomToRubberBand(const wxPoint& release);
    void ShowStatus(const wxPoint& client);
    void ClampScroll();
    void DrawOverlays(wxDC& dc);
    void DrawAnts(wxDC& dc);
    bool CanEdit() const;
    // Composes the part of the picture the window shows, in the view mode, into m_shown.
    void Compose();

    CKTDlg* m_pEditor;
    std::unique_ptr<PxImage> m_working;
    std::unique_ptr<PxImage> m_untouched;
    wxImage m_shownImage;           // the shown part as composed, one pixel per screen pixel
    wxBitmap m_shown;
    wxRect m_shownRect;             // where it lies in client coordinates
    wxRect m_shownAt;               // the picture's place and the client size it was composed for
    wxSize m_shownClient;
    int m_viewMode = VIEW_SOURCE;
    int m_tool = TOOL_PICK;
    double m_zoom = 1.0;
    bool m_bFitted = true;
    wxPoint m_scroll;
    bool m_bUseBackground = false;
    unsigned long m_crBackground = 0xFFFFFF;
    bool m_inputEnabled = true;

    // Mouse state.
    bool m_bDragging = false;       // rubber band, lasso or brush stroke
    bool m_bInProgress = false;     // polygon or line in progress
    bool m_bDoubleClick = false;
    wxPoint m_anchor, m_prev;       // client points
    wxPoint m_lineStart;            // client point where a line sample began
    wxPoint m_panScroll, m_panStart;

    // Marching ants.
    wxTimer m_ants;
    int m_antsPhase = 0;

    wxCursor m_brushCursor;
};

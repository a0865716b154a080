// The cut-out editor's canvas: owns the working picture and its untouched copy, shows it in
// one of four view modes at a zoom that fits the window, and turns clicks into tool actions.
// It paints from a bitmap rebuilt on the UI thread only while no run is changing the picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <functional>
#include <memory>

class PxImage;

class CKTView : public wxPanel {
public:
    enum ViewMode { VIEW_SOURCE = 0, VIEW_TRANSPARENT = 1, VIEW_MASK = 2, VIEW_FILTERED = 3 };
    enum Tool { TOOL_PICK = 0, TOOL_ZOOM = 11 };

    explicit CKTView(wxWindow* parent);
    ~CKTView() override;

    // Takes a working copy and an untouched copy of the source; the source itself is not kept.
    void SetSourceImage(const PxImage& source);
    PxImage* GetWorking() const { return m_working.get(); }
    const PxImage* GetUntouched() const { return m_untouched.get(); }

    void SetViewMode(int mode);
    int GetViewMode() const { return m_viewMode; }
    void SetTool(int tool) { m_tool = tool; }
    int GetTool() const { return m_tool; }
    // Zoom that shows the whole picture in the window, never above 1.
    void FitToWindow();
    void SetZoom(double zoom);
    double GetZoom() const { return m_zoom; }
    void SetBackground(bool use, unsigned long colour);
    // Re-renders the picture into the shown bitmap (UI thread; not while a run holds the picture).
    void Rebuild();
    // False ignores clicks and keeps the last bitmap (a run is changing the working picture).
    void SetInputEnabled(bool enabled) { m_inputEnabled = enabled; }

    // Picture pixel (rows counted from the top) under a client point; false outside the picture.
    bool ClientToPicture(const wxPoint& client, long& x, long& y) const;

    // Called after a pick with the picked colour.
    std::function<void(unsigned char r, unsigned char g, unsigned char b)> onPick;

    long m_nBrushSize = 10;
    long m_nSoftening = 2;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    wxPoint Origin() const;

    std::unique_ptr<PxImage> m_working;
    std::unique_ptr<PxImage> m_untouched;
    wxBitmap m_shown;
    int m_viewMode = VIEW_SOURCE;
    int m_tool = TOOL_PICK;
    double m_zoom = 1.0;
    bool m_bFitted = true;
    bool m_bUseBackground = false;
    unsigned long m_crBackground = 0xFFFFFF;
    bool m_inputEnabled = true;
};

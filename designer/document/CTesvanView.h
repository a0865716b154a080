// The picture view: a scrolled window in the document's child frame that shows the design at
// the document's zoom, centred when it is smaller than the window. It paints the last composed
// picture and composes anew when the document says the picture changed, never waiting for a
// job that holds the picture.
#pragma once

#include "CTesvanDoc.h"

#include <wx/bitmap.h>
#include <wx/docview.h>
#include <wx/scrolwin.h>

class CTesvanView : public wxView, public CDocView {
    wxDECLARE_DYNAMIC_CLASS(CTesvanView);

public:
    CTesvanView() = default;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    CTesvanDoc* GetDocument() const { return static_cast<CTesvanDoc*>(wxView::GetDocument()); }

    // What the document asks of its views.
    bool HasWindow() const override { return m_pCanvas != nullptr; }
    void ResetSelection() override;
    RECT GetImageRect() override;
    RECT GetSelectionRect() const override { return m_rcSelection; }
    void SetSelectionRect(const RECT& rect) override { m_rcSelection = rect; }
    POINT GetScrollPosition() const override;
    POINT ViewToImage(POINT p) const override;
    void UpdateBrushCursor() override {}
    bool FlattenToImage(PxImage&) override { return false; }

private:
    void Compose();
    wxRect ImageRect() const;

    wxScrolledCanvas* m_pCanvas = nullptr;
    wxBitmap m_composed;
    RECT m_rcSelection{};
};

// A document's view for tests without a display: zoom 1, not scrolled, the picture at the
// client's origin, no selection, nothing drawn.
#pragma once

#include "CPictureDoc.h"
#include "PxImage.h"

class StillView : public CDocView {
public:
    explicit StillView(CPictureDoc& doc) : m_doc(doc) {}
    bool HasWindow() const override { return true; }
    void ResetSelection() override {}
    // The picture's own size; a test that fixes the rectangle overrides it.
    RECT GetImageRect() override
    {
        PxImage* p = m_doc.m_pImage;
        return p ? RECT{0, 0, LONG(p->GetWidth()), LONG(p->GetHeight())} : RECT{};
    }
    RECT GetSelectionRect() const override { return RECT{}; }
    void SetSelectionRect(const RECT&) override {}
    POINT GetScrollPosition() const override { return POINT{0, 0}; }
    POINT ViewToImage(POINT p) const override { return p; }
    void UpdateBrushCursor() override {}
    bool FlattenToImage(PxImage&) override { return false; }

private:
    CPictureDoc& m_doc;
};

// The text layers' blocks as a frame laid them out, kept from one frame to the next: placing a
// block's characters one by one and drawing its blurred shadow cost more than drawing the block,
// and neither changes while the text, its settings, the zoom and the view's size stay the same.
#pragma once

#include "GdiFont.h"
#include "PxImage.h"
#include "WinTypes.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CTextBlocks {
public:
    // One line of a block: where each character goes and how wide the measuring says it is,
    // with the layouts the measuring made on the block's context (none for a space, which is
    // measured as a comma), drawn again rather than made anew; and its shadow picture.
    struct Line {
        std::vector<std::string> chars;
        std::vector<double> x;
        std::vector<double> width;
        std::vector<PangoLayout*> measured;
        std::vector<bool> colour;            // drawn from a colour font (emoji)
        long top = 0;
        cairo_surface_t* shadow = nullptr;   // null: no shadow, or a clear one
        RECT ink = {};                       // the shadow's pixels that are not clear
        bool shadowClear = false;            // the shadow has no pixel that is not clear
        // The shadow stretched to the device pixels around its ink, for a block drawn straight
        // at whole pixels, and where that box lies from the block's origin.
        cairo_surface_t* stretched = nullptr;
        RECT stretchedBox = {};
        // The outline the border strokes, in device space, made where the block's origin fell on
        // the device at borderAt: the glyphs' outlines cost more to make than to stroke.
        cairo_path_t* border = nullptr;
        POINT borderAt = {};

        Line() = default;
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;
        ~Line();
    };

    // A block laid out at one zoom for one view size.
    struct Block {
        PxTextInfo info;
        double zoom;
        SIZE area;                           // the view's size, which the shadow pictures take
        GdiFont font;
        SIZE extent = {};                    // the longest line measured whole
        SIZE lineBox = {};
        bool laidOut = false;
        cairo_matrix_t layoutsFor = {};      // the drawing matrix the layouts are made for
        double running = 0;                  // the block's width as its characters widened it
        long lastTop = 0;
        std::vector<std::unique_ptr<Line>> lines;

        Block(const PxTextInfo& text, const LOGFONTA& lf, double atZoom, SIZE shadowArea);
        bool Matches(const PxTextInfo& text, double atZoom, SIZE shadowArea) const;
    };

    CTextBlocks();
    ~CTextBlocks();
    CTextBlocks(const CTextBlocks&) = delete;
    CTextBlocks& operator=(const CTextBlocks&) = delete;

    // Starts a frame: blocks not asked for again before EndFrame are then dropped.
    void BeginFrame();
    void EndFrame();
    // The block kept for the layer when it was laid out from the same text and settings at the
    // same zoom and view size, else null.
    Block* Find(const PxImage* layer, const PxTextInfo& text, double zoom, SIZE area);
    // Keeps a block laid out for the layer in place of what was kept for it.
    void Keep(const PxImage* layer, std::unique_ptr<Block> block);
    void Clear();
    size_t Count() const { return m_blocks.size(); }

private:
    struct Entry {
        std::unique_ptr<Block> block;
        bool used = false;
    };
    // Keys are only compared, never followed: a block matches by what it was laid out from.
    std::unordered_map<const PxImage*, Entry> m_blocks;
};

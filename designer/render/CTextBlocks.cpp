// Text blocks kept between frames, matched by everything their layout and shadows depend on.
#include "CTextBlocks.h"

#include <cstring>

// The line holds one reference to each measured layout and owns its surfaces and path; copying is
// deleted, so nothing is released twice.
CTextBlocks::Line::~Line()
{
    for (PangoLayout* layout : measured)
        if (layout)
            g_object_unref(layout);
    if (shadow)
        cairo_surface_destroy(shadow);
    if (border)
        cairo_path_destroy(border);
    if (stretched)
        cairo_surface_destroy(stretched);
}

// Holds its own copy of the text record, so a later edit of the layer's record shows up as a
// difference in Matches.
CTextBlocks::Block::Block(const PxTextInfo& text, const LOGFONTA& lf, double atZoom, SIZE shadowArea)
    : info(text), zoom(atZoom), area(shadowArea), font(lf)
{
}

bool CTextBlocks::Block::Matches(const PxTextInfo& text, double atZoom, SIZE shadowArea) const
{
    // The whole record is compared: a difference that draws nothing differently only costs a
    // new layout.
    return laidOut && zoom == atZoom && area.cx == shadowArea.cx && area.cy == shadowArea.cy &&
           std::memcmp(&info, &text, sizeof info) == 0;
}

CTextBlocks::CTextBlocks() = default;
CTextBlocks::~CTextBlocks() = default;

void CTextBlocks::BeginFrame()
{
    for (auto& [key, entry] : m_blocks)
        entry.used = false;
}

void CTextBlocks::EndFrame()
{
    std::erase_if(m_blocks, [](const auto& entry) { return !entry.second.used; });
}

CTextBlocks::Block* CTextBlocks::Find(const PxImage* layer, const PxTextInfo& text, double zoom, SIZE area)
{
    // A block that no longer matches stays in the map unmarked: Keep replaces it, or EndFrame
    // drops it.
    auto it = m_blocks.find(layer);
    if (it == m_blocks.end() || !it->second.block->Matches(text, zoom, area))
        return nullptr;
    it->second.used = true;
    return it->second.block.get();
}

void CTextBlocks::Keep(const PxImage* layer, std::unique_ptr<Block> block)
{
    // Replacing destroys the former block, so pointers Find gave for this layer end here. The mark
    // carries the new block past this frame's EndFrame.
    Entry& entry = m_blocks[layer];
    entry.block = std::move(block);
    entry.used = true;
}

void CTextBlocks::Clear()
{
    m_blocks.clear();
}

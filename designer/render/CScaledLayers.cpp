// Scaled copies of pictures, kept while the picture's change marker and storage stay the same.
#include "CScaledLayers.h"

#include "PxImage.h"

#include <new>

// A kept picture copy with the fingerprint of what it was made from. A fresh one has cx and cy 0,
// which Matches can't accept because Get refuses sizes below 1, so a new slot is filled on its
// first request.
struct CScaledLayers::Copy {
    uint64_t generation = 0;
    const BYTE* bits = nullptr;         // the storage it was made from: a rebuilt one is new
    const BYTE* alpha = nullptr;
    long width = 0, height = 0, cx = 0, cy = 0;
    bool used = false;
    PxImage image;

    // Compares the marker, both storage pointers, the source's size and the size asked for; one
    // difference is enough to make the copy anew.
    bool Matches(const PxImage& source, long w, long h) const
    {
        return generation == source.GetGeneration() && bits == source.GetBits() &&
               alpha == source.AlphaGetPointer() && width == long(source.GetWidth()) &&
               height == long(source.GetHeight()) && cx == w && cy == h;
    }
};

// The counterpart of Copy for shadow masks; the margin is part of the match as well, and drawn
// holds the shrunk mask itself.
struct CScaledLayers::ShadowCopy {
    uint64_t generation = 0;
    const BYTE* mask = nullptr;         // the mask it was made from: a rebuilt one is new
    int margin = 0;
    long width = 0, height = 0, cx = 0, cy = 0;
    bool used = false;
    std::vector<BYTE> drawn;

    bool Matches(const PxImage& layer, long w, long h) const
    {
        return generation == layer.GetGeneration() && mask == layer.YYMaskGetPointer() &&
               margin == layer.YYMaskGetMargin() && width == long(layer.GetWidth()) &&
               height == long(layer.GetHeight()) && cx == w && cy == h;
    }
};

CScaledLayers::CScaledLayers() = default;
CScaledLayers::~CScaledLayers() = default;

void CScaledLayers::BeginFrame()
{
    // Only lowers the marks; Get and GetShadow raise them again for what the frame asks for.
    for (auto& [key, copy] : m_copies)
        copy->used = false;
    for (auto& [key, copy] : m_shadows)
        copy->used = false;
}

void CScaledLayers::EndFrame()
{
    // Erasing destroys the copy, so a pointer handed out in an earlier frame is dead if its
    // picture was not asked for again.
    std::erase_if(m_copies, [](const auto& entry) { return !entry.second->used; });
    std::erase_if(m_shadows, [](const auto& entry) { return !entry.second->used; });
}

void CScaledLayers::Clear()
{
    m_copies.clear();
    m_shadows.clear();
}

const unsigned char* CScaledLayers::GetShadow(PxImage* layer, long cx, long cy)
{
    if (!layer || !layer->IsValid() || !layer->YYMaskGetPointer() || cx <= 0 || cy <= 0)
        return nullptr;
    auto& slot = m_shadows[layer];
    if (!slot)
        slot = std::make_unique<ShadowCopy>();
    ShadowCopy& copy = *slot;
    // There is one mask per layer: asking for 200 x 100 and then 100 x 50 refills the same vector,
    // so the pointer from the first call must no longer be used.
    if (!copy.Matches(*layer, cx, cy)) {
        copy.generation = layer->GetGeneration();
        bool made = false;
        try {
            made = layer->MakeDrawnShadow(copy.drawn, cx, cy);
        } catch (const std::bad_alloc&) {
            made = false;   // no memory for the copy: the shadow is drawn from its own mask
        }
        if (!made) {
            // This ends the lifetime of both slot and copy, so nothing may touch them afterwards.
            m_shadows.erase(layer);
            return nullptr;
        }
        copy.mask = layer->YYMaskGetPointer();
        copy.margin = layer->YYMaskGetMargin();
        copy.width = long(layer->GetWidth());
        copy.height = long(layer->GetHeight());
        copy.cx = cx;
        copy.cy = cy;
    }
    copy.used = true;
    return copy.drawn.data();
}

PxImage* CScaledLayers::Get(PxImage* image, long cx, long cy, bool stretch)
{
    // Without stretch, a 400 x 300 picture gets a copy at 200 x 150 but none at 500 x 150, since
    // 500 exceeds its width. At exactly 400 x 300 the answer is null even with stretch.
    if (!image || !image->IsValid() || image->IsGhost() || cx <= 0 || cy <= 0 ||
        (!stretch && (cx > long(image->GetWidth()) || cy > long(image->GetHeight()))) ||
        (cx == long(image->GetWidth()) && cy == long(image->GetHeight())))
        return nullptr;
    auto& slot = m_copies[image];
    if (!slot)
        slot = std::make_unique<Copy>();
    Copy& copy = *slot;
    if (!copy.Matches(*image, cx, cy)) {
        // The marker is read before the copy is made: a change while copying makes a new one.
        copy.generation = image->GetGeneration();
        if (!image->MakeDrawnCopy(copy.image, cx, cy)) {
            m_copies.erase(image);
            return nullptr;
        }
        copy.bits = image->GetBits();
        copy.alpha = image->AlphaGetPointer();
        copy.width = long(image->GetWidth());
        copy.height = long(image->GetHeight());
        copy.cx = cx;
        copy.cy = cy;
    } else {
        // The pixels are reused, so settings that changed without moving the marker have to be
        // brought over here.
        copy.image.CopyInfo(*image);
    }
    // Marked on both paths, or EndFrame would drop the copy. The map keeps ownership; as the copy
    // sits behind a unique_ptr, later insertions don't move it.
    copy.used = true;
    return &copy.image;
}

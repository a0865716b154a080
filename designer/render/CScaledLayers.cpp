// Scaled copies of pictures, kept while the picture's change marker and storage stay the same.
#include "CScaledLayers.h"

#include "PxImage.h"

struct CScaledLayers::Copy {
    uint64_t generation = 0;
    const BYTE* bits = nullptr;         // the storage it was made from: a rebuilt one is new
    const BYTE* alpha = nullptr;
    long width = 0, height = 0, cx = 0, cy = 0;
    bool used = false;
    PxImage image;

    bool Matches(const PxImage& source, long w, long h) const
    {
        return generation == source.GetGeneration() && bits == source.GetBits() &&
               alpha == source.AlphaGetPointer() && width == long(source.GetWidth()) &&
               height == long(source.GetHeight()) && cx == w && cy == h;
    }
};

CScaledLayers::CScaledLayers() = default;
CScaledLayers::~CScaledLayers() = default;

void CScaledLayers::BeginFrame()
{
    for (auto& [key, copy] : m_copies)
        copy->used = false;
}

void CScaledLayers::EndFrame()
{
    std::erase_if(m_copies, [](const auto& entry) { return !entry.second->used; });
}

void CScaledLayers::Clear()
{
    m_copies.clear();
}

PxImage* CScaledLayers::Get(PxImage* image, long cx, long cy)
{
    if (!image || !image->IsValid() || image->IsGhost() || cx <= 0 || cy <= 0 || cx > long(image->GetWidth()) ||
        cy > long(image->GetHeight()) || (cx == long(image->GetWidth()) && cy == long(image->GetHeight())))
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
        copy.image.CopyInfo(*image);
    }
    copy.used = true;
    return &copy.image;
}

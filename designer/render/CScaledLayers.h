// The copies of a design's pictures at the size a zoomed-out view shows them, kept from one
// frame to the next so that an unchanged layer is not shrunk again for every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class PxImage;

class CScaledLayers {
public:
    CScaledLayers();
    ~CScaledLayers();
    CScaledLayers(const CScaledLayers&) = delete;
    CScaledLayers& operator=(const CScaledLayers&) = delete;

    // Starts a frame: copies not asked for again before EndFrame are then dropped.
    void BeginFrame();
    void EndFrame();
    // The copy of image to draw, in its place, at cx x cy without smoothing: the kept one while
    // image has not changed, else a new one; its settings and path are refreshed from image,
    // so a move, an opacity or a visibility change needs no new copy. Null when image is best
    // drawn itself (not shrunk, not true colour, or no memory for the copy). With stretch the
    // copy may also be larger than image, one way or both: the caller bounds its size.
    PxImage* Get(PxImage* image, long cx, long cy, bool stretch = false);
    // The layer's shadow mask shrunk to cx x cy, kept on the same terms; null when the shadow
    // is best drawn from its own mask.
    const unsigned char* GetShadow(PxImage* layer, long cx, long cy);
    // Drops every copy.
    void Clear();
    size_t Count() const { return m_copies.size() + m_shadows.size(); }

private:
    struct Copy;
    struct ShadowCopy;
    // Keys are only compared, never followed: the marker tells a new image at an old address.
    std::unordered_map<const PxImage*, std::unique_ptr<Copy>> m_copies;
    std::unordered_map<const PxImage*, std::unique_ptr<ShadowCopy>> m_shadows;
};

// PxImage construction, the pixel block, the four ways of copying and the plain accessors.
#include "PxImage.h"
#include "ops/CopyBlock.h"
#include "ops/PixelBlock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Looks after a picture's storage: one block with header, palette and rows, beside it the
// selection, alpha and mask planes, and the layers, frames and sub-image it owns by raw pointer.
// Create lays out the header and then allocates the block; Copy duplicates a picture, Transfer
// moves its storage, and Ghost borrows another image's buffers, with m_pGhost keeping Destroy from
// freeing them. The header exists twice, in m_head and at the front of the block, and the two must
// agree. Storage changes draw a new generation marker, by which kept canvas pixels are recognised
// as stale.
long PixelsPerMetre(long dpi)
{
    return long(floor(double(dpi) * 39.37007874015748 + 0.5));
}

using pxmem::CopyBlock;

// The next change marker; markers are never given twice in a run of the program.
std::atomic<uint64_t> g_nextGeneration{1};

} // namespace

// ---- Construction ----

void PxImage::MarkChanged(bool deep)
{
    // Relaxed order is enough: the marker only has to be unique and does not publish other data to
    // another thread.
    m_nGeneration.store(g_nextGeneration.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    if (!deep)
        return;
    for (PxImage* layer : m_layers)
        if (layer)
            layer->MarkChanged(true);
    if (m_pSubImage)
        m_pSubImage->MarkChanged(true);
}

const uint32_t* PxImage::GetCanvasPixels() const
{
    const CanvasPixelsOwner& o = m_canvasPixelsOwner;
    // The kept pixels count only while marker, buffers and size are those they were made for. Code
    // that writes pixels in place changes none of the pointers, so it must call MarkChanged or old
    // pixels are handed out.
    const bool current = !m_canvasPixels.empty() && o.generation == GetGeneration() && o.bits == m_pBits &&
                         o.alpha == m_pAlpha && o.width == GetWidth() && o.height == GetHeight() &&
                         m_canvasPixels.size() == size_t(GetWidth()) * GetHeight();
    return current ? m_canvasPixels.data() : nullptr;
}

void PxImage::KeepCanvasPixels(std::vector<uint32_t>&& pixels)
{
    m_canvasPixels = std::move(pixels);
    // Stamps the pixels with the state of this moment, so any MarkChanged for the same change has
    // to come before.
    m_canvasPixelsOwner = CanvasPixelsOwner{GetGeneration(), m_pBits, m_pAlpha, GetWidth(), GetHeight()};
}

void PxImage::DropCanvasPixels()
{
    m_canvasPixels = {};
    m_canvasPixelsOwner = CanvasPixelsOwner{};
}

void PxImage::InitDefaults(long dpi)
{
    MarkChanged();
    m_info = PxImageInfo();
    memset(&m_textInfo, 0, sizeof(m_textInfo));
    m_info.xDPI = m_info.yDPI = dpi > 0 ? dpi : 96;
}

PxImage::PxImage(DWORD imagetype)
{
    InitDefaults(96);
    // Set after InitDefaults, which resets the whole of m_info.
    m_info.dwType = imagetype;
}

PxImage::PxImage(DWORD width, DWORD height, DWORD bpp, DWORD imagetype, bool allocate, long dpi)
{
    InitDefaults(dpi);
    m_info.dwType = imagetype;
    // A constructor cannot return the failure: the image is then left without a pixel block and
    // the reason is in szLastError.
    Create(width, height, bpp, imagetype, allocate, true);
}

PxImage::PxImage(const PxImage& src, bool copypixels, bool copyselection, bool copyalpha, bool copypath,
                 bool copysubimage, double)
{
    InitDefaults(96);
    m_info.dwType = src.GetType();
    Copy(src, copypixels, copyselection, copyalpha, copypath, copysubimage);
}

PxImage::PxImage(const char* filename, DWORD imagetype)
{
    InitDefaults(96);
    m_info.dwType = imagetype;
    Load(filename, imagetype);
}

PxImage::~PxImage()
{
    if (m_pGhost) {
        DetachGhost();
    } else {
        DestroyFrames();
        Destroy(true);
    }
    // Ghost does not borrow the sub-image, so it is this image's own in both cases; after
    // Destroy(true) the pointer is already null.
    delete m_pSubImage;
}

PxImage& PxImage::operator=(const PxImage& src)
{
    if (this != &src)
        Copy(src, true, true, true, true, true);
    return *this;
}

// A ghost points at another image's buffers; dropping them must not free anything.
void PxImage::DetachGhost()
{
    // The header is left alone, so the width and height still read as before while GetBits returns
    // null.
    m_pDib = nullptr;
    m_pBits = nullptr;
    m_pSelection = nullptr;
    m_pAlpha = nullptr;
    m_pYYMask = nullptr;
    m_nYYMaskMargin = 0;
    m_layers.clear();
    m_frames.clear();
    m_nNumFrames = 0;
    m_pGhost = nullptr;
}

bool PxImage::Fail(const char* text)
{
    // An empty text keeps the message set earlier. The result is always false, so a caller can
    // return it directly.
    if (text && *text)
        SetLastError(text);
    return false;
}

void PxImage::SetLastError(const char* text)
{
    if (!text) {
        m_info.szLastError[0] = 0;
        return;
    }
    strncpy(m_info.szLastError, text, sizeof(m_info.szLastError) - 1);
    // strncpy writes no closing zero when the text fills the buffer.
    m_info.szLastError[sizeof(m_info.szLastError) - 1] = 0;
}

// ---- Pixel block ----

BYTE* PxImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype, bool allocate, bool deleteSubImage)
{
    // With allocate false the null result is no failure: the header then describes a picture that
    // has no pixels yet.
    if (!LayOutBlock(width, height, bpp, imagetype, deleteSubImage))
        return nullptr;
    // Rows start black without being written: a reader's rows are the first writes they get.
    return allocate ? AllocateBlock(true) : nullptr;
}

bool PxImage::LayOutBlock(DWORD width, DWORD height, DWORD bpp, DWORD imagetype, bool deleteSubImage)
{
    // The old storage goes before the new size is checked, so a refused size still costs the old
    // picture. A ghost is refused here with nothing changed.
    if (!Destroy(deleteSubImage))
        return false;
    if (width == 0 || height == 0) {
        Fail(PXERR_CREATE_SIZE);
        return false;
    }
    // Depths are rounded up to one the block supports: 2 becomes 4, 16 becomes 24; anything above
    // 24 becomes 24.
    if (bpp <= 1)
        bpp = 1;
    else if (bpp <= 4)
        bpp = 4;
    else if (bpp <= 8)
        bpp = 8;
    else
        bpp = 24;

    // Unpadded pixel data is limited to 2^31 bits (256 MB).
    const uint64_t bits = uint64_t(width) * height * bpp;
    // The sides are also held to the signed 32-bit range because the header stores them as LONG.
    if (bits > (uint64_t(1) << 32) - 1 || (bits / 8) > (uint64_t(1) << 28) || width > DWORD(INT32_MAX) ||
        height > DWORD(INT32_MAX)) {
        Fail(PXERR_MAX_MEMORY);
        return false;
    }

    // Rows are padded to 4 bytes, which makes a narrow picture up to 32 times larger than its
    // pixel data: the block itself is bounded too (with room for the padding of real pictures).
    const uint64_t rowSize = ((uint64_t(width) * bpp + 31) / 32) * 4;
    // A 1-bit picture one pixel wide takes 4 bytes a row, so it is refused above 71303168 rows
    // although its bits alone would fit. The bound also keeps biSizeImage within 32 bits.
    if (rowSize * height > (uint64_t(1) << 28) + (uint64_t(1) << 24)) {
        Fail(PXERR_MAX_MEMORY);
        return false;
    }

    // The palette always has its full length, so biClrUsed is the real number of entries and the
    // rows can be found behind it.
    const DWORD colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    m_dwRowSize = DWORD(rowSize);
    m_head = BITMAPINFOHEADER{};
    m_head.biSize = sizeof(BITMAPINFOHEADER);
    m_head.biWidth = LONG(width);
    m_head.biHeight = LONG(height);
    m_head.biPlanes = 1;
    m_head.biBitCount = WORD(bpp);
    m_head.biCompression = BI_RGB;
    m_head.biSizeImage = m_dwRowSize * height;
    // The resolution must already be in m_info: 96 dpi is 3779.5 pixels per metre and is stored as
    // 3780.
    m_head.biXPelsPerMeter = PixelsPerMetre(m_info.xDPI);
    m_head.biYPelsPerMeter = PixelsPerMetre(m_info.yDPI);
    m_head.biClrUsed = colours;
    m_head.biClrImportant = 0;
    m_info.dwType = imagetype;
    // The selection went with Destroy; a box left from another size would point outside.
    m_info.rSelectionBox = RECT{LONG(width), 0, 0, LONG(height)};
    return true;
}

BYTE* PxImage::AllocateBlock(bool zeroed)
{
    // GetSize reads m_head, so LayOutBlock must have run. Unzeroed memory is only for a caller
    // that overwrites the whole block.
    m_pDib = static_cast<BYTE*>(zeroed ? pxmem::AllocateZeroed(GetSize()) : pxmem::Allocate(GetSize()));
    if (!m_pDib) {
        Fail(PXERR_CREATE_ALLOC);
        return nullptr;
    }
    // With the header in front, the block is a complete packed DIB.
    memcpy(m_pDib, &m_head, sizeof(m_head));
    m_pBits = m_pDib + sizeof(BITMAPINFOHEADER) + GetPaletteSize();
    m_info.bLastColorValid = false;
    return m_pDib;
}

void PxImage::FreeYYMask()
{
    free(m_pYYMask);
    m_pYYMask = nullptr;
    m_nYYMaskMargin = 0;
    m_info.bYYEnabled = 0;
}

void PxImage::ReleaseStorage(bool deleteSubImage)
{
    // Does not look at m_pGhost: callers must refuse or detach a ghost first, or another image's
    // buffers would be freed. Frames are left alone; DestroyFrames deals with them.
    MarkChanged();
    DropCanvasPixels();
    for (PxImage* layer : m_layers)
        delete layer;
    m_layers.clear();
    free(m_pSelection);
    m_pSelection = nullptr;
    free(m_pAlpha);
    m_pAlpha = nullptr;
    // The pixel block comes from pxmem and must go back there, while the planes above are released
    // with free().
    pxmem::Release(m_pDib);
    m_pDib = nullptr;
    m_pBits = nullptr;
    FreeYYMask();
    if (deleteSubImage) {
        delete m_pSubImage;
        m_pSubImage = nullptr;
    }
}

bool PxImage::Destroy(bool deleteSubImage)
{
    // The buffers belong to another image. Callers that go on to allocate must check this result.
    if (m_pGhost)
        return false;
    ReleaseStorage(deleteSubImage);
    return true;
}

bool PxImage::DestroyFrames()
{
    if (m_pGhost)
        return false;
    for (PxImage* frame : m_frames)
        delete frame;
    m_frames.clear();
    m_nNumFrames = 0;
    return true;
}

BYTE* PxImage::GetBits(DWORD row) const
{
    if (!m_pBits || row >= GetHeight())
        return nullptr;
    // Row 0 is the first in memory and the bottom row of the picture.
    return m_pBits + size_t(row) * m_dwRowSize;
}

DWORD PxImage::GetSize() const
{
    // Worked out from the header alone, so it also gives the size of a block not yet allocated.
    return sizeof(BITMAPINFOHEADER) + GetPaletteSize() + m_head.biSizeImage;
}

bool PxImage::IsInside(long x, long y) const
{
    return x >= 0 && y >= 0 && x < long(GetWidth()) && y < long(GetHeight());
}

void PxImage::Clear(BYTE value)
{
    if (!m_pBits)
        return;
    // Spreads one pixel value over a whole byte: in 4 bits 5 becomes 0x55, in 1 bit any non-zero
    // value sets all eight pixels. In 24 bits the value goes to all three channels and gives a
    // grey.
    if (GetBpp() == 1)
        value = value ? 255 : 0;
    else if (GetBpp() == 4)
        value = BYTE((value & 15) * 17);
    memset(m_pBits, value, m_head.biSizeImage);
}

// ---- Copies ----

void PxImage::Copy(const PxImage& src, bool copypixels, bool copyselection, bool copyalpha, bool copypath,
                   bool copysubimage)
{
    if (&src == this)
        return;
    // A copy of a ghost is another ghost, whatever the flags say, so the image that owns the
    // buffers must outlive both.
    if (src.m_pGhost) {
        Ghost(&src);
        return;
    }
    // Must come before ReleaseStorage, which would free the borrowed buffers.
    if (m_pGhost)
        DetachGhost();
    ReleaseStorage(copysubimage);

    m_info = src.m_info;
    m_info.bLastColorValid = false;
    // Taken over here as well because a picture without a size skips LayOutBlock below.
    m_head = src.m_head;
    m_dwRowSize = src.m_dwRowSize;
    if (src.GetWidth() > 0 && src.GetHeight() > 0) {
        // The block is cleared only when the copy does not write all of it.
        if (LayOutBlock(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType(), false) && src.m_pDib)
            AllocateBlock(!(copypixels && GetSize() == src.GetSize()));
        // LayOutBlock has written a fresh header; these values would otherwise be lost or
        // recalculated from the dpi.
        m_head.biClrImportant = src.m_head.biClrImportant;
        m_head.biXPelsPerMeter = src.m_head.biXPelsPerMeter;
        m_head.biYPelsPerMeter = src.m_head.biYPelsPerMeter;
    }
    if (m_pDib && src.m_pDib) {
        if (copypixels && GetSize() == src.GetSize()) {
            memcpy(m_pDib, src.m_pDib, GetSize());
            // The source's block brought its own header along; this makes the front of the block
            // agree with m_head again.
            memcpy(m_pDib, &m_head, sizeof(m_head));
        } else {
            // Without the pixels only the palette is taken, and the rows stay zero.
            SetPalette(src.GetPalette(), src.GetNumColors() < 256 ? src.GetNumColors() : 256);
        }
    }

    const size_t pixels = size_t(GetWidth()) * GetHeight();
    // The planes are copied only when there is a pixel block, so a failed allocation leaves none
    // behind.
    if (copyselection && src.m_pSelection && m_pDib) {
        m_pSelection = CopyBlock(src.m_pSelection, pixels);
        // LayOutBlock reset the box, so it is taken from the source again, but only together with
        // a selection that was really copied.
        if (m_pSelection)
            m_info.rSelectionBox = src.m_info.rSelectionBox;
    }
    if (copyalpha && src.m_pAlpha && m_pDib) {
        m_pAlpha = CopyBlock(src.m_pAlpha, pixels);
        if (src.m_pYYMask) {
            // The mask reaches beyond the picture by the margin on each side: 100 x 50 with a
            // margin of 4 has 108 x 58 entries.
            const size_t m = size_t(src.m_nYYMaskMargin) * 2;
            m_pYYMask = CopyBlock(src.m_pYYMask, (GetWidth() + m) * (GetHeight() + m));
            m_nYYMaskMargin = m_pYYMask ? src.m_nYYMaskMargin : 0;
        }
    }
    // m_info was copied whole, so the flag could be set although the mask was not copied.
    m_info.bYYEnabled = m_pYYMask ? src.m_info.bYYEnabled : 0;

    for (const PxImage* layer : src.m_layers) {
        PxImage* copy = new PxImage(*layer);
        // The layers are copied whatever the flags say, and each must point to its new owner.
        copy->m_pParent = this;
        m_layers.push_back(copy);
    }

    if (copysubimage)
        CopySubImage(src);
    if (copypath)
        CopyPath(src);
    m_textInfo = src.m_textInfo;
}

void PxImage::CopyInfo(const PxImage& src)
{
    if (&src == this)
        return;
    m_info = src.m_info;
    // The cache belongs to the palette it was filled from.
    m_info.bLastColorValid = false;
    CopyPath(src);
    m_textInfo = src.m_textInfo;
}

void PxImage::CopyPath(const PxImage& src)
{
    memcpy(m_ptPath, src.m_ptPath, sizeof(m_ptPath));
    m_nPathPoints = src.m_nPathPoints;
    m_nPathType = src.m_nPathType;
    m_bFrameOutside = src.m_bFrameOutside;
    m_nCornerRadius = src.m_nCornerRadius;
}

bool PxImage::CopySubImage(const PxImage& src)
{
    if (&src == this)
        return true;
    m_nFrameKind = src.m_nFrameKind;
    delete m_pSubImage;
    m_pSubImage = nullptr;
    // A photo frame has no pixels of its own, only its eight piece layers: copy it as it is.
    if (src.m_pSubImage) {
        m_pSubImage = new PxImage(PXIMAGE_FORMAT_UNKNOWN);
        m_pSubImage->Copy(*src.m_pSubImage);
    }
    m_frame = src.m_frame;
    return true;
}

bool PxImage::Transfer(PxImage& from, bool transferFrames)
{
    if (&from == this)
        return true;
    // A ghost owns nothing it could hand over.
    if (from.m_pGhost)
        return false;
    // Fails when this image is itself a ghost; the source is then still untouched.
    if (!Destroy(true))
        return false;

    // The storage moves unchanged, so pixels kept for it stay true.
    std::vector<uint32_t> canvasPixels;
    // Has to be asked before the source's fields change, since the check compares them with those
    // the pixels were kept for.
    if (from.GetCanvasPixels())
        canvasPixels = std::move(from.m_canvasPixels);
    from.DropCanvasPixels();
    m_head = from.m_head;
    m_info = from.m_info;
    m_pDib = from.m_pDib;
    m_pBits = from.m_pBits;
    m_dwRowSize = from.m_dwRowSize;
    m_pSelection = from.m_pSelection;
    m_pAlpha = from.m_pAlpha;
    m_pYYMask = from.m_pYYMask;
    m_nYYMaskMargin = from.m_nYYMaskMargin;
    m_layers = std::move(from.m_layers);
    for (PxImage* layer : m_layers)
        layer->m_pParent = this;
    m_nFrameKind = from.m_nFrameKind;
    // Destroy(true) has already freed this image's own sub-image, so nothing is lost by
    // overwriting the pointer.
    m_pSubImage = from.m_pSubImage;
    m_frame = from.m_frame;
    memcpy(m_ptPath, from.m_ptPath, sizeof(m_ptPath));
    m_nPathPoints = from.m_nPathPoints;
    m_bIncomplete = from.m_bIncomplete;
    from.m_bIncomplete = false;
    m_nPathType = from.m_nPathType;
    m_bFrameOutside = from.m_bFrameOutside;
    m_nCornerRadius = from.m_nCornerRadius;
    m_textInfo = from.m_textInfo;

    // From here on the source must hold none of the moved pointers, or its destructor would free
    // storage that now belongs to this image.
    from.m_head = BITMAPINFOHEADER{};
    from.m_info = PxImageInfo();
    from.m_frame = PxFrameGeometry{};
    from.m_pDib = from.m_pBits = nullptr;
    from.m_dwRowSize = 0;
    from.m_pSelection = from.m_pAlpha = from.m_pYYMask = nullptr;
    from.m_nYYMaskMargin = 0;
    from.m_layers.clear();
    from.m_pSubImage = nullptr;
    // Both images get new markers before the pixels are kept: KeepCanvasPixels stamps the current
    // marker, and a later MarkChanged would make them stale at once.
    MarkChanged();
    from.MarkChanged();
    if (!canvasPixels.empty())
        KeepCanvasPixels(std::move(canvasPixels));

    // Without this flag both images keep their own frames.
    if (transferFrames) {
        DestroyFrames();
        m_frames = std::move(from.m_frames);
        m_nNumFrames = from.m_nNumFrames;
        from.m_frames.clear();
        from.m_nNumFrames = 0;
    }
    return true;
}

void PxImage::Ghost(const PxImage* src)
{
    if (!src || src == this)
        return;
    // Gives up what this image holds: borrowed pointers are only dropped, its own storage is
    // freed.
    if (m_pGhost) {
        DetachGhost();
    } else {
        DestroyFrames();
        Destroy(true);
    }
    m_head = src->m_head;
    m_info = src->m_info;
    m_pDib = src->m_pDib;
    m_pBits = src->m_pBits;
    m_dwRowSize = src->m_dwRowSize;
    m_pSelection = src->m_pSelection;
    m_pAlpha = src->m_pAlpha;
    m_pYYMask = src->m_pYYMask;
    m_nYYMaskMargin = src->m_nYYMaskMargin;
    // Only the pointers are copied, so the layers' m_pParent still names the image that owns them.
    m_layers = src->m_layers;
    m_frames = src->m_frames;
    m_nNumFrames = src->m_nNumFrames;
    // From now on Destroy and DestroyFrames refuse to free anything. The pointers are not updated
    // when the source reallocates or dies, so the ghost must be dropped or renewed before it is
    // used again.
    m_pGhost = src;
    MarkChanged();
}

// ---- Information block ----

bool PxImage::SetType(DWORD type)
{
    // 16 is not accepted as a type; GetTypeIndexFromId closes that gap.
    if ((type >= 1 && type <= 15) || (type >= 17 && type <= 19)) {
        m_info.dwType = type;
        return true;
    }
    m_info.dwType = PXIMAGE_FORMAT_UNKNOWN;
    return false;
}

DWORD PxImage::GetTypeIndexFromId(DWORD id)
{
    // Packs the types into a table without a hole: 15 stays 15 and 17 becomes 16. Everything else,
    // 16 included, shares slot 0.
    if (id <= 15)
        return id;
    if (id >= 17 && id <= 19)
        return id - 1;
    return 0;
}

DWORD PxImage::GetCodecOption(DWORD imagetype) const
{
    DWORD index = GetTypeIndexFromId(imagetype);
    // Type 0, or one without a slot, means the image's own type; if that is unknown too, slot 0 is
    // used.
    if (index == 0)
        index = GetTypeIndexFromId(m_info.dwType);
    return m_info.dwCodecOpt[index];
}

bool PxImage::SetCodecOption(DWORD opt, DWORD imagetype)
{
    DWORD index = GetTypeIndexFromId(imagetype);
    // Chooses the slot as GetCodecOption does, so a value set for a type is found again under the
    // same type.
    if (index == 0)
        index = GetTypeIndexFromId(m_info.dwType);
    m_info.dwCodecOpt[index] = opt;
    return true;
}

void PxImage::SetXDPI(long dpi)
{
    if (dpi <= 0)
        dpi = 96;
    m_info.xDPI = dpi;
    m_head.biXPelsPerMeter = PixelsPerMetre(dpi);
    // The block's copy of the header has to follow, or code that reads the block would see the old
    // resolution.
    if (m_pDib)
        reinterpret_cast<BITMAPINFOHEADER*>(m_pDib)->biXPelsPerMeter = m_head.biXPelsPerMeter;
}

void PxImage::SetYDPI(long dpi)
{
    if (dpi <= 0)
        dpi = 96;
    m_info.yDPI = dpi;
    m_head.biYPelsPerMeter = PixelsPerMetre(dpi);
    if (m_pDib)
        reinterpret_cast<BITMAPINFOHEADER*>(m_pDib)->biYPelsPerMeter = m_head.biYPelsPerMeter;
}

void PxImage::SetTransIndex(long idx)
{
    // An index past the palette becomes 0, while a negative one is kept and makes GetTransColor
    // use nBkgndColor. A 24-bit picture has no palette, so there any index from 0 up becomes 0.
    if (idx >= 0 && DWORD(idx) >= m_head.biClrUsed)
        idx = 0;
    m_info.nBkgndIndex = idx;
}

RGBQUAD PxImage::GetTransColor() const
{
    if (GetBpp() < 24 && m_info.nBkgndIndex >= 0)
        return GetPaletteColor(BYTE(m_info.nBkgndIndex));
    return m_info.nBkgndColor;
}

void PxImage::SetTransColor(RGBQUAD rgb)
{
    rgb.rgbReserved = 0;
    m_info.nBkgndColor = rgb;
}

BYTE PxImage::GetJpegQuality() const
{
    float q = m_info.fQuality;
    if (q < 0.0f)
        q = 0.0f;
    if (q > 255.0f)
        q = 255.0f;
    // Rounds to the nearest whole number, 84.6 to 85. The limits above are those of a BYTE, so
    // values over 100 pass through.
    return BYTE(q + 0.5f);
}

WORD PxImage::LittleEndian16(WORD v) const
{
    // Swapping twice gives the value back, so the same call serves reading and writing: on a
    // big-endian host 0x1234 becomes 0x3412 and back.
    return m_info.bLittleEndianHost ? v : WORD((v >> 8) | (v << 8));
}

DWORD PxImage::LittleEndian32(DWORD v) const
{
    if (m_info.bLittleEndianHost)
        return v;
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

void PxImage::LittleEndianHeader(BITMAPINFOHEADER* h) const
{
    if (!h)
        return;
    // Converts in place, so on a big-endian host the header's fields are unusable for calculations
    // until it is converted back.
    h->biSize = LittleEndian32(h->biSize);
    h->biWidth = LONG(LittleEndian32(DWORD(h->biWidth)));
    h->biHeight = LONG(LittleEndian32(DWORD(h->biHeight)));
    h->biPlanes = LittleEndian16(h->biPlanes);
    h->biBitCount = LittleEndian16(h->biBitCount);
    h->biCompression = LittleEndian32(h->biCompression);
    h->biSizeImage = LittleEndian32(h->biSizeImage);
    h->biXPelsPerMeter = LONG(LittleEndian32(DWORD(h->biXPelsPerMeter)));
    h->biYPelsPerMeter = LONG(LittleEndian32(DWORD(h->biYPelsPerMeter)));
    h->biClrUsed = LittleEndian32(h->biClrUsed);
    h->biClrImportant = LittleEndian32(h->biClrImportant);
}

// ---- Layer attributes ----

void PxImage::SetImageAlpha(int a)
{
    // Clamped before the narrowing to 16 bits, which could otherwise turn a large value into a
    // small or negative one.
    m_info.nImageAlpha = int16_t(a < 0 ? 0 : a > 255 ? 255 : a);
}

void PxImage::SetLeftTop(int left, int top, int width, int height)
{
    m_info.nLeft = left;
    m_info.nTop = top;
    m_info.nShowWidth = width;
    m_info.nShowHeight = height;
}

void PxImage::GetLeftTop(int& left, int& top) const
{
    left = m_info.nLeft;
    top = m_info.nTop;
}

void PxImage::InitLayer()
{
    m_info.nLeft = m_info.nTop = 0;
    m_info.nShowWidth = m_info.nShowHeight = 0;
    m_info.nFrameLayer = -1;
    m_info.crLine = 0;
}

// ---- Layer and frame storage ----

PxImage* PxImage::GetLayer(long position) const
{
    if (m_layers.empty())
        return nullptr;
    // Any negative position means the last layer; one past the end gives null. The layer stays
    // owned by this image.
    if (position < 0)
        return m_layers.back();
    if (size_t(position) >= m_layers.size())
        return nullptr;
    return m_layers[size_t(position)];
}

PxImage* PxImage::GetFrame(long index) const
{
    // Unlike GetLayer, a negative index gives null. The bound is the number of frames stored, not
    // m_nNumFrames.
    if (index < 0 || size_t(index) >= m_frames.size())
        return nullptr;
    return m_frames[size_t(index)];
}

// Reading and writing a whole layered picture as a TVC file; the reader treats the file as
// untrusted and checks every size, count and nesting level before it allocates.
#include "TvcObject.h"

#include "PxImage.h"
#include "SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The line-end bytes and 0x1A change when a file goes through a text-mode conversion, so such a
// copy already fails the signature comparison.
constexpr uint8_t kMagic[8] = {'T', 'V', 'C', '\r', '\n', 0x1A, '\n', 0};
// Written low byte first, the number appears in the file as the letters L, A, Y, R in that order.
constexpr uint32_t kRecordTag = 0x5259414C;   // "LAYR"

// One bit for each optional part of a record, stored in a single byte. KNOWN_FLAGS is the sum 1 +
// 2 + 4 + 8 + 16; a new flag must be added to it or LoadHeader refuses the file.
enum RecordFlags : uint8_t {
    HAS_PIXELS = 1,
    HAS_SELECTION = 2,
    HAS_ALPHA = 4,
    HAS_SHADOW = 8,
    HAS_SUBIMAGE = 16,
    KNOWN_FLAGS = 31,
};

// The least a record takes: a file claiming more layers than this allows is forged.
constexpr size_t kMinRecordBytes = 200;
// The pixel budget of one plane, as the image object's own limit.
constexpr uint64_t kMaxPlaneBytes = uint64_t(1) << 28;
constexpr int32_t kMaxTextMetric = 1 << 16;
// Bounds both the nYYSize setting, in either direction, and the margin stored with a shadow mask.
constexpr int32_t kMaxShadowMargin = 32767;
// Files larger than this are refused before they are read into memory.
constexpr long kMaxFileBytes = 0x7FFFFFFF;

bool InRange(int64_t v, int64_t lo, int64_t hi)
{
    return v >= lo && v <= hi;
}

bool IsCoordinate(int32_t v)
{
    return InRange(v, -TVC_MAX_COORDINATE, TVC_MAX_COORDINATE);
}

// Counts up to the first zero byte or to max, whichever comes first, so an array without a
// terminator is not read past its end. The reader also uses it to find a zero inside a string.
size_t BoundedLength(const char* s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n])
        n++;
    return n;
}

}  // namespace

// Reads and writes the fields of one PxImage; a friend of the image, since a whole-image
// serializer needs its storage as it is.
class TvcRecord {
public:
    // A measuring record walks the file without making any pixel block or mask: it only adds up
    // the memory they would take, so a file is refused before anything is allocated for it.
    explicit TvcRecord(TvcArchive& ar, bool measure = false) : m_ar(ar), m_bMeasure(measure) {}

    // Writes one record and then, by recursion, the sub-image and the layers below it. Load reads
    // the parts in exactly this order and no part carries a length of its own, so a change to one
    // method needs the same change in the other.
    bool Store(const PxImage& img, int depth);
    bool Load(PxImage& img, int depth);

private:
    void StoreHeader(const PxImage& img, uint8_t flags);
    void StoreSettings(const PxImageInfo& info);
    void StorePath(const PxImage& img);
    void StoreText(const PxTextInfo& t);
    void StoreFrame(const PxImage& img);
    bool StorePlanes(const PxImage& img, uint8_t flags);

    // The header as read, checked; a picture's pixel block is made only after its plane was.
    struct Header {
        // Field for field what StoreHeader wrote. The values stay here until checked, because
        // LoadSettings needs the colour count and LoadPlanes the sizes and flags.
        int32_t width = 0, height = 0, xppm = 0, yppm = 0;
        uint16_t bpp = 0;
        uint32_t colors = 0, sizeImage = 0, important = 0;
        uint8_t flags = 0;
    };
    bool LoadHeader(PxImage& img, Header& h);
    bool LoadSettings(PxImage& img, const Header& h);
    bool LoadPixels(PxImage& img, const Header& h);
    bool LoadPath(PxImage& img);
    bool LoadText(PxTextInfo& t);
    bool LoadFrame(PxImage& img);
    bool LoadPlanes(PxImage& img, const Header& h);
    bool LoadMask(BYTE*& mask, uint64_t size);
    bool LoadLayers(PxImage& img, int depth);
    bool GetRect(RECT& r);
    bool GetCoordinate(int32_t& v);

    // Takes bytes from the whole file's memory budget; false once the file would need more.
    bool Charge(uint64_t bytes);

    static uint8_t FlagsOf(const PxImage& img);
    static uint64_t ShadowPlaneSize(const PxImage& img, int margin);

    TvcArchive& m_ar;
    bool m_bMeasure;
    // Recursion stays within one TvcRecord, so all layers and sub-images of a file draw on this
    // one sum. The measuring pass and the real one each start with a full budget.
    uint64_t m_budgetLeft = TVC_MAX_LOAD_BYTES;
};

// The comparison comes before the subtraction, since the unsigned budget would otherwise wrap to a
// huge value.
bool TvcRecord::Charge(uint64_t bytes)
{
    if (bytes > m_budgetLeft)
        return m_ar.Fail("the layered file needs more than " +
                         std::to_string(TVC_MAX_LOAD_BYTES >> 20) + " MB of memory");
    m_budgetLeft -= bytes;
    return true;
}

// Derives the flags from which blocks exist, so what the header promises is what StorePlanes
// finds.
uint8_t TvcRecord::FlagsOf(const PxImage& img)
{
    uint8_t flags = 0;
    if (img.m_pDib)
        flags |= HAS_PIXELS;
    if (img.m_pSelection)
        flags |= HAS_SELECTION;
    if (img.m_pAlpha)
        flags |= HAS_ALPHA;
    if (img.m_pYYMask)
        flags |= HAS_SHADOW;
    if (img.m_pSubImage)
        flags |= HAS_SUBIMAGE;
    return flags;
}

// The margin lies on both sides in each direction: a 100 by 50 picture with a margin of 10 has a
// mask of 120 * 70 = 8400 bytes. The sum is made in 64 bits because the margin may come straight
// from a file.
uint64_t TvcRecord::ShadowPlaneSize(const PxImage& img, int margin)
{
    return (uint64_t(img.GetWidth()) + 2 * uint64_t(margin)) *
           (uint64_t(img.GetHeight()) + 2 * uint64_t(margin));
}

// ---- Storing ----

bool TvcRecord::Store(const PxImage& img, int depth)
{
    // What the reader would refuse is never written.
    if (depth > TVC_MAX_DEPTH)
        return m_ar.Fail("layers are nested more than " + std::to_string(TVC_MAX_DEPTH) +
                         " levels deep; a layered file cannot hold them");
    // Worked out once and used for the header, the planes and the sub-image, so the three agree.
    uint8_t flags = FlagsOf(img);
    m_ar.PutU32(kRecordTag);
    StoreHeader(img, flags);
    StoreSettings(img.m_info);
    StorePath(img);
    StoreText(img.m_textInfo);
    StoreFrame(img);
    if (!StorePlanes(img, flags))
        return false;
    if ((flags & HAS_SUBIMAGE) && !Store(*img.m_pSubImage, depth + 1))
        return false;
    // The count is written even when it is 0, since LoadLayers reads it for every record.
    m_ar.PutU32(uint32_t(img.m_layers.size()));
    for (const PxImage* layer : img.m_layers)
        if (!Store(*layer, depth + 1))
            return false;
    return true;
}

void TvcRecord::StoreHeader(const PxImage& img, uint8_t flags)
{
    // Comes from m_head and not from the pixel block, so a layer without pixels still records its
    // size, which its masks depend on.
    const BITMAPINFOHEADER& h = img.m_head;
    m_ar.PutI32(h.biWidth);
    m_ar.PutI32(h.biHeight);
    m_ar.PutU16(h.biBitCount);
    m_ar.PutU32(h.biClrUsed);
    m_ar.PutU32(h.biSizeImage);
    m_ar.PutI32(h.biXPelsPerMeter);
    m_ar.PutI32(h.biYPelsPerMeter);
    m_ar.PutU32(h.biClrImportant);
    m_ar.PutU8(flags);
}

void TvcRecord::StoreSettings(const PxImageInfo& info)
{
    m_ar.PutU32(info.dwType);
    m_ar.PutI32(int32_t(info.nBkgndIndex));
    // Stored as four raw bytes in memory order, and LoadSettings reads them back the same way; it
    // does not go through the little-endian helpers.
    m_ar.PutBytes(&info.nBkgndColor, 4);
    m_ar.PutF32(info.fQuality);
    m_ar.PutU32(info.dwFrameDelay);
    m_ar.PutI32(int32_t(info.xDPI));
    m_ar.PutI32(int32_t(info.yDPI));
    m_ar.PutU8(info.nAlphaMax);
    m_ar.PutU8(info.bAlphaPaletteEnabled);
    m_ar.PutU8(info.bEnabled);
    m_ar.PutU8(info.dispmeth);
    m_ar.PutI32(info.nLeft);
    m_ar.PutI32(info.nTop);
    m_ar.PutI32(info.nShowWidth);
    m_ar.PutI32(info.nShowHeight);
    m_ar.PutI32(int32_t(info.nFrameLayer));
    m_ar.PutI32(int32_t(info.nSelLayer));
    m_ar.PutF64(info.fShowZoom);
    m_ar.PutI16(info.nImageAlpha);
    m_ar.PutU8(info.bYYEnabled);
    m_ar.PutI32(info.nYYType);
    m_ar.PutI32(info.nYYAlpha);
    m_ar.PutI32(info.nYYSize);
    m_ar.PutI32(info.nYYPos);
    m_ar.PutU32(info.crYY);
    m_ar.PutU32(info.crLine);
    m_ar.PutU32(info.crFill);
}

void TvcRecord::StorePath(const PxImage& img)
{
    // A negative count is written as 0 and one above PXPATH_MAX_POINTS is cut to it: LoadPath
    // refuses more, and only the points of the array may be read.
    int count = img.m_nPathPoints < 0 ? 0 : std::min(img.m_nPathPoints, PXPATH_MAX_POINTS);
    m_ar.PutI32(img.m_nPathType);
    m_ar.PutU8(uint8_t(count));
    for (int i = 0; i < count; i++) {
        m_ar.PutI32(img.m_ptPath[i].x);
        m_ar.PutI32(img.m_ptPath[i].y);
    }
    m_ar.PutU8(img.m_bFrameOutside);
    m_ar.PutI32(img.m_nCornerRadius);
}

void TvcRecord::StoreText(const PxTextInfo& t)
{
    // Leaves out the last byte of the array, because LoadText needs room for a terminator and
    // refuses a length equal to the array size. The terminator itself is not stored.
    size_t len = BoundedLength(t.text, sizeof t.text - 1);
    m_ar.PutU16(uint16_t(len));
    m_ar.PutBytes(t.text, len);
    for (int32_t v : {t.nRot, t.nLineHeight, t.nTextJ})
        m_ar.PutI32(v);
    m_ar.PutU32(t.crYY);
    m_ar.PutU32(t.crBorder);
    for (int32_t v : {t.nAlpha, t.nYYOffset, t.nYYX, t.nYYY, t.nBorder})
        m_ar.PutI32(v);
    // The font goes out field by field, so neither padding nor the platform's struct layout gets
    // into the file.
    const LOGFONTA& f = t.lfont;
    for (int32_t v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight})
        m_ar.PutI32(v);
    for (uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                      f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
        m_ar.PutU8(v);
    // At most LF_FACESIZE - 1 characters, the longest name LoadText accepts.
    size_t face = BoundedLength(f.lfFaceName, LF_FACESIZE - 1);
    m_ar.PutU8(uint8_t(face));
    m_ar.PutBytes(f.lfFaceName, face);
    m_ar.PutU32(t.fcolor);
    m_ar.PutI32(t.align);
    m_ar.PutU8(t.flag);
    m_ar.PutU8(t.opaque);
    m_ar.PutU32(t.bcolor);
    m_ar.PutF32(t.b_opacity);
    m_ar.PutU8(t.b_outline);
    m_ar.PutU8(t.b_round);
}

void TvcRecord::StoreFrame(const PxImage& img)
{
    m_ar.PutI16(img.m_nFrameKind);
    const PxFrameGeometry& g = img.m_frame;
    // Nine rectangles in a fixed order with nothing to tell them apart; LoadFrame lists them in
    // the same order.
    for (const RECT& r : {g.rcTopLeft, g.rcTopRight, g.rcBottomLeft, g.rcBottomRight, g.rcInset,
                          g.rcLeft, g.rcRight, g.rcTop, g.rcBottom}) {
        m_ar.PutI32(r.left);
        m_ar.PutI32(r.top);
        m_ar.PutI32(r.right);
        m_ar.PutI32(r.bottom);
    }
}

bool TvcRecord::StorePlanes(const PxImage& img, uint8_t flags)
{
    // Widened before multiplying, so a large picture cannot overflow 32 bits. The selection and
    // alpha masks hold one byte per pixel with no row padding.
    uint64_t area = uint64_t(img.GetWidth()) * img.GetHeight();
    if (flags & HAS_PIXELS) {
        // In the pixel block the palette follows the bitmap header, four bytes a colour. Its
        // length is not stored: the reader works it out from the colour count in the header, and
        // with a count of 0 nothing is written.
        m_ar.PutBytes(img.m_pDib + sizeof(BITMAPINFOHEADER), size_t(img.m_head.biClrUsed) * 4);
        // Whole rows are stored, including the padding that fills each one up to four bytes.
        if (!m_ar.PutPlane(img.m_pBits, size_t(img.m_dwRowSize) * img.GetHeight()))
            return false;
    }
    if (flags & HAS_SELECTION) {
        const RECT& box = img.m_info.rSelectionBox;
        for (LONG v : {box.left, box.top, box.right, box.bottom})
            m_ar.PutI32(v);
        if (!m_ar.PutPlane(img.m_pSelection, size_t(area)))
            return false;
    }
    if ((flags & HAS_ALPHA) && !m_ar.PutPlane(img.m_pAlpha, size_t(area)))
        return false;
    if (flags & HAS_SHADOW) {
        // The margin goes before its plane because the reader needs it to work out how many bytes
        // to expect.
        m_ar.PutI32(img.m_nYYMaskMargin);
        if (!m_ar.PutPlane(img.m_pYYMask, size_t(ShadowPlaneSize(img, img.m_nYYMaskMargin))))
            return false;
    }
    return true;
}

// ---- Loading ----

bool TvcRecord::GetCoordinate(int32_t& v)
{
    if (!m_ar.GetI32(v))
        return false;
    // Fail returns false, so the expression reports the error and yields the result in one go.
    return IsCoordinate(v) || m_ar.Fail("a position or size is out of range");
}

bool TvcRecord::GetRect(RECT& r)
{
    // Reads into locals first, so r is untouched when one of the four values is missing or out of
    // range.
    int32_t v[4];
    for (int32_t& x : v)
        if (!GetCoordinate(x))
            return false;
    r = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool TvcRecord::Load(PxImage& img, int depth)
{
    // The picture itself is at depth 0 and TVC_MAX_DEPTH is still allowed. Checking before
    // anything is read bounds the recursion whatever the file claims.
    if (depth > TVC_MAX_DEPTH)
        return m_ar.Fail("layers are nested too deeply");
    uint32_t tag;
    if (!m_ar.GetU32(tag))
        return false;
    if (tag != kRecordTag)
        return m_ar.Fail("layer record is corrupt");
    Header h;
    // The calls follow the order in the file and stop at the first failure. The planes come last
    // because making the pixel block needs the type that LoadSettings has read and the sizes from
    // the header.
    if (!LoadHeader(img, h) || !LoadSettings(img, h) || !LoadPath(img) ||
        !LoadText(img.m_textInfo) || !LoadFrame(img) || !LoadPlanes(img, h))
        return false;
    if (h.flags & HAS_SUBIMAGE) {
        // Held by the unique_ptr until it has loaded completely, so a failure further down frees
        // it; only then does the image take it over.
        auto sub = std::make_unique<PxImage>();
        if (!Load(*sub, depth + 1))
            return false;
        img.m_pSubImage = sub.release();
    }
    return LoadLayers(img, depth);
}

bool TvcRecord::LoadHeader(PxImage& img, Header& h)
{
    if (!m_ar.GetI32(h.width) || !m_ar.GetI32(h.height) || !m_ar.GetU16(h.bpp) ||
        !m_ar.GetU32(h.colors) || !m_ar.GetU32(h.sizeImage) || !m_ar.GetI32(h.xppm) ||
        !m_ar.GetI32(h.yppm) || !m_ar.GetU32(h.important) || !m_ar.GetU8(h.flags))
        return false;
    // A bit not known here could stand for data that this reader would take for the next field, so
    // the record is refused.
    if (h.flags & ~KNOWN_FLAGS)
        return m_ar.Fail("layer record is corrupt");
    if (h.bpp != 0 && h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 24)
        return m_ar.Fail("unsupported bit depth");
    // Negative sizes are ruled out before the casts. Three bytes a pixel are assumed at any depth:
    // 9000 by 9000 takes 243,000,000 and passes, 10000 by 10000 takes 300,000,000 and exceeds the
    // limit of 268,435,456.
    if (h.width < 0 || h.height < 0 ||
        uint64_t(h.width) * uint64_t(h.height) * 3 > kMaxPlaneBytes)
        return m_ar.Fail("picture is too large");
    // A plane needs an area to cover; a record with an empty size may carry only settings, a
    // sub-image and layers.
    bool masks = h.flags & (HAS_PIXELS | HAS_SELECTION | HAS_ALPHA | HAS_SHADOW);
    if (masks && (h.width == 0 || h.height == 0))
        return m_ar.Fail("layer record is corrupt");
    // Rows are padded to a multiple of four bytes. A width of 10 at 24 bits gives (240 + 31) / 32
    // = 8 words, so 32 bytes and not 30. The stored image size must match this exactly, as it
    // later serves as the length of the pixel plane.
    DWORD rowSize = ((DWORD(h.width) * h.bpp + 31) / 32) * 4;
    if (uint64_t(rowSize) * uint64_t(h.height) != h.sizeImage)
        return m_ar.Fail("layer header is corrupt");
    if (h.flags & HAS_PIXELS) {
        // The pixel block is made once its plane has been checked (LoadPlanes).
        DWORD colors = h.bpp == 1 ? 2 : h.bpp == 4 ? 16 : h.bpp == 8 ? 256 : 0;
        if (h.bpp == 0)
            return m_ar.Fail("unsupported bit depth");
        // With pixels the palette size follows from the depth alone: 2, 16 or 256 colours, and 0
        // at 24 bits. This also keeps the palette within the fixed buffer of LoadPixels.
        if (h.colors != colors)
            return m_ar.Fail("layer header is corrupt");
        return true;
    }
    if (h.colors > 256)
        return m_ar.Fail("layer header is corrupt");
    // A layer without pixels can still have a size, and it must be set here because LoadPlanes
    // computes the mask sizes from the image. When the fields are all zero, the header keeps the
    // values the image was made with.
    if (h.width || h.height || h.bpp || h.colors || h.sizeImage) {
        img.m_head.biSize = sizeof(BITMAPINFOHEADER);
        img.m_head.biWidth = h.width;
        img.m_head.biHeight = h.height;
        img.m_head.biPlanes = 1;
        img.m_head.biBitCount = h.bpp;
        img.m_head.biClrUsed = h.colors;
        img.m_head.biSizeImage = h.sizeImage;
        img.m_dwRowSize = rowSize;
    }
    img.m_head.biXPelsPerMeter = h.xppm;
    img.m_head.biYPelsPerMeter = h.yppm;
    img.m_head.biClrImportant = h.important;
    return true;
}

bool TvcRecord::LoadPixels(PxImage& img, const Header& h)
{
    // Room for 256 colours, the most LoadHeader lets through. The palette comes before the plane
    // in the file, when there is no block yet to read it into.
    BYTE palette[256 * 4];
    if (!m_ar.GetBytes(palette, size_t(h.colors) * 4) || !m_ar.CheckPlane(h.sizeImage))
        return false;
    // Counts what the block will hold: pixels, bitmap header and palette. A 100 by 100 picture at
    // 24 bits costs 300 * 100 + 40 + 0 = 30040 bytes.
    if (!Charge(uint64_t(h.sizeImage) + sizeof(BITMAPINFOHEADER) + uint64_t(h.colors) * 4))
        return false;
    if (m_bMeasure) {
        // The sizes the masks that follow are checked against.
        img.m_head.biWidth = h.width;
        img.m_head.biHeight = h.height;
        return m_ar.SkipPlane(h.sizeImage);
    }
    BYTE shadowEnabled = img.m_info.bYYEnabled;   // making the block clears it
    if (!img.Create(DWORD(h.width), DWORD(h.height), h.bpp, img.m_info.dwType, true))
        return m_ar.Fail(img.GetLastError());
    img.m_info.bYYEnabled = shadowEnabled;
    // The copies below write as many bytes as the header said, so the block just made must have
    // exactly these sizes.
    if (img.m_head.biClrUsed != h.colors || img.m_head.biSizeImage != h.sizeImage)
        return m_ar.Fail("layer header is corrupt");
    std::memcpy(img.m_pDib + sizeof(BITMAPINFOHEADER), palette, size_t(h.colors) * 4);
    img.m_head.biXPelsPerMeter = h.xppm;
    img.m_head.biYPelsPerMeter = h.yppm;
    img.m_head.biClrImportant = h.important;
    // The block begins with its own copy of the header, which has to be brought in line with the
    // resolution fields just set in m_head.
    std::memcpy(img.m_pDib, &img.m_head, sizeof(BITMAPINFOHEADER));
    return m_ar.GetPlane(img.m_pBits, h.sizeImage);
}

// Fields that need a check or a conversion go through locals, others are read straight into the
// image. A failure can therefore leave info half filled, which does no harm because Serialize
// loads into a picture of its own and drops it.
bool TvcRecord::LoadSettings(PxImage& img, const Header& h)
{
    PxImageInfo& info = img.m_info;
    int32_t transIndex, xdpi, ydpi, frameLayer, selLayer, left, top, showW, showH;
    uint8_t alphaPal, enabled;
    if (!m_ar.GetU32(info.dwType) || !m_ar.GetI32(transIndex) ||
        !m_ar.GetBytes(&info.nBkgndColor, 4) || !m_ar.GetF32(info.fQuality) ||
        !m_ar.GetU32(info.dwFrameDelay) || !m_ar.GetI32(xdpi) || !m_ar.GetI32(ydpi) ||
        !m_ar.GetU8(info.nAlphaMax) || !m_ar.GetU8(alphaPal) || !m_ar.GetU8(enabled) ||
        !m_ar.GetU8(info.dispmeth) || !GetCoordinate(left) || !GetCoordinate(top) ||
        !GetCoordinate(showW) || !GetCoordinate(showH) || !m_ar.GetI32(frameLayer) ||
        !m_ar.GetI32(selLayer) || !m_ar.GetF64(info.fShowZoom) ||
        !m_ar.GetI16(info.nImageAlpha) || !m_ar.GetU8(info.bYYEnabled) ||
        !GetCoordinate(info.nYYType) || !GetCoordinate(info.nYYAlpha) ||
        !m_ar.GetI32(info.nYYSize) || !GetCoordinate(info.nYYPos) || !m_ar.GetU32(info.crYY) ||
        !m_ar.GetU32(info.crLine) || !m_ar.GetU32(info.crFill))
        return false;
    uint32_t colors = h.colors;
    // A negative index passes and means no transparent colour. With 16 colours an index of 15 is
    // accepted and 16 refused; without a palette the only upper limit is 255.
    if (transIndex > 255 || (colors && transIndex >= 0 && uint32_t(transIndex) >= colors))
        return m_ar.Fail("transparent colour index is out of range");
    // The float ranges are written as a negated "inside" test because comparisons with NaN are
    // false: NaN thus counts as outside, while a test for "below or above" would let it through.
    if (!(info.fQuality >= 0.0f && info.fQuality <= 255.0f) ||
        !std::isfinite(info.fShowZoom) || !(info.fShowZoom > 0 && info.fShowZoom <= 1e4) ||
        !InRange(info.nImageAlpha, 0, 255) || !InRange(info.nYYSize, -kMaxShadowMargin, kMaxShadowMargin) ||
        !InRange(xdpi, -TVC_MAX_COORDINATE, TVC_MAX_COORDINATE) ||
        !InRange(ydpi, -TVC_MAX_COORDINATE, TVC_MAX_COORDINATE))
        return m_ar.Fail("layer settings are out of range");
    info.nBkgndIndex = transIndex;
    info.xDPI = xdpi;
    info.yDPI = ydpi;
    // Any nonzero byte becomes true, so a flag holds a proper boolean whatever the file contained.
    info.bAlphaPaletteEnabled = alphaPal != 0;
    info.bEnabled = enabled != 0;
    info.nLeft = left;
    info.nTop = top;
    info.nShowWidth = showW;
    info.nShowHeight = showH;
    info.nFrameLayer = frameLayer;
    info.nSelLayer = selLayer;
    return true;
}

bool TvcRecord::LoadPath(PxImage& img)
{
    uint8_t count;
    if (!m_ar.GetI32(img.m_nPathType) || !m_ar.GetU8(count))
        return false;
    // Checked before the loop, since the points go into an array of fixed size.
    if (count > PXPATH_MAX_POINTS)
        return m_ar.Fail("path has too many points");
    for (int i = 0; i < count; i++) {
        int32_t x, y;
        if (!GetCoordinate(x) || !GetCoordinate(y))
            return false;
        img.m_ptPath[i] = POINT{x, y};
    }
    // Set only after all the points have been read, so the count does not cover points that are
    // missing.
    img.m_nPathPoints = count;
    return m_ar.GetU8(img.m_bFrameOutside) && GetCoordinate(img.m_nCornerRadius);
}

bool TvcRecord::LoadText(PxTextInfo& t)
{
    // Clearing the struct first is what terminates both strings: only their characters are read,
    // and the zero bytes after them stay.
    std::memset(&t, 0, sizeof t);
    uint16_t len;
    if (!m_ar.GetU16(len))
        return false;
    // A length equal to the array size is refused too, as it would leave no byte for the
    // terminator.
    if (len >= sizeof t.text)
        return m_ar.Fail("text block is too long");
    if (!m_ar.GetBytes(t.text, len))
        return false;
    // A zero inside the text would make its stored length disagree with the string others see:
    // five bytes holding "ab", a zero and "cd" measure 2, not 5.
    if (BoundedLength(t.text, len) != len)
        return m_ar.Fail("text block is corrupt");
    // The font's LONG fields can have another type than int32_t, so GetI32 cannot always write to
    // them directly. They are read here and assigned further down.
    int32_t metrics[5];
    // Once a read fails, ok keeps the later ones from running, so one test after the font bytes is
    // enough.
    bool ok = m_ar.GetI32(t.nRot) && m_ar.GetI32(t.nLineHeight) && m_ar.GetI32(t.nTextJ) &&
              m_ar.GetU32(t.crYY) && m_ar.GetU32(t.crBorder) && m_ar.GetI32(t.nAlpha) &&
              m_ar.GetI32(t.nYYOffset) && m_ar.GetI32(t.nYYX) && m_ar.GetI32(t.nYYY) &&
              m_ar.GetI32(t.nBorder);
    LOGFONTA& f = t.lfont;
    for (int32_t& m : metrics)
        ok = ok && m_ar.GetI32(m);
    for (BYTE* b : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                    &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
        ok = ok && m_ar.GetU8(*b);
    uint8_t face = 0;
    ok = ok && m_ar.GetU8(face);
    if (!ok)
        return false;
    // Leaves the last byte of lfFaceName as a terminator, as with the text above.
    if (face >= LF_FACESIZE)
        return m_ar.Fail("font name is too long");
    if (!m_ar.GetBytes(f.lfFaceName, face))
        return false;
    if (BoundedLength(f.lfFaceName, face) != face)
        return m_ar.Fail("text block is corrupt");
    f.lfHeight = metrics[0];
    f.lfWidth = metrics[1];
    f.lfEscapement = metrics[2];
    f.lfOrientation = metrics[3];
    f.lfWeight = metrics[4];
    if (!m_ar.GetU32(t.fcolor) || !m_ar.GetI32(t.align) || !m_ar.GetU8(t.flag) ||
        !m_ar.GetU8(t.opaque) || !m_ar.GetU32(t.bcolor) || !m_ar.GetF32(t.b_opacity) ||
        !m_ar.GetU8(t.b_outline) || !m_ar.GetU8(t.b_round))
        return false;
    // Text is laid out from these numbers: keep them where drawing stays bounded.
    for (int32_t v : {t.nLineHeight, t.nTextJ, t.nYYOffset, t.nYYX, t.nYYY, t.nBorder,
                      f.lfHeight, f.lfWidth})
        if (!InRange(v, -kMaxTextMetric, kMaxTextMetric))
            return m_ar.Fail("text settings are out of range");
    if (!std::isfinite(t.b_opacity))
        return m_ar.Fail("text settings are out of range");
    return true;
}

bool TvcRecord::LoadFrame(PxImage& img)
{
    if (!m_ar.GetI16(img.m_nFrameKind))
        return false;
    PxFrameGeometry& g = img.m_frame;
    // The order must match the list in StoreFrame; each edge is held to the coordinate range by
    // GetRect.
    for (RECT* r : {&g.rcTopLeft, &g.rcTopRight, &g.rcBottomLeft, &g.rcBottomRight, &g.rcInset,
                    &g.rcLeft, &g.rcRight, &g.rcTop, &g.rcBottom})
        if (!GetRect(*r))
            return false;
    return true;
}

bool TvcRecord::LoadMask(BYTE*& mask, uint64_t size)
{
    // Tested in 64 bits before the size is cast to size_t, which could cut it short on a 32-bit
    // build.
    if (size > kMaxPlaneBytes)
        return m_ar.Fail("mask is too large");
    if (!m_ar.CheckPlane(size_t(size)) || !Charge(size))
        return false;
    // The mask stays null when measuring: the bytes are charged and passed over, and no later step
    // of the walk looks at the mask.
    if (m_bMeasure)
        return m_ar.SkipPlane(size_t(size));
    // Asks for at least one byte, because malloc may answer null for a size of 0 and that would
    // look like a lack of memory. The block belongs to the image member behind the reference
    // before it is filled.
    mask = static_cast<BYTE*>(std::malloc(size ? size_t(size) : 1));
    if (!mask)
        return m_ar.Fail("out of memory");
    return m_ar.GetPlane(mask, size_t(size));
}

bool TvcRecord::LoadPlanes(PxImage& img, const Header& h)
{
    uint8_t flags = h.flags;
    if ((flags & HAS_PIXELS) && !LoadPixels(img, h))
        return false;
    // Must come after LoadPixels: for a picture with pixels, the image has its width and height
    // only from then on.
    uint64_t area = uint64_t(img.GetWidth()) * img.GetHeight();
    if (flags & HAS_SELECTION) {
        RECT& box = img.m_info.rSelectionBox;
        int32_t v[4];
        for (int32_t& x : v)
            if (!m_ar.GetI32(x))
                return false;
        // The right and bottom edges may equal the width and height, since a rectangle's far edges
        // lie just outside it.
        if (!InRange(v[0], 0, img.GetWidth()) || !InRange(v[2], 0, img.GetWidth()) ||
            !InRange(v[1], 0, img.GetHeight()) || !InRange(v[3], 0, img.GetHeight()))
            return m_ar.Fail("selection box is out of range");
        box = RECT{v[0], v[1], v[2], v[3]};
        if (!LoadMask(img.m_pSelection, area))
            return false;
    }
    if ((flags & HAS_ALPHA) && !LoadMask(img.m_pAlpha, area))
        return false;
    if (flags & HAS_SHADOW) {
        int32_t margin;
        if (!m_ar.GetI32(margin))
            return false;
        // The limit keeps the size sum within 64 bits, and LoadMask then bounds the plane itself:
        // even a 1 by 1 picture with a margin of 32767 would need 65535 * 65535 bytes and is
        // refused.
        if (!InRange(margin, 0, kMaxShadowMargin))
            return m_ar.Fail("shadow mask is corrupt");
        if (!LoadMask(img.m_pYYMask, ShadowPlaneSize(img, margin)))
            return false;
        img.m_nYYMaskMargin = margin;
    }
    return true;
}

bool TvcRecord::LoadLayers(PxImage& img, int depth)
{
    uint32_t count;
    if (!m_ar.GetU32(count))
        return false;
    if (count > TVC_MAX_LAYERS)
        return m_ar.Fail("too many layers");
    // A file cut short still claims its layers: it ends before they could fit.
    if (count > m_ar.Remaining() / kMinRecordBytes)
        return m_ar.Fail("file is truncated");
    // The count is bounded by now: with 1000 bytes left at most 1000 / 200 = 5 layers get this
    // far. Reserving up front means push_back need not allocate, so it cannot throw between
    // release and storing the pointer.
    img.m_layers.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        auto layer = std::make_unique<PxImage>();
        if (!Load(*layer, depth + 1))
            return false;
        layer->m_pParent = &img;
        img.m_layers.push_back(layer.release());
    }
    return true;
}

// ---- The object and the file helpers ----

bool CTvcObject::Serialize(TvcArchive& ar)
{
    // Storing and loading both need a picture: one to write out, or one to receive the result.
    if (!m_pImage)
        return ar.Fail("no picture");
    TvcRecord record(ar);
    if (ar.IsStoring()) {
        ar.PutBytes(kMagic, sizeof kMagic);
        ar.PutU16(TVC_VERSION);
        return record.Store(*m_pImage, 0);
    }
    uint8_t magic[sizeof kMagic];
    uint16_t version;
    // The length is tested first so that a very short file is reported as not being a layered
    // file. Had GetBytes failed first, its "file is truncated" would have stuck, as Fail keeps the
    // first text.
    if (ar.Remaining() < sizeof kMagic || !ar.GetBytes(magic, sizeof magic) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return ar.Fail("not a Tesvan layered file");
    if (!ar.GetU16(version))
        return false;
    // Only an exact match is read, older numbers included, because a record has no marks by which
    // to skip or default a field.
    if (version != TVC_VERSION)
        return ar.Fail("layered file of an unknown version");
    // First the whole file is measured against the memory budget, then read for real.
    {
        // A second archive over the same bytes, started just after the version, leaves the
        // position of ar where the real load has to begin. Its error text must be carried over by
        // hand.
        TvcArchive walk(ar.Data(), ar.Size());
        walk.Seek(ar.Position());
        TvcRecord measure(walk, true);
        PxImage scratch;
        if (!measure.Load(scratch, 0))
            return ar.Fail(walk.GetLastError());
    }
    // Loading goes into a separate picture, so a file that fails halfway leaves the caller's
    // picture as it was.
    PxImage loaded;
    if (!record.Load(loaded, 0))
        return false;
    // Bytes left over mean the records did not account for the whole file, so it is refused before
    // the target changes.
    if (ar.Remaining() != 0)
        return ar.Fail("unexpected data after the picture");
    // Frames of the target stay; everything else comes from the file.
    if (!m_pImage->Transfer(loaded, false))
        return ar.Fail("the picture cannot be replaced");
    return true;
}

bool SerializeFromFile(const std::string& path, CTvcObject& object, std::string* error)
{
    // Each failure returns through here; error may be null when the caller does not want the text.
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!fp)
        return fail("cannot open " + path + ": " + std::strerror(errno));
    if (std::fseek(fp.get(), 0, SEEK_END) != 0)
        return fail("cannot read " + path);
    // With the position at the end, ftell gives the file's length, or -1 on failure. The second
    // fseek has to succeed as well, or the read would start at the end.
    long size = std::ftell(fp.get());
    if (size < 0 || size > kMaxFileBytes || std::fseek(fp.get(), 0, SEEK_SET) != 0)
        return fail("cannot read " + path);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // An empty file skips the read and goes on to Serialize, which rejects it for its missing
    // signature.
    if (size && std::fread(data.data(), 1, data.size(), fp.get()) != data.size())
        return fail("cannot read " + path);
    // The archive only refers to data, so the vector must live until Serialize has returned.
    TvcArchive ar(data.data(), data.size());
    if (!object.Serialize(ar))
        return fail(path + ": " + ar.GetLastError());
    return true;
}

bool SerializeToFile(const std::string& path, CTvcObject& object, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    // The whole file is built in memory before CSafeSave is created, so a picture that cannot be
    // stored fails before saving to path begins.
    TvcArchive ar;
    if (!object.Serialize(ar))
        return fail(ar.GetLastError());
    CSafeSave save(path);
    if (!save.IsOpen())
        return fail(save.GetLastError());
    const std::vector<uint8_t>& data = ar.Buffer();
    // Commit runs only after the whole buffer was written, and a failure of either is reported
    // with the saver's own text.
    if (!save.Write(data.data(), data.size()) || !save.Commit())
        return fail(save.GetLastError());
    return true;
}

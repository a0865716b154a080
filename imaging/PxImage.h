// The layered image object PxImage: pixel block, palette, information block, selection,
// alpha and shadow masks, child layers, animation frames and the attributes of a design layer.
//
// Member functions are grouped by family; each family lives in its own .cpp (named in its
// section comment). Families add their declarations inside their own section only.
#pragma once

#include "PxFile.h"
#include "WinTypes.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Drawing targets of the device-context stand-in (platform/gdi).
class GdiCanvas;
class GdiRegion;
using HDC = GdiCanvas*;

// ---- Format ids ----
constexpr DWORD PXIMAGE_FORMAT_UNKNOWN = 0;
constexpr DWORD PXIMAGE_FORMAT_BMP = 1;
constexpr DWORD PXIMAGE_FORMAT_GIF = 2;
constexpr DWORD PXIMAGE_FORMAT_JPG = 3;
constexpr DWORD PXIMAGE_FORMAT_PNG = 4;
constexpr DWORD PXIMAGE_FORMAT_ICO = 5;
constexpr DWORD PXIMAGE_FORMAT_TIF = 6;
constexpr DWORD PXIMAGE_FORMAT_TGA = 7;
constexpr DWORD PXIMAGE_FORMAT_PCX = 8;
constexpr DWORD PXIMAGE_FORMAT_WBMP = 9;
constexpr DWORD PXIMAGE_FORMAT_WMF = 10;
constexpr DWORD PXIMAGE_FORMAT_JP2 = 11;
constexpr DWORD PXIMAGE_FORMAT_JPC = 12;
constexpr DWORD PXIMAGE_FORMAT_PGX = 13;
constexpr DWORD PXIMAGE_FORMAT_PNM = 14;
constexpr DWORD PXIMAGE_FORMAT_RAS = 15;
constexpr DWORD PXIMAGE_FORMAT_MNG = 17;
constexpr DWORD PXIMAGE_FORMAT_SKA = 18;
constexpr DWORD PXIMAGE_FORMAT_RAW = 19;
constexpr DWORD PXIMAGE_FORMAT_DOCUMENT = 20;   // layered documents: refused by every codec

// Codec option words are kept per format index: ids 0..15 map to themselves, 17..19 to 16..18.
constexpr int PXIMAGE_FORMAT_INDEX_COUNT = 19;

// ---- Error texts shared by several families ----
inline constexpr const char PXERR_CREATE_SIZE[] = "PxImage::Create : width and height must be greater than zero";
inline constexpr const char PXERR_MAX_MEMORY[] = "PXIMAGE_MAX_MEMORY exceeded";
inline constexpr const char PXERR_CREATE_ALLOC[] = "PxImage::Create can't allocate memory";
inline constexpr const char PXERR_NULL_FILE[] = "null file handler";
inline constexpr const char PXERR_NULL_IMAGE[] = "null image!!!";
inline constexpr const char PXERR_ENCODE_UNKNOWN[] = "Encode: Unknown format";
inline constexpr const char PXERR_DECODE_UNKNOWN[] = "Decode: Unknown or wrong format";
// Kept beside a picture read from a file cut short (IsIncomplete).
inline constexpr const char PXWARN_INCOMPLETE[] = "premature end of file: only part of the picture was read";
// Raised by a reader in header-only mode (escape -1); its entry treats it as success.
inline constexpr const char PXERR_DIMENSIONS_ONLY[] = "output dimensions returned";

// ---- Vector path types and limits ----
constexpr int PXPATH_NONE = -1;
constexpr int PXPATH_POLYGON = 11;
constexpr int PXPATH_RECTANGLE = 12;
constexpr int PXPATH_ELLIPSE = 13;
constexpr int PXPATH_ROUNDRECT = 14;
constexpr int PXPATH_MAX_POINTS = 32;

// ---- Frame kinds of the frame sub-image ----
constexpr short PXFRAME_NONE = -1;
constexpr short PXFRAME_GEOMETRY = 1;   // geometry set up by the frame-border tool
constexpr short PXFRAME_ATTACHED = 2;   // a photo frame is attached as the owned sub-image

// ---- Sampling: interpolation methods, outside-point rules, float geometry ----
enum PxInterpolation : int {
    PXI_NEAREST = 1,
    PXI_BILINEAR = 2,
    PXI_BSPLINE = 3,
    PXI_BICUBIC = 4,
    PXI_BICUBIC2 = 5,
    PXI_LANCZOS = 6,
    PXI_BOX = 7,
    PXI_HERMITE = 8,
    PXI_FLAT_HERMITE = 9,
    PXI_SINC = 10,
    PXI_BLACKMAN = 11,
    PXI_BESSEL = 12,
    PXI_GAUSSIAN = 13,
    PXI_QUADRATIC = 14,
    PXI_MITCHELL = 15,
    PXI_CATROM = 16,
    PXI_HANNING = 17,
    PXI_POWER = 18,
};

enum PxOverflow : int {
    PXOF_COLOR = 1,
    PXOF_BACKGROUND = 2,
    PXOF_TRANSPARENT = 3,
    PXOF_WRAP = 4,
    PXOF_EDGE = 5,
    PXOF_MIRROR = 6,
};

struct PxPointF {
    float x = 0.0f;
    float y = 0.0f;

    PxPointF() = default;
    PxPointF(float px, float py) : x(px), y(py) {}
    float Distance(const PxPointF& p) const
    {
        long double dx = (long double)x - p.x, dy = (long double)y - p.y;
        return float(sqrtl(dx * dx + dy * dy));
    }
};

// Two corners: (x1, y1) the low one, (x2, y2) the high one; all zeros when empty.
struct PxRectF {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;

    PxRectF() = default;
    PxRectF(float a, float b, float c, float d) : x1(a), y1(b), x2(c), y2(d) {}
    float Width() const { return x2 - x1; }
    float Height() const { return y2 - y1; }
    float Surface() const { return Width() * Height(); }
    PxPointF Center() const { return PxPointF((x1 + x2) / 2.0f, (y1 + y2) / 2.0f); }
    PxRectF CrossSection(const PxRectF& r) const
    {
        PxRectF c(x1 > r.x1 ? x1 : r.x1, y1 > r.y1 ? y1 : r.y1, x2 < r.x2 ? x2 : r.x2, y2 < r.y2 ? y2 : r.y2);
        if (c.x1 > c.x2 || c.y1 > c.y2)
            return PxRectF();
        return c;
    }
};

// ---- Text block of a layer ----
// Stored and copied byte for byte (layered documents, text watermark), hence the fixed layout.
struct PxTextInfo {
    char text[1028];          // zero-terminated, lines separated by CR LF
    int32_t nRot;             // rotation in degrees
    int32_t nLineHeight;      // extra space between lines
    int32_t nTextJ;           // extra space between characters
    COLORREF crYY;            // shadow colour
    COLORREF crBorder;        // border colour
    int32_t nAlpha;           // opacity 0..255 of fill and border
    int32_t nYYOffset;        // shadow distance; <= 0: no shadow
    int32_t nYYX;             // shadow direction -1, 0, 1 times the offset
    int32_t nYYY;
    int32_t nBorder;          // border width; < 1: no border
    LOGFONTA lfont;
    COLORREF fcolor;          // text colour
    int32_t align;            // 0 left, 1 centre, 2 right
    BYTE flag;                // kept and copied; no drawing reads it
    BYTE opaque;
    COLORREF bcolor;          // back colour
    float b_opacity;          // 0.0..1.0
    BYTE b_outline;
    BYTE b_round;             // corner radius
};
static_assert(sizeof(PxTextInfo) == 1152, "the text block is stored as 1152 bytes");

// ---- Frame geometry of an attached photo frame (canvas pixels, top-down) ----
struct PxFrameGeometry {
    RECT rcTopLeft;
    RECT rcTopRight;
    RECT rcBottomLeft;
    RECT rcBottomRight;
    RECT rcInset;            // border widths: left, top, right, bottom
    RECT rcLeft;             // middles of the four edges
    RECT rcRight;
    RECT rcTop;
    RECT rcBottom;
};

// A long that one thread writes while another polls it (progress, escape). Relaxed atomics
// keep the exchange free of data races without taking any lock; copies copy the value.
class PxSharedLong {
public:
    PxSharedLong(long v = 0) : m_v(v) {}
    PxSharedLong(const PxSharedLong& o) : m_v(o.load()) {}
    PxSharedLong& operator=(const PxSharedLong& o)
    {
        m_v.store(o.load(), std::memory_order_relaxed);
        return *this;
    }
    PxSharedLong& operator=(long v)
    {
        m_v.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator long() const { return load(); }
    long load() const { return m_v.load(std::memory_order_relaxed); }

private:
    std::atomic<long> m_v;
};

// ---- Information block ----
// Settings only: every field here may be copied from one image to another. What describes the
// storage of one particular image (row size, pixel pointer, ghost source, parent, layers,
// frames and their counts, the size of the shadow mask) lives in PxImage itself, so copying a
// block never makes two images share or miscount buffers.
struct PxImageInfo {
    DWORD dwType = PXIMAGE_FORMAT_UNKNOWN;   // format id
    char szLastError[256] = {};
    PxSharedLong nProgress = 0;               // 0..100 during a long operation
    PxSharedLong nEscape = 0;                 // non-zero stops an operation; -1 asks a reader for the header only
    long nBkgndIndex = -1;                    // transparent palette index; negative = none
    RGBQUAD nBkgndColor = {};                 // transparent colour of true-colour images
    float fQuality = 85.0f;                   // JPEG quality
    BYTE nJpegScale = 0;                      // JPEG decode scale denominator
    long nFrame = 0;                          // frame or page to read
    DWORD dwFrameDelay = 0;
    long xDPI = 96;
    long yDPI = 96;
    RECT rSelectionBox = {};                  // rows bottom-up; right and top one past the last
    BYTE nAlphaMax = 255;                     // overall opacity scale of the alpha mask
    bool bAlphaPaletteEnabled = false;        // palette entries carry alpha in their fourth byte
    bool bEnabled = true;
    long xOffset = 0;                         // position of a decoded frame on its screen or page
    long yOffset = 0;
    DWORD dwCodecOpt[PXIMAGE_FORMAT_INDEX_COUNT] = {};
    RGBQUAD rgbLastColor = {};                // nearest-colour cache
    BYTE nLastColorIndex = 0;
    bool bLastColorValid = false;
    BYTE dispmeth = 0;                        // animation frame disposal
    bool bGetAllFrames = false;
    bool bLittleEndianHost = std::endian::native == std::endian::little;

    // Layer attributes of a design.
    int nLeft = 0;                            // position on the container's canvas, top-down
    int nTop = 0;
    int nShowWidth = 0;                       // display size; 0 = pixel size
    int nShowHeight = 0;
    long nFrameLayer = -1;                    // index of the photo-frame layer; -1 = none
    long nSelLayer = 0;                       // index of the layer editing commands work on
    double fShowZoom = 1.0;
    DWORD dwVersion = 20100425;
    int16_t nImageAlpha = 0;                  // whole-layer transparency 0..255
    BYTE bYYEnabled = 0;                      // shadow enabled
    int nYYType = 9;                          // shadow direction on a 3x3 grid, 5 = centred
    int nYYAlpha = 125;                       // subtracted from the shadow mask when drawn
    int nYYSize = 5;                          // blur margin
    int nYYPos = 5;                           // offset
    COLORREF crYY = 0;                        // shadow colour
    COLORREF crLine = 0;                      // outline colour of a path or text layer
    COLORREF crFill = 0xBCD4F8;               // fill colour of a path layer
};

class PxRowIterator;

class PxImage {
public:
    // ---- Construction, pixel block and copies (PxImage.cpp) ----
    explicit PxImage(DWORD imagetype = PXIMAGE_FORMAT_UNKNOWN);
    PxImage(DWORD width, DWORD height, DWORD bpp, DWORD imagetype = PXIMAGE_FORMAT_UNKNOWN,
            bool allocate = true, long dpi = 96);
    // Copy construction; the flags are those of Copy, the trailing value is not used.
    PxImage(const PxImage& src, bool copypixels = true, bool copyselection = true, bool copyalpha = true,
            bool copypath = true, bool copysubimage = true, double unused = 0.0);
    PxImage(const char* filename, DWORD imagetype);
    virtual ~PxImage();
    PxImage& operator=(const PxImage& src);

    // Builds the pixel block; returns it, or null (with the reason in the last error).
    BYTE* Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype = PXIMAGE_FORMAT_UNKNOWN,
                 bool allocate = true, bool deleteSubImage = true);
    // Frees layers, masks and pixels (the header keeps the size); refused on a ghost.
    bool Destroy(bool deleteSubImage = true);
    bool DestroyFrames();
    BYTE* GetBits(DWORD row = 0) const;
    DWORD GetSize() const;
    bool IsInside(long x, long y) const;
    void Clear(BYTE value = 0);

    void Copy(const PxImage& src, bool copypixels = true, bool copyselection = true, bool copyalpha = true,
              bool copypath = true, bool copysubimage = true);
    void CopyInfo(const PxImage& src);
    bool CopySubImage(const PxImage& src);
    bool Transfer(PxImage& from, bool transferFrames = true);
    void Ghost(const PxImage* src);
    bool IsGhost() const { return m_pGhost != nullptr; }

    // ---- Change marker (PxImage.cpp) ----
    // A number this image gets whenever its storage is built, copied, freed or handed over,
    // and whenever MarkChanged is called; no two states of any images share one. A copy made
    // of the pixels (a view's scaled copy of a layer) is current while the marker it was made
    // at is. Operations that change pixels in place leave the marking to their callers: the
    // designer marks its whole design at every undo step, undo, redo and image job.
    uint64_t GetGeneration() const { return m_nGeneration.load(std::memory_order_relaxed); }
    // A new marker for this image and, when deep, for its layers and photo frame pieces.
    void MarkChanged(bool deep = false);

    // ---- Canvas pixels of a drawn copy (PxImage.cpp) ----
    // A copy made by MakeDrawnCopy also keeps its pixels as the canvas takes them, so that
    // drawing it pixel for pixel skips converting them: one word per pixel, blue, green, red
    // and in the top byte the alpha mask's value (255 without a mask), rows bottom-up as in
    // GetBits. Null unless they were made from this image's current state: a change marked,
    // a copy, a rebuilt or freed storage all drop them.
    const uint32_t* GetCanvasPixels() const;

    // ---- Information-block accessors (PxImage.cpp) ----
    DWORD GetWidth() const { return DWORD(m_head.biWidth); }
    DWORD GetHeight() const { return DWORD(m_head.biHeight); }
    WORD GetBpp() const { return m_head.biBitCount; }
    DWORD GetRowSize() const { return m_dwRowSize; }
    DWORD GetNumColors() const { return m_head.biClrUsed; }
    bool IsIndexed() const { return m_head.biClrUsed != 0; }
    BYTE* GetDIB() const { return m_pDib; }
    bool IsValid() const { return m_pDib != nullptr; }
    const BITMAPINFOHEADER& GetHeader() const { return m_head; }
    DWORD GetType() const { return m_info.dwType; }
    bool SetType(DWORD type);
    static DWORD GetTypeIndexFromId(DWORD id);
    DWORD GetCodecOption(DWORD imagetype = 0) const;
    bool SetCodecOption(DWORD opt, DWORD imagetype = 0);
    long GetXDPI() const { return m_info.xDPI; }
    long GetYDPI() const { return m_info.yDPI; }
    void SetXDPI(long dpi);
    void SetYDPI(long dpi);
    long GetTransIndex() const { return m_info.nBkgndIndex; }
    void SetTransIndex(long idx);
    RGBQUAD GetTransColor() const;
    void SetTransColor(RGBQUAD rgb);
    bool IsTransparent() const { return m_info.nBkgndIndex >= 0; }
    BYTE GetJpegQuality() const;
    void SetJpegQuality(BYTE q) { m_info.fQuality = float(q); }
    BYTE GetJpegScale() const { return m_info.nJpegScale; }
    void SetJpegScale(BYTE s) { m_info.nJpegScale = s; }
    DWORD GetFrameDelay() const { return m_info.dwFrameDelay; }
    void SetFrameDelay(DWORD d) { m_info.dwFrameDelay = d; }
    long GetFrame() const { return m_info.nFrame; }
    void SetFrame(long nFrame) { m_info.nFrame = nFrame; }
    BYTE GetDisposalMethod() const { return m_info.dispmeth; }
    void SetDisposalMethod(BYTE dm) { m_info.dispmeth = dm; }
    void SetReadAllFrames(bool all) { m_info.bGetAllFrames = all; }
    long GetProgress() const { return m_info.nProgress; }
    void SetProgress(long p) { m_info.nProgress = p; }
    // A reader working for another image (FollowEscapeOf) stops on that image's escape too.
    long GetEscape() const
    {
        const long own = m_info.nEscape;
        return own || !m_pEscapeSource ? own : m_pEscapeSource->GetEscape();
    }
    void SetEscape(long e) { m_info.nEscape = e; }
    void FollowEscapeOf(const PxImage* source) { m_pEscapeSource = source; }
    const char* GetLastError() const { return m_info.szLastError; }
    void SetLastError(const char* text);
    WORD LittleEndian16(WORD v) const;
    DWORD LittleEndian32(DWORD v) const;
    void LittleEndianHeader(BITMAPINFOHEADER* h) const;
    const PxImageInfo& GetInfo() const { return m_info; }

    // ---- Layer attributes (PxImage.cpp) ----
    void SetImageAlpha(int a);
    int GetImageAlpha() const { return m_info.nImageAlpha; }
    // A hidden layer is not drawn.
    void Enable(bool enable = true) { m_info.bEnabled = enable; }
    bool IsEnabled() const { return m_info.bEnabled; }
    int GetYYType() const { return m_info.nYYType; }
    int GetYYAlpha() const { return m_info.nYYAlpha; }
    void SetYYAlpha(int a) { m_info.nYYAlpha = a; }
    int GetYYSize() const { return m_info.nYYSize; }
    int GetYYPos() const { return m_info.nYYPos; }
    unsigned long GetYYColor() const { return m_info.crYY; }
    double GetShowZoom() const { return m_info.fShowZoom; }
    void SetFrameLayer(long idx) { m_info.nFrameLayer = idx; }
    long GetFrameLayer() const { return m_info.nFrameLayer; }
    void SetSelLayerID(long idx) { m_info.nSelLayer = idx; }
    long GetSelLayerID() const { return m_info.nSelLayer; }
    void SetLeftTop(int left, int top, int width, int height);
    void GetLeftTop(int& left, int& top) const;
    void InitLayer();
    PxTextInfo* GetTextInfo() { return &m_textInfo; }
    const PxTextInfo* GetTextInfo() const { return &m_textInfo; }
    PxImage* GetSubImage() const { return m_pSubImage; }
    // Takes the image as the owned frame sub-image, deleting the one held before.
    void SetSubImage(PxImage* image)
    {
        if (image != m_pSubImage)
            delete m_pSubImage;
        m_pSubImage = image;
    }
    short GetFrameKind() const { return m_nFrameKind; }
    void SetFrameKind(short kind) { m_nFrameKind = kind; }
    // The attached photo frame is drawn pushed outward by its insets while this is non-zero.
    BYTE GetFrameOutside() const { return m_bFrameOutside; }
    void SetFrameOutside(BYTE outside) { m_bFrameOutside = outside; }
    PxFrameGeometry& GetFrameGeometry() { return m_frame; }

    // ---- Layer and frame storage (PxImage.cpp) ----
    long GetNumLayers() const { return long(m_layers.size()); }
    // position < 0: the top layer; null when there is none at the position.
    PxImage* GetLayer(long position) const;
    PxImage* GetParent() const { return m_pParent; }
    // Frames found by the last read of a multi-frame file.
    long GetNumFrames() const { return m_nNumFrames; }
    // A frame kept by a read with read-all-frames set; null when there is none at the index.
    PxImage* GetFrame(long index) const;
    // The last read met the end of the file before the end of the picture: what it holds is the
    // part that could be read, the rest filled in by the reader.
    bool IsIncomplete() const { return m_bIncomplete; }
    void SetIncomplete(bool incomplete) { m_bIncomplete = incomplete; }

    // ---- Pixel access and palettes (ops/pixels.cpp) ----
    DWORD GetPaletteSize() const;
    RGBQUAD* GetPalette() const;
    RGBQUAD GetPaletteColor(BYTE idx) const;
    bool GetPaletteColor(BYTE idx, BYTE* r, BYTE* g, BYTE* b) const;
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
    void SetPaletteColor(BYTE idx, RGBQUAD c);
    void SetPalette(const RGBQUAD* pPal, DWORD nColors = 256);
    void SetPaletteChannels(DWORD n, const BYTE* red, const BYTE* green = nullptr, const BYTE* blue = nullptr);
    void SetPaletteTriples(const BYTE* rgb, DWORD nColors);
    void SetGrayRamp();
    void SetStandardPalette();
    bool IsGrayScale() const;
    void SwapPaletteIndexes(BYTE idx1, BYTE idx2);
    void SwapRedBlue();
    DWORD GetImportantColors() const { return m_head.biClrImportant; }
    void SetImportantColors(DWORD ncolors);
    BYTE GetNearestIndex(RGBQUAD c);

    BYTE GetPixelIndex(long x, long y) const;
    BYTE GetPixelIndexUnchecked(long x, long y) const;
    void SetPixelIndex(long x, long y, BYTE i);
    void SetPixelIndexUnchecked(long x, long y, BYTE i);
    RGBQUAD GetPixelColor(long x, long y, bool getAlpha = true) const;
    RGBQUAD GetPixelColorUnchecked(long x, long y, bool getAlpha = true) const;
    void SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    void SetPixelColor(long x, long y, COLORREF cr);
    void SetPixelColorUnchecked(long x, long y, RGBQUAD c, bool setAlpha = false);
    BYTE* GetPixelAddress(long x, long y) const;
    void SwapRedBlueInRow(BYTE* buffer, long length) const;
    static RGBQUAD RGBQUADFromCOLORREF(COLORREF cr);

    // ---- Selection and alpha masks (ops/masks.cpp) ----
    bool SelectionIsValid() const { return m_pSelection != nullptr; }
    bool SelectionCreate();
    bool SelectionDelete();
    bool SelectionClear(BYTE level = 0);
    void SelectionGetBox(RECT& r) const { r = m_info.rSelectionBox; }
    void SelectionRebuildBox();
    bool SelectionIsInside(long x, long y) const;
    bool SelectionIsInsideUnchecked(long x, long y) const;
    void SelectionSet(long x, long y, BYTE level);
    BYTE SelectionGetUnchecked(long x, long y) const { return m_pSelection[x + y * long(m_head.biWidth)]; }
    bool SelectionCopy(const PxImage& from);
    bool SelectionAddRect(RECT r, BYTE level = 255);
    bool SelectionAddPolygon(const POINT* points, long npoints, BYTE level = 255);
    bool SelectionFlip();
    bool SelectionMirror();
    BYTE* SelectionGetPointer() const { return m_pSelection; }

    bool AlphaIsValid() const { return m_pAlpha != nullptr; }
    bool AlphaCreate(BYTE level = 255);
    void AlphaDelete();
    void AlphaClear();
    void AlphaInvert();
    void AlphaSet(long x, long y, BYTE level);
    BYTE AlphaGet(long x, long y) const;
    BYTE* AlphaGetPointer(long x = 0, long y = 0) const;
    BYTE AlphaGetUnchecked(long x, long y) const { return m_pAlpha[x + y * long(m_head.biWidth)]; }
    bool AlphaCopy(const PxImage& from);
    bool AlphaFlip();
    bool AlphaMirror();
    void AlphaPaletteEnable(bool enable = true) { m_info.bAlphaPaletteEnabled = enable; }
    bool AlphaPaletteIsValid() const;
    BYTE GetAlphaMax() const { return m_info.nAlphaMax; }
    void SetAlphaMax(BYTE a) { m_info.nAlphaMax = a; }
    // Builds the alpha mask from another picture, which is resized and made grey in place.
    bool AlphaApplyMask(PxImage& mask, int mode);

    // The shadow mask and the margin it was built with (its size is
    // (width + 2 * margin) x (height + 2 * margin), whatever the shadow size setting says now).
    BYTE* YYMaskGetPointer() const { return m_pYYMask; }
    int YYMaskGetMargin() const { return m_nYYMaskMargin; }

    // ---- Format dispatch, loading and saving (PxImageCodecs.cpp, formats/PxFormats.cpp) ----
    bool Decode(PxFile* file, DWORD imagetype);
    bool Decode(FILE* fp, DWORD imagetype);
    bool Encode(PxFile* file, DWORD imagetype);
    bool Encode(FILE* fp, DWORD imagetype);
    bool Load(const char* filename, DWORD imagetype = PXIMAGE_FORMAT_UNKNOWN);
    // Writes to a temporary file beside the target and renames it over the target on success.
    bool Save(const char* filename, DWORD imagetype);
    // True when writing must not start (null stream or no pixels), with the reason set.
    bool EncodeSafeCheck(PxFile* file);

    // ---- BMP helpers (formats/PxImageBMP.cpp) ----
    // Turns 16- or 32-bit pixels (rows bottom-up) into this image's 24-bit rows; the source may
    // be this image's own pixel buffer.
    void ConvertBitfields(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask, BYTE bpp);

    // ---- Layers of a design (ops/layers.cpp) ----
    // Inserts an empty layer at the position (negative or past the count: appended).
    bool LayerCreate(long position = -1);
    // Deletes the layer at the position (negative: the top one).
    bool LayerDelete(long position = -1);
    void LayerDeleteAll();
    // Moves layer `from` to index `to`; selects it and keeps the frame-layer index on its layer.
    bool LayerMove(long to, long from);
    // Turns this image's own pixels into a new bottom layer; the canvas keeps its size.
    bool MoveToBottomLayer();
    // Adds a rectangle placeholder layer covering the canvas.
    void LayerCreateRectPath();
    // The layer's rectangle on the canvas, optionally at its display zoom.
    void GetLayerRect(RECT& rect, bool zoomOne = false, bool scaleSize = true) const;
    // Sets the display zoom of this image and of every layer below it.
    void SetShowZoom(double zoom);
    // Sets the canvas size of an image without pixels; does nothing when pixels exist.
    void ResizeHeader(long width, long height);
    bool FillColor(COLORREF color);
    // Blends the source in with its top-left corner at (left, top), both top-down.
    bool MixFrom(long left, long top, long right, long bottom, PxImage* src);
    // Replaces the picture by a copy of the source's, keeping this image's layer attributes.
    bool ReplacePixelsFrom(PxImage* src);
    // Makes this image a copy of the rectangle [left, right) x [top, bottom) of the source (top-down).
    void CopyRectFrom(PxImage* src, long left, long top, long right, long bottom);

    // ---- Resampling and interpolation (ops/resample.cpp) ----
    // Mode 1 nearest, 2 bicubic spline, anything else area averaging (24-bit reductions) or
    // bilinear on pixel corners.
    bool Resample(long newx, long newy, int mode = 1, PxImage* iDst = nullptr);
    bool ResampleEx(long newx, long newy, PxInterpolation inMethod = PXI_BILINEAR,
                    PxOverflow ofMethod = PXOF_EDGE, PxImage* iDst = nullptr, bool disableAveraging = false);
    // Colour at a fractional position (integer values at pixel centres, rows bottom-up).
    RGBQUAD GetPixelColorInterpolated(float x, float y, PxInterpolation inMethod = PXI_BILINEAR,
                                      PxOverflow ofMethod = PXOF_BACKGROUND, const RGBQUAD* rplColor = nullptr) const;
    // Average colour of the w x h rectangle centred on (xc, yc).
    RGBQUAD GetAreaColorInterpolated(float xc, float yc, float w, float h, PxInterpolation inMethod = PXI_BILINEAR,
                                     PxOverflow ofMethod = PXOF_BACKGROUND, const RGBQUAD* rplColor = nullptr) const;
    // Colour of any point; outside points are answered by the overflow method.
    RGBQUAD GetPixelColorAnywhere(long x, long y, PxOverflow ofMethod = PXOF_BACKGROUND,
                                  const RGBQUAD* rplColor = nullptr) const;
    // Moves an outside point inside for wrap, edge and mirror; other points stay.
    void MapOutsidePoint(long& x, long& y, PxOverflow ofMethod) const;
    void MapOutsidePoint(float& x, float& y, PxOverflow ofMethod) const;
    static void AccumulateWeightedColor(RGBQUAD c, float weight, float& r, float& g, float& b, float& a);

    // ---- Geometric transforms (ops/transform.cpp) ----
    bool Flip(bool bFlipSelection = false, bool bFlipAlpha = true);
    bool Mirror(bool bMirrorSelection = false, bool bMirrorAlpha = true);
    bool RotateLeft(PxImage* iDst = nullptr);
    bool RotateRight(PxImage* iDst = nullptr);
    bool Rotate180(PxImage* iDst = nullptr);
    // Degrees, positive turns clockwise on screen; nearest pixel.
    bool Rotate(float angle, PxImage* iDst = nullptr);
    bool Negative();
    // Top-down pixel coordinates; works on images without pixel data too.
    bool Crop(long left, long top, long right, long bottom, PxImage* iDst = nullptr);
    bool Crop(const RECT& rect, PxImage* iDst = nullptr);
    // (topx, topy) the rectangle's top corner, angle in radians.
    bool CropRotatedRectangle(long topx, long topy, long width, long height, float angle, PxImage* iDst = nullptr);
    // Shared body of RotateLeft and RotateRight.
    bool RotateQuarter(bool left, PxImage* iDst);

    // ---- Bit depth and dithering (ops/dither.cpp) ----
    bool GrayScale();
    bool DecreaseBpp(DWORD nbit, bool errordiffusion, const RGBQUAD* ppal = nullptr, DWORD clrimportant = 0);
    bool IncreaseBpp(DWORD nbit);
    // Methods 0-7 (others as 0): Floyd-Steinberg, ordered, Burkes, Stucki, Jarvis, Sierra,
    // Stevenson-Arce, ordered by bit interleave.
    bool Dither(long method = 0);

    // ---- Colour quantization (ops/quantize.cpp) ----
    // A true-colour picture becomes 8 bits with an optimised palette of 256 colours.
    void QuantizeTo256();

    // ---- Colour spaces and colour adjustments (ops/colour.cpp, ops/colourspace.cpp) ----
    // Colour-space quadruples carry the first, second and third component in red, green, blue.
    static RGBQUAD RGBtoHSL(RGBQUAD c);
    static RGBQUAD HSLtoRGB(RGBQUAD hsl);
    static float HueToRGB(float m1, float m2, float hue);
    static RGBQUAD RGBtoYUV(RGBQUAD c);
    static RGBQUAD YUVtoRGB(RGBQUAD yuv);
    static RGBQUAD RGBtoYIQ(RGBQUAD c);
    static RGBQUAD YIQtoRGB(RGBQUAD yiq);
    static RGBQUAD RGBtoXYZ(RGBQUAD c);
    static RGBQUAD XYZtoRGB(RGBQUAD xyz);
    // sRGB channels 0..255 to CIE XYZ on the 0..100 scale (D65), and on to Lab.
    static void RGBtoXYZ(double r, double g, double b, double* x, double* y, double* z);
    static void XYZtoLab(double x, double y, double z, double* l, double* a, double* b);
    static void RGBtoLab(double r, double g, double b, double* l, double* a, double* bOut);
    // Colour spaces: 0 RGB, 1 HSL, 2 YUV, 3 YIQ, 4 XYZ.
    bool ConvertColorSpace(long destination, long source);
    bool Threshold(BYTE level);
    void HuePalette(float correction = 1.0f);
    bool Colorize(BYTE hue, BYTE saturation, float blend = 1.0f);
    bool ShiftRGB(long r, long g, long b);
    bool ApplyLookupTable(const BYTE* table);
    bool Light(long brightness, long contrast = 0);
    bool Gamma(float gamma);
    bool Saturate(long amount, long colorSpace = 1);

    // ---- Neighbourhood filters (ops/filter.cpp) ----
    // Kernels are Ksize x Ksize entries, first row weighting the neighbours below the pixel.
    bool Filter(const int32_t* kernel, long Ksize, long Kfactor, long Koffset);
    bool Erode(long Ksize = 2);
    bool Dilate(long Ksize = 2);
    bool Edge(long Ksize = 2);
    bool Median(long Ksize = 3);
    bool Contour();
    bool Jitter(long radius = 2);
    bool Noise(long level);
    // Builds the normalised one-dimensional kernel (new[]) and returns its length.
    long GaussianKernel(float radius, float** kernel);
    // length x 256 weights times values (new[]).
    float* GaussianLookupTable(const float* kernel, long length);
    void BlurLine(const float* table, const float* kernel, long length, const BYTE* src, BYTE* dst,
                  long len, long bytes);
    bool GaussianBlur(float radius = 1.0f, PxImage* destination = nullptr);
    // The blur of a working copy that reports its progress to, and stops on the escape of,
    // the image the caller works for.
    bool GaussianBlurFor(PxImage& owner, float radius, PxImage* destination = nullptr);
    bool SelectiveBlur(float radius = 1.0f, BYTE threshold = 25, PxImage* destination = nullptr);

    // ---- Histograms (ops/histogram.cpp) ----
    long Histogram(int32_t* red, int32_t* green = nullptr, int32_t* blue = nullptr, int32_t* gray = nullptr,
                   long colorSpace = 0);
    bool HistogramStretch(long method = 0, double threshold = 0.0);
    bool HistogramEqualize();
    bool HistogramNormalize();
    bool AlphaNormalize();
    bool HistogramLog();
    bool HistogramRoot();

    // ---- Retouch brushes and levels (ops/retouch.cpp) ----
    int RedEyeRemove(long x, long y, long radius, double strength = 0.0);
    int SpotRemove(long x, long y, long radius, double strength = 0.0);
    int BlurBrush(long x, long y, long radius, double strength);
    bool SmoothSelectionEdge(short radius);
    void AdjustLevels(BYTE inLow, BYTE inHigh, BYTE outLow, BYTE outHigh);

    // ---- Interpolated rotation, skew and distortion (ops/rotate_ex.cpp) ----
    // Angle in degrees, clockwise on screen; the layer keeps its on-screen centre.
    bool RotateEx(float angle, PxImage* destination = nullptr, PxInterpolation interpolation = PXI_BILINEAR,
                  PxOverflow overflow = PXOF_BACKGROUND, RGBQUAD* replacement = nullptr,
                  bool rightAngleShortcuts = true, bool keepSize = false);
    bool Skew(float xgain, float ygain, long xpivot = 0, long ypivot = 0, bool interpolate = false);
    bool Distort(long type, long radius = 0, float amount = 0.0f);
    // After RotateEx: display size scaled with the pixels, the on-screen centre of `before`
    // kept, and the path, text block, zoom and colours of `kept` put back.
    void PlaceTurned(const PxImage& kept, const RECT& before, double ratio);

    // ---- Layer shadows (ops/shadow.cpp) ----
    int YYMaskIsValid() const;
    void YYMaskDelete();
    // Copies the alpha mask (made opaque when missing) into a new mask bordered by the shadow
    // size; false for a negative size or when the mask cannot be had.
    bool BuildYYMask();
    // Stores the settings and builds the shadow mask, blurred only around the outline; false
    // without pixels or alpha mask, for a negative size, or when the mask cannot be had.
    bool CreateShadow(short size, long transparency, long offset, long direction, COLORREF colour);
    // Blends the shadow colour through the mask over the canvas; cx, cy < 0: the mask's size.
    long DrawShadow(HDC hdc, long x, long y, long cx = -1, long cy = -1);
    long DrawShadow(HDC hdc, const RECT& rect);
    // The shadow mask shrunk to cx x cy (rows bottom-up) with the drawing's own choice of mask
    // pixels, so that drawing it at its size gives exactly the shadow drawn shrunk; false when
    // the mask is not shrunk or there is none.
    bool MakeDrawnShadow(std::vector<BYTE>& out, long cx, long cy) const;
    // DrawShadow from a mask that MakeDrawnShadow made for the rectangle's size.
    long DrawShadow(HDC hdc, const RECT& rect, const BYTE* drawnMask);

    // ---- Vector paths (ops/path.cpp) ----
    int GetPathType() const;
    void SetPathType(int type);
    int GetPathPointCount() const;
    const POINT* GetPathPoints() const;   // PXPATH_MAX_POINTS entries
    bool SetPathPoints(const POINT* points, int count);   // false beyond PXPATH_MAX_POINTS
    bool SetPathPoint(int index, POINT point);
    int GetCornerRadius() const;
    void SetCornerRadius(int radius);
    COLORREF GetLineColor() const;
    void SetLineColor(COLORREF colour);
    COLORREF GetFillColor() const;
    void SetFillColor(COLORREF colour);
    // A layer without pixels whose path has a type and at least two points.
    bool IsPathLayer() const;
    // The path's region with its points placed at (x, y) + zoom x point; false (out untouched)
    // with fewer than two points, false and out emptied for a type without a shape.
    bool PathToRegion(GdiRegion& out, long x, long y, bool atZoom1) const;
    // Whether (px, py) lies in the path of this layer shown with its top-left at (left, top).
    bool PathHitTest(long px, long py, long left, long top) const;
    // Makes out a 24-bit picture of cx x cy holding, pixel for pixel, what DrawInPath without
    // smoothing shows of this true-colour image drawn at that size, with its alpha and its
    // settings and path: drawing out at its own size then gives the same canvas, and out keeps
    // its canvas pixels for that drawing (GetCanvasPixels). False (out untouched) for other
    // depths, a ghost, an empty size or the image's own.
    bool MakeDrawnCopy(PxImage& out, long cx, long cy) const;
    // The grey outline of a placeholder, with the icon centred when the shape has room for it.
    int DrawPathOutline(HDC hdc, bool noOrigin, long originX, long originY, long offsetX, long offsetY,
                        PxImage* icon, double zoom = -1, bool thin = false);
    // Draws the layer blended through its alpha mask (less the whole-layer transparency) and
    // clipped by its path; cx, cy < 0: the pixel size; zoom < 0: the display zoom.
    long DrawInPath(HDC hdc, long x, long y, long cx = -1, long cy = -1, RECT* clip = nullptr, bool smooth = false,
                    bool noScroll = true, long scrollX = 0, long scrollY = 0, long originX = 0, long originY = 0,
                    double zoom = -1, long offsetX = 0, long offsetY = 0);
    long DrawInPath(HDC hdc, const RECT& rect, RECT* clip = nullptr, bool smooth = false, bool noScroll = true,
                    long scrollX = 0, long scrollY = 0, long originX = 0, long originY = 0, double zoom = -1,
                    long offsetX = 0, long offsetY = 0);

    // ---- Text blocks (ops/text.cpp) ----
    static void InitTextInfo(PxTextInfo* info);
    // A text record keeps its text and face name as GBK bytes; these convert at that boundary.
    static std::string TextInfoGetText(const PxTextInfo& info);
    static bool TextInfoSetText(PxTextInfo& info, const std::string& utf8);   // false: cut to fit
    static std::string FaceNameUtf8(const LOGFONTA& font);
    // Renders a text in white on black, then makes every glyph pixel the colour with its alpha
    // and every other pixel the colour with alpha 0. The text and the face name are GBK, as a
    // text record stores them (pass the record's text as it is; convert UTF-8 with Utf8ToGbk);
    // a font that cannot be made falls back to the default GUI font. The
    // reference device and the two numbers are not used. 0 when the text is too large.
    int CreateFromText(HDC hdc, long, long, const char* text, RGBQUAD colour, const LOGFONTA* font,
                       bool createAlpha);

    // ---- Drawing and clipboard (ops/draw.cpp) ----
    // Opaque drawing (alpha and transparency ignored); cx, cy < 0: the pixel size.
    long Draw(HDC hdc, long x, long y, long cx = -1, long cy = -1, RECT* clip = nullptr, bool smooth = false);
    long Draw(HDC hdc, const RECT& rect, RECT* clip = nullptr, bool smooth = false);
    // The alpha mask as a grey picture.
    long DrawAlpha(HDC hdc, long x, long y, long cx = -1, long cy = -1, RECT* clip = nullptr, bool smooth = false);
    long DrawAlpha(HDC hdc, const RECT& rect, RECT* clip = nullptr, bool smooth = false);
    // The packed DIB (header, palette, pixels) as the clipboard carries it; empty without pixels.
    std::vector<BYTE> CopyToHandle() const;
    // Makes this image from a packed DIB that another program may have put on the clipboard.
    bool CreateFromHANDLE(const BYTE* block, size_t size);
    bool CreateFromHANDLE(const std::vector<BYTE>& block);
    // Makes this image (24 bits) from what a canvas holds.
    bool CreateFromHBITMAP(const GdiCanvas* bitmap);

    // ---- Cut-out matting (ops/cutout.cpp) ----
    bool HasAlpha() const;
    BYTE* AlphaGetBuffer() const;
    // Hue in degrees, saturation and value in percent, each rounded.
    static void RGBtoHSV(double r, double g, double b, double* h, double* s, double* v);
    static void HSVtoRGB(double h, double s, double v, double* r, double* g, double* b);
    // Euclidean distance of two Lab colours.
    static double ColorDistance(double l1, double a1, double b1, double l2, double a2, double b2);
    // Makes pixels near the key colour transparent: those within the hue, saturation and value
    // ranges get an alpha from their Lab distance to the key (0 up to strengthLow, rising to 255
    // at strengthHigh), never more opaque than before; the matched area's edge is feathered.
    void KeyOutColor(COLORREF key, long keyHue, long hueLow, long hueHigh, long satLow, long satHigh, long valLow,
                     long valHigh, long strengthLow, long strengthHigh, long softRadius, bool grey);
    void AlphaFromColorDistance(COLORREF key);
    void SelectionAddColor(COLORREF colour, long tolerance);
    void AlphaSoftenEdge(long amount, long radius);
    bool AlphaFeather(short radius);
    bool SelectionToAlpha(BYTE level, short radius, bool outside);
    // The cut-out editor's brush; level -2 lightens, -1 deepens, else sets the alpha. With a
    // restore picture (of this image's size) and level 255 the colours come back from it.
    bool AlphaBrush(long x, long y, short radius, short level, short rimRadius, PxImage* restore = nullptr);
    bool SmoothCircleRim(long x, long y, short radius, short smoothRadius);
    // Crops to the bounding box of the visible pixels unless it reaches within 5 pixels of
    // every edge; the second keeps the layer centred where it was shown.
    void AlphaCrop();
    void AlphaCropKeepPosition();
    void SelectionCopyToImage(PxImage* dest, long margin);

    // ---- Layered-file serializer (designer/document/TvcObject.cpp) ----
    // Writes and rebuilds the whole storage of an image, so it reaches the fields below.
    friend class TvcRecord;

protected:
    // Every failure of a reader, writer or operation goes through here: stores the text
    // (at most 255 characters; an empty text keeps the reason already stored) and returns false.
    bool Fail(const char* text);
    // Frees the shadow mask and clears the shadow-enabled byte.
    void FreeYYMask();
    // Blends the shadow colour through a mask of w2 x h2 (rows bottom-up) stretched to cx x cy.
    long DrawShadowMask(HDC hdc, long x, long y, long cx, long cy, const BYTE* yyMask, long w2, long h2);
    // Takes over the layer path: its points, type, outward frame flag and corner radius.
    void CopyPath(const PxImage& src);

    // ---- Storage ----
    // Layer path and photo frame.
    POINT m_ptPath[PXPATH_MAX_POINTS] = {};
    int m_nPathPoints = 0;
    int m_nPathType = PXPATH_NONE;
    BYTE m_bFrameOutside = 0;                 // draw the photo frame pushed outward by its insets
    int m_nCornerRadius = 10;
    short m_nFrameKind = PXFRAME_NONE;
    PxImage* m_pSubImage = nullptr;           // owned photo frame: eight layers, the frame pieces
    PxFrameGeometry m_frame = {};

    // Pixels: one heap block holding a header copy, the palette and the rows (bottom-up,
    // padded to 4 bytes). m_head is the authoritative header.
    BYTE* m_pDib = nullptr;
    BITMAPINFOHEADER m_head = {};
    PxImageInfo m_info;
    PxTextInfo m_textInfo;

    // Bookkeeping of this image's own storage; never copied from another image.
    DWORD m_dwRowSize = 0;                    // bytes per pixel row including padding
    BYTE* m_pBits = nullptr;                  // first (bottom) pixel row inside m_pDib
    const PxImage* m_pGhost = nullptr;        // set: this image shares the buffers of that one
    PxImage* m_pParent = nullptr;             // container of a layer
    const PxImage* m_pEscapeSource = nullptr; // the image a reader works for, while it reads
    long m_nNumFrames = 0;                    // frames found by the last read
    bool m_bIncomplete = false;               // see IsIncomplete
    std::atomic<uint64_t> m_nGeneration{0};   // see GetGeneration
    // Kept by MakeDrawnCopy (see GetCanvasPixels), with the state they belong to.
    struct CanvasPixelsOwner {
        uint64_t generation = 0;
        const BYTE* bits = nullptr;
        const BYTE* alpha = nullptr;
        DWORD width = 0, height = 0;
    };
    std::vector<uint32_t> m_canvasPixels;
    CanvasPixelsOwner m_canvasPixelsOwner;

    // Masks: width x height bytes each, rows bottom-up, no padding.
    BYTE* m_pSelection = nullptr;
    BYTE* m_pAlpha = nullptr;
    BYTE* m_pYYMask = nullptr;
    int m_nYYMaskMargin = 0;                  // the shadow size m_pYYMask was built with

    // Owned child layers (index 0 at the bottom) and animation frames.
    std::vector<PxImage*> m_layers;
    std::vector<PxImage*> m_frames;

private:
    // Content detection over every reader, or with `inProcessOnly` over those that do not run
    // in the decoder process (after a reader failed there on this stream).
    bool DecodeByContent(PxFile* file, bool inProcessOnly);
    // Takes pixels made in the canvas's format for the current state (see GetCanvasPixels).
    void KeepCanvasPixels(std::vector<uint32_t>&& pixels);
    void DropCanvasPixels();
    void InitDefaults(long dpi);
    void ReleaseStorage(bool deleteSubImage);
    void DetachGhost();
    // Create in two parts: the header for the size (false, with the reason, when refused),
    // then the pixel block for it, cleared unless the caller writes it whole.
    bool LayOutBlock(DWORD width, DWORD height, DWORD bpp, DWORD imagetype, bool deleteSubImage);
    BYTE* AllocateBlock(bool zeroed);
};

#include "PxRowIterator.h"

// PNG reading and writing through libpng over PxFile streams. libpng reports errors by a long
// jump to the target set in DecodeWithJump / EncodeWithJump; those functions own no object with
// a destructor, and their buffers live in the job record that the caller frees.
#include "PxImagePNG.h"

#include "PxRowIterator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char ERR_CREATE_STRUCT[] = "Failed to create PNG structure";
constexpr char ERR_CREATE_INFO[] = "Failed to initialize PNG info structure";
constexpr char ERR_COLOR_TYPE[] = "unknown PNG color type";
constexpr char ERR_SAVING[] = "Error saving PNG file";
constexpr char kTruncated[] = "truncated PNG file";
constexpr size_t kPixelDataPiece = 1024;

}  // namespace

struct PxImagePNG::ReadJob {
    PxFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    BYTE* rowbuf = nullptr;          // one row, or every row of an interlaced file
    int colorType = 0;
    int bitDepth = 0;
    int channels = 0;
    size_t rowBytes = 0;
    bool headerOnly = false;
    bool cutShort = false;       // the file ended before libpng had what it asked for
    bool rowsStarted = false;    // the picture exists and its rows are being read
    bool rowsDone = false;       // every pixel was read
    bool allRows = false;        // rowbuf holds every row (2-bit interlaced files)
};

struct PxImagePNG::WriteJob {
    PxFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    BYTE* rowbuf = nullptr;
    int colorType = 0;
    int channels = 0;
    bool alpha = false;
    bool grey = false;
};

void PxImagePNG::ReadCallback(png_structp png_ptr, png_bytep data, png_size_t length)
{
    auto* job = static_cast<ReadJob*>(png_get_io_ptr(png_ptr));
    if (!job || job->file->Read(data, 1, length) != length) {
        if (job)
            job->cutShort = true;
        png_error(png_ptr, kTruncated);
    }
}

void PxImagePNG::WriteCallback(png_structp png_ptr, png_bytep data, png_size_t length)
{
    auto* file = static_cast<PxFile*>(png_get_io_ptr(png_ptr));
    if (!file || file->Write(data, 1, length) != length)
        png_error(png_ptr, "Write Error");
}

void PxImagePNG::FlushCallback(png_structp png_ptr)
{
    auto* file = static_cast<PxFile*>(png_get_io_ptr(png_ptr));
    if (!file || !file->Flush())
        png_error(png_ptr, "Flush Error");
}

void PxImagePNG::ErrorCallback(png_structp png_ptr, png_const_charp message)
{
    if (auto* buffer = static_cast<char*>(png_get_error_ptr(png_ptr))) {
        strncpy(buffer, message, 255);
        buffer[255] = 0;
    }
    png_longjmp(png_ptr, 1);
}

void PxImagePNG::Expand2BitRow(BYTE* row, DWORD width)
{
    for (DWORD x = width; x-- > 0;) {
        const BYTE v = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        BYTE& dst = row[x >> 1];
        dst = (x & 1) ? BYTE((dst & 0xF0) | v) : BYTE((dst & 0x0F) | (v << 4));
    }
}

bool PxImagePNG::Decode(PxFile* hFile)
{
    if (!hFile)
        return Fail(PXERR_NULL_FILE);
    ReadJob job;
    job.file = hFile;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, m_info.szLastError, ErrorCallback, nullptr);
    if (!job.png)
        return Fail(ERR_CREATE_STRUCT);
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return Fail(ERR_CREATE_INFO);
    }
    bool bOk = DecodeWithJump(job);
    if (!bOk && job.cutShort && job.rowsDone) {
        // Cut in the chunks after the pixels: the picture is whole.
        SetLastError("");
        bOk = true;
    } else if (!bOk && job.cutShort && job.rowsStarted) {
        bOk = KeepRowsRead(job);
    }
    free(job.rowbuf);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (job.headerOnly)
        return GetEscape() == -1 && GetType() == PXIMAGE_FORMAT_PNG;
    return bOk;
}

void PxImagePNG::ReadHeaderInfo(ReadJob& job)
{
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    png_get_pHYs(job.png, job.info, &xres, &yres, &unit);
    if (unit == PNG_RESOLUTION_UNKNOWN) {
        SetXDPI(long(xres));
        SetYDPI(long(yres));
    } else if (unit == PNG_RESOLUTION_METER) {
        SetXDPI(long(std::floor(xres * 0.0254 + 0.5)));
        SetYDPI(long(std::floor(yres * 0.0254 + 0.5)));
    }

    png_colorp palette = nullptr;
    int nPalette = 0;
    if (png_get_PLTE(job.png, job.info, &palette, &nPalette) && nPalette > 0) {
        SetPaletteTriples(reinterpret_cast<const BYTE*>(palette), DWORD(nPalette));
        SetImportantColors(DWORD(nPalette));
    } else if (job.bitDepth == 2) {
        SetPaletteColor(0, 0, 0, 0);
        SetPaletteColor(1, 85, 85, 85);
        SetPaletteColor(2, 170, 170, 170);
        SetPaletteColor(3, 255, 255, 255);
    } else {
        SetGrayRamp();
    }

    const int shift = job.bitDepth == 16 ? 8 : 0;
    png_bytep transAlpha = nullptr;
    int nTrans = 0;
    png_color_16p transColor = nullptr;
    if (!png_get_tRNS(job.png, job.info, &transAlpha, &nTrans, &transColor) || nTrans <= 0)
        return;
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Every tRNS byte is the alpha of its palette entry, a single one included.
        const DWORD nColors = GetNumColors();
        RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; pal && i < nColors; i++)
            pal[i].rgbReserved = (i < DWORD(nTrans) && transAlpha) ? transAlpha[i] : 255;
        AlphaPaletteEnable(true);
        if (nTrans == 1 && transAlpha && transAlpha[0] == 0)
            SetTransIndex(0);
    } else if (transColor && job.colorType == PNG_COLOR_TYPE_GRAY) {
        SetTransIndex(long(transColor->gray >> shift));
    } else if (transColor && job.colorType == PNG_COLOR_TYPE_RGB) {
        SetTransColor(RGBQUAD{BYTE(transColor->blue >> shift), BYTE(transColor->green >> shift),
                              BYTE(transColor->red >> shift), 0});
        SetTransIndex(0);
    }
}

namespace {
// Larger than any text, profile or palette chunk a picture needs.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(16) << 20;
}  // namespace

bool PxImagePNG::DecodeWithJump(ReadJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_read_fn(job.png, &job, ReadCallback);
    // A chunk's length comes from the file: a few bytes may claim a gigabyte, which libpng
    // would otherwise allocate and clear before it finds the file ends. The text, profile and
    // palette-suggestion chunks are never read here, so they are skipped without a buffer.
    png_set_chunk_malloc_max(job.png, kMaxChunkBytes);
    static const png_byte kSkipped[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                        'i', 'C', 'C', 'P', '\0', 's', 'P', 'L', 'T', '\0'};
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);
    // Pixel data is asked for in small pieces: a piece the file ends inside is lost to the rows
    // of a file cut short, and libpng's default is 8 KB.
    png_set_compression_buffer_size(job.png, kPixelDataPiece);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    if (GetEscape() == -1) {
        m_head.biWidth = long(width);
        m_head.biHeight = long(height);
        m_info.dwType = PXIMAGE_FORMAT_PNG;
        job.headerOnly = true;
        return true;
    }

    job.colorType = png_get_color_type(job.png, job.info);
    job.bitDepth = png_get_bit_depth(job.png, job.info);
    switch (job.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        job.channels = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        job.channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
        job.channels = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        job.channels = 4;
        break;
    default:
        return Fail(ERR_COLOR_TYPE);
    }
    const DWORD bpp = job.channels == 1 ? DWORD(job.bitDepth < 8 ? job.bitDepth : 8) : job.channels == 2 ? 8 : 24;
    if (m_rowSink && (job.channels < 3 || png_get_interlace_type(job.png, job.info) != PNG_INTERLACE_NONE))
        return Fail(ERR_COLOR_TYPE);
    if (!m_rowSink) {
        if (!Create(width, height, bpp, PXIMAGE_FORMAT_PNG))
            return false;
        ReadHeaderInfo(job);
        if (job.channels % 2 == 0 && !AlphaCreate(255))
            return Fail(PXERR_CREATE_ALLOC);
    }

    if (job.colorType & PNG_COLOR_MASK_COLOR)
        png_set_bgr(job.png);
    if (job.bitDepth == 16)
        png_set_strip_16(job.png);
    if (GetEscape())
        return false;

    const int passes = png_set_interlace_handling(job.png);
    SetCodecOption(passes > 1 ? 1 : 0, PXIMAGE_FORMAT_PNG);
    png_read_update_info(job.png, job.info);
    job.rowBytes = png_get_rowbytes(job.png, job.info);

    // libpng merges the passes of an interlaced file into the row it is given, so each row is
    // gathered back from the picture before a later pass and stored again after it: the picture
    // itself holds the passes read so far, and one row is all the extra memory. Only 2-bit
    // rows, widened when stored, keep the packed file rows whole (a quarter of the picture).
    const bool whole = passes > 1 && job.bitDepth == 2;
    job.allRows = whole;
    const size_t rows = whole ? height : 1;
    job.rowbuf = static_cast<BYTE*>(malloc(job.rowBytes * rows + 8));
    if (!job.rowbuf)
        return Fail(PXERR_CREATE_ALLOC);
    if (passes > 1)
        memset(job.rowbuf, 0, job.rowBytes * rows);

    job.rowsStarted = !m_rowSink;
    for (int pass = 0; pass < passes; pass++) {
        for (DWORD y = 0; y < height; y++) {
            if (GetEscape())
                return false;
            BYTE* row = job.rowbuf + (whole ? job.rowBytes * y : 0);
            if (passes > 1 && !whole && pass > 0)
                GatherRow(job, row, y);
            png_read_row(job.png, row, nullptr);
            if (m_rowSink)
                m_rowSink(row, job.channels, y);
            else if (!whole || pass == passes - 1)
                StoreRow(job, row, y);
        }
    }
    job.rowsDone = !m_rowSink;
    png_read_end(job.png, nullptr);
    return true;
}

// A file cut inside its pixel data: the rows read so far are kept, the rest stays black, and
// the picture says it is only part of the file's.
bool PxImagePNG::KeepRowsRead(ReadJob& job)
{
    for (DWORD y = 0; job.allRows && y < GetHeight(); y++)
        StoreRow(job, job.rowbuf + job.rowBytes * y, y);
    SetIncomplete(true);
    SetLastError(PXWARN_INCOMPLETE);
    return true;
}

// The row as libpng gave it, rebuilt from the picture (the inverse of StoreRow).
void PxImagePNG::GatherRow(const ReadJob& job, BYTE* out, DWORD y) const
{
    const DWORD width = GetWidth();
    const DWORD dibRow = GetHeight() - 1 - y;
    const BYTE* src = GetBits(dibRow);
    const BYTE* alpha = m_pAlpha ? m_pAlpha + size_t(dibRow) * width : nullptr;
    switch (job.channels) {
    case 2:
        for (DWORD x = 0; x < width; x++) {
            out[2 * x] = src[x];
            out[2 * x + 1] = alpha[x];
        }
        break;
    case 4:
        for (DWORD x = 0; x < width; x++, src += 3, out += 4) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
            out[3] = alpha[x];
        }
        break;
    default:
        memcpy(out, src, job.rowBytes < GetRowSize() ? job.rowBytes : GetRowSize());
        break;
    }
}

void PxImagePNG::StoreRow(const ReadJob& job, const BYTE* src, DWORD y)
{
    const DWORD width = GetWidth();
    const DWORD dibRow = GetHeight() - 1 - y;
    BYTE* dst = GetBits(dibRow);
    BYTE* alpha = m_pAlpha ? m_pAlpha + size_t(dibRow) * width : nullptr;
    switch (job.channels) {
    case 2:
        for (DWORD x = 0; x < width; x++) {
            dst[x] = src[2 * x];
            alpha[x] = src[2 * x + 1];
        }
        break;
    case 4:
        for (DWORD x = 0; x < width; x++, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            alpha[x] = src[3];
        }
        break;
    default:
        memcpy(dst, src, job.rowBytes < GetRowSize() ? job.rowBytes : GetRowSize());
        if (job.bitDepth == 2)
            Expand2BitRow(dst, width);
        break;
    }
}

bool PxImagePNG::Encode(PxFile* hFile)
{
    if (EncodeSafeCheck(hFile))
        return false;
    WriteJob job;
    job.file = hFile;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, nullptr);
    if (!job.png)
        return Fail(ERR_CREATE_STRUCT);
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_write_struct(&job.png, nullptr);
        return Fail(ERR_CREATE_INFO);
    }
    const bool bOk = EncodeWithJump(job);
    free(job.rowbuf);
    png_destroy_write_struct(&job.png, &job.info);
    return bOk ? true : Fail(ERR_SAVING);
}

bool PxImagePNG::EncodeWithJump(WriteJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_write_fn(job.png, job.file, WriteCallback, FlushCallback);

    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    const int bpp = GetBpp();
    job.alpha = m_pAlpha != nullptr;
    // A grey PNG of 1 or 4 bits means levels spread over 0..255; only an 8-bit identity ramp
    // (or a grey image written with alpha at 8 bits) says the same as our palette.
    job.grey = IsIndexed() && IsGrayScale() && (bpp == 8 || job.alpha);
    job.channels = bpp > 8 ? 3 : 1;
    int bitDepth = bpp / job.channels;
    job.colorType = !IsIndexed() ? PNG_COLOR_TYPE_RGB : job.grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    if (job.alpha) {
        job.colorType |= PNG_COLOR_MASK_ALPHA;
        job.channels++;
        bitDepth = 8;
    }
    const bool interlaced = GetCodecOption(PXIMAGE_FORMAT_PNG) == 1;

    png_color_16 background{};
    if (IsTransparent()) {
        background.red = m_info.nBkgndColor.rgbRed;
        background.green = m_info.nBkgndColor.rgbGreen;
        background.blue = m_info.nBkgndColor.rgbBlue;
    } else {
        background.red = background.green = background.blue = 255;
    }
    png_set_bKGD(job.png, job.info, &background);
    png_set_pHYs(job.png, job.info, png_uint_32(m_head.biXPelsPerMeter), png_uint_32(m_head.biYPelsPerMeter),
                 PNG_RESOLUTION_METER);
    png_set_IHDR(job.png, job.info, width, height, bitDepth, job.colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    if (IsIndexed() && !job.grey) {
        DWORD nEntries = GetImportantColors() ? GetImportantColors() : GetNumColors();
        if (nEntries > GetNumColors())
            nEntries = GetNumColors();
        png_color palette[256];
        BYTE alphas[256];
        const RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; i < nEntries; i++) {
            palette[i] = png_color{pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue};
            alphas[i] = pal[i].rgbReserved;
        }
        png_set_PLTE(job.png, job.info, palette, int(nEntries));
        if (!job.alpha && m_info.bAlphaPaletteEnabled) {
            png_set_tRNS(job.png, job.info, alphas, int(nEntries), nullptr);
        } else if (!job.alpha && IsTransparent() && DWORD(GetTransIndex()) < nEntries) {
            // The entries up to the transparent one, so no palette entry has to move.
            const long idx = GetTransIndex();
            memset(alphas, 255, sizeof alphas);
            alphas[idx] = 0;
            png_set_tRNS(job.png, job.info, alphas, int(idx + 1), nullptr);
        }
    } else if (!job.alpha && IsTransparent()) {
        png_color_16 trans{};
        trans.gray = png_uint_16(GetTransIndex());
        trans.red = m_info.nBkgndColor.rgbRed;
        trans.green = m_info.nBkgndColor.rgbGreen;
        trans.blue = m_info.nBkgndColor.rgbBlue;
        png_set_tRNS(job.png, job.info, nullptr, 1, &trans);
    }

    png_write_info(job.png, job.info);
    if (!IsIndexed())
        png_set_bgr(job.png);
    const int passes = png_set_interlace_handling(job.png);
    if (job.alpha) {
        job.rowbuf = static_cast<BYTE*>(malloc(size_t(width) * job.channels + 8));
        if (!job.rowbuf)
            return false;
    }

    for (int pass = 0; pass < passes; pass++) {
        for (DWORD y = 0; y < height; y++) {
            // libpng copies each row before working on it: the picture's own rows go out as they are.
            const DWORD dibRow = height - 1 - y;
            if (job.alpha) {
                BuildAlphaRow(dibRow, job.rowbuf);
                png_write_row(job.png, job.rowbuf);
            } else {
                png_write_row(job.png, GetBits(dibRow));
            }
        }
    }
    png_write_end(job.png, job.info);
    return true;
}

// One output row of a picture with alpha: colour samples, then the alpha byte. A true-colour
// pixel of the transparent colour goes out fully transparent, without touching the alpha mask.
void PxImagePNG::BuildAlphaRow(DWORD y, BYTE* dst) const
{
    const DWORD width = GetWidth();
    const BYTE* alpha = m_pAlpha + size_t(y) * width;
    if (!IsIndexed()) {
        const BYTE* src = GetBits(y);
        const RGBQUAD tc = m_info.nBkgndColor;
        const bool keyed = IsTransparent();
        for (DWORD x = 0; x < width; x++, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            const bool clear = keyed && src[0] == tc.rgbBlue && src[1] == tc.rgbGreen && src[2] == tc.rgbRed;
            dst[3] = clear ? 0 : alpha[x];
        }
        return;
    }
    // Only grey reaches here: libpng refuses a palette with alpha at the header already.
    for (DWORD x = 0; x < width; x++) {
        dst[2 * x] = GetPaletteColor(GetPixelIndexUnchecked(long(x), long(y))).rgbBlue;
        dst[2 * x + 1] = alpha[x];
    }
}

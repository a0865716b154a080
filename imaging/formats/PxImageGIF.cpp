// GIF reading and writing, all our own code: a bounded LZW decoder that composites animation
// frames by their disposal methods, and LZW, uncompressed and run-length encoders.
#include "PxImageGIF.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr char ERR_NO_IMAGE[] = "GIF file holds no image";
constexpr char ERR_TRUNCATED[] = "truncated GIF file";
constexpr char ERR_NOT_GIF[] = "Not a GIF file";
constexpr char ERR_WRITE[] = "Write Error in GIF file";
constexpr char ERR_BAD_FILE_POINTER[] = "invalid file pointer";
constexpr char ERR_NO_IMAGES[] = "multipage GIF, no images!";
constexpr char ERR_BAD_IMAGE_POINTER[] = "Bad image pointer";
constexpr char ERR_EMPTY_IMAGE[] = "Empty image";
constexpr char ERR_TRUE_COLOR_FRAME[] =
    "PxImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before";

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;     // 4096
constexpr int kHashSize = 5003;                   // 80% occupancy for 12-bit codes
// Deepest chain the decoder unwinds in its loop. One more byte is pushed after the loop, so
// m_stack needs at least kStackLimit + 1 entries.
constexpr int kStackLimit = 4094;

const DWORD kCodeMask[] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                           0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

int BppForColors(int nColors)
{
    return nColors <= 2 ? 1 : nColors <= 16 ? 4 : 8;
}

bool SameColor(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The pixels of an indexed image in file order: top row first, left to right.
class PixelScanner {
public:
    // Picture rows are stored bottom-up, so the scan starts at the highest row and counts m_y
    // down. An empty picture gets a null row, which Next reports as the end.
    explicit PixelScanner(const PxImage& img)
        : m_img(img), m_width(long(img.GetWidth())), m_y(long(img.GetHeight()) - 1), m_bpp(img.GetBpp())
    {
        m_row = m_y >= 0 && m_width > 0 ? img.GetBits(DWORD(m_y)) : nullptr;
    }

    // Returns the next palette index, or -1 after the last pixel and on later calls, because m_row
    // then stays null. Two 4-bit pixels share a byte with the first in the high nibble; eight
    // 1-bit pixels start at bit 7.
    int Next()
    {
        if (!m_row)
            return -1;
        int v;
        switch (m_bpp) {
        case 8:
            v = m_row[m_x];
            break;
        case 4:
            v = (m_x & 1) ? (m_row[m_x >> 1] & 0x0F) : (m_row[m_x >> 1] >> 4);
            break;
        case 1:
            v = (m_row[m_x >> 3] >> (7 - (m_x & 7))) & 1;
            break;
        default:
            v = 0;
            break;
        }
        if (++m_x >= m_width) {
            m_x = 0;
            --m_y;
            m_row = m_y >= 0 ? m_img.GetBits(DWORD(m_y)) : nullptr;
        }
        return v;
    }

private:
    const PxImage& m_img;
    long m_width;
    long m_x = 0;
    long m_y;
    int m_bpp;
    const BYTE* m_row;
};

// Where the decoded lines of one frame go: row by row, or in the four passes of an interlaced
// frame; only the part of the frame that lies on the screen is handed on, row by row, to the
// sink's PasteRow.
template <class Sink>
class FrameRows {
public:
    FrameRows(Sink& sink, long frameW, long frameH, long visW, long visH, bool interlaced)
        : m_sink(sink), m_frameH(frameH), m_visH(visH), m_copyW(std::min(frameW, visW)), m_interlaced(interlaced)
    {
    }

    // 0, or -1 once the frame is full.
    int Store(const BYTE* line, long n)
    {
        long r;
        // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. The inner loop steps
        // over passes that have no row in a low frame: with 3 rows the order is 0, 2, 1, then
        // m_pass reaches 4 and later calls return -1.
        if (m_interlaced) {
            if (m_pass > 3)
                return -1;
            r = m_row;
            m_row += m_step;
            while (m_row >= m_frameH && m_pass <= 3) {
                m_pass++;
                m_step = m_pass == 1 ? 8 : m_step / 2;
                m_row = m_step / 2;
            }
        } else {
            if (m_row >= m_frameH)
                return -1;
            r = m_row++;
        }
        if (r < m_visH && m_copyW > 0)
            m_sink.PasteRow(r, line, std::min(n, m_copyW));
        return 0;
    }

private:
    Sink& m_sink;
    long m_frameH, m_visH, m_copyW;
    bool m_interlaced;
    long m_row = 0, m_step = 8;
    int m_pass = 0;
};

// One row of 8-bit indices packed into 1 or 4 bits per pixel, the first pixel in the high bits.
void PackRow(const BYTE* src, BYTE* dst, DWORD width, int bpp)
{
    const int perByte = 8 / bpp;
    const BYTE mask = BYTE((1 << bpp) - 1);
    for (DWORD x = 0; x < width; x += DWORD(perByte)) {
        BYTE b = 0;
        for (int k = 0; k < perByte; k++)
            b = BYTE((b << bpp) | (x + DWORD(k) < width ? (src[x + DWORD(k)] & mask) : 0));
        *dst++ = b;
    }
}

// A true-colour picture reduced to 256 colours on a private copy: writing never changes the
// picture being written.
std::unique_ptr<PxImage> ReducedCopy(const PxImage& src)
{
    auto copy = std::make_unique<PxImage>(src.GetType());
    copy->CopyInfo(src);
    if (!copy->Create(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType()))
        return copy;
    memcpy(copy->GetBits(0), src.GetBits(0), size_t(src.GetRowSize()) * src.GetHeight());
    copy->QuantizeTo256();
    return copy;
}

}  // namespace

// Buffered reading of the GIF stream.
class PxImageGIF::GifReader {
public:
    // m_start is the file offset of m_buf[0], which makes Tell exact although the file itself has
    // been read ahead. While a GifReader is in use the file must be read and moved through it, or
    // the offsets no longer agree.
    explicit GifReader(PxFile* file) : m_file(file), m_start(file->Tell()) {}

    int ReadByte()
    {
        if (m_pos >= m_len && !Fill())
            return -1;
        return m_buf[m_pos++];
    }

    bool Read(BYTE* dst, size_t n)
    {
        while (n > 0) {
            if (m_pos >= m_len && !Fill())
                return false;
            const size_t take = std::min(n, m_len - m_pos);
            memcpy(dst, m_buf + m_pos, take);
            m_pos += take;
            dst += take;
            n -= take;
        }
        return true;
    }

    bool Skip(size_t n)
    {
        while (n > 0) {
            if (m_pos >= m_len && !Fill())
                return false;
            const size_t take = std::min(n, m_len - m_pos);
            m_pos += take;
            n -= take;
        }
        return true;
    }

    // Tells a malformed block from a file that ran out: CountFrames asks this after a failed read
    // to decide m_bCutShort. The call may refill the buffer but consumes no byte.
    bool AtEnd() { return m_pos >= m_len && !Fill(); }

    long Tell() const { return m_start + long(m_pos); }

    void Seek(long pos)
    {
        m_file->Seek(pos, SEEK_SET);
        m_start = pos;
        m_pos = m_len = 0;
    }

private:
    bool Fill()
    {
        m_start += long(m_len);
        m_len = m_file->Read(m_buf, 1, sizeof m_buf);
        m_pos = 0;
        return m_len > 0;
    }

    PxFile* m_file;
    long m_start;
    size_t m_pos = 0;
    size_t m_len = 0;
    BYTE m_buf[16384];
};

// Buffered writing of the GIF stream; a short write is remembered and reported at the end.
class PxImageGIF::GifWriter {
public:
    explicit GifWriter(PxFile* file) : m_file(file) {}

    void PutByte(BYTE b)
    {
        if (m_n == sizeof m_buf)
            Flush();
        m_buf[m_n++] = b;
    }
    void PutWord(DWORD w)
    {
        PutByte(BYTE(w & 0xFF));
        PutByte(BYTE((w >> 8) & 0xFF));
    }
    void Put(const void* data, size_t n)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        for (size_t i = 0; i < n; i++)
            PutByte(p[i]);
    }
    void Flush()
    {
        if (m_n && m_file->Write(m_buf, 1, m_n) != m_n)
            m_bError = true;
        m_n = 0;
    }
    // Has to be called after the last byte: what is still in the buffer is written here, and there
    // is no destructor that would do it.
    bool Finish()
    {
        Flush();
        if (!m_file->Flush() || m_file->Error())
            m_bError = true;
        return !m_bError;
    }

private:
    PxFile* m_file;
    BYTE m_buf[16384];
    size_t m_n = 0;
    bool m_bError = false;
};

// The picture being put together from the frames read so far, kept in the result picture
// itself. While every frame's palette agrees with the ones before, it is an 8-bit picture of
// palette indices; a frame with colours of its own turns it into 24 bits with alpha. Where no
// frame has painted, and where a frame was disposed to the background, the canvas is
// transparent, as browsers and ImageMagick show it. Frames are pasted row by row as they are
// decoded.
struct PxImageGIF::Composite {
    long width = 0, height = 0;
    PxImage canvas{PXIMAGE_FORMAT_GIF};
    std::vector<BYTE> restoreBits;   // the canvas to go back to after a disposal-3 frame
    std::vector<BYTE> restoreAlpha;
    bool colorMode = false;
    bool trueColor = false;          // tiles of a many-coloured picture: every pixel painted
    bool hasRestore = false;
    bool failed = false;
    RGBQUAD pal[256] = {};
    int palSize = 0;
    int bpp = 1;
    long firstTrans = -1;
    bool syntheticTrans = false;     // firstTrans is a spare palette slot standing for the background
    RGBQUAD lastTransColor = {};
    bool lastHasTrans = false;
    DWORD delay = 0;
    BYTE disposal = 0;
    long prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
    BYTE prevDisposal = 0;
    // The frame being pasted.
    const RGBQUAD* framePal = nullptr;
    long frameTrans = -1, frameLeft = 0, frameTop = 0;

    // y counts from the top of the screen, while the canvas stores its rows bottom-up; pixels and
    // alpha are both found at height - 1 - y.
    BYTE* Row(long y) { return canvas.GetBits(DWORD(height - 1 - y)); }

    void Put(long x, long y, RGBQUAD c, BYTE a)
    {
        BYTE* p = Row(y) + 3 * x;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
        if (BYTE* pa = canvas.AlphaGetPointer(x, height - 1 - y))
            *pa = a;
    }

    size_t BitsSize() const { return size_t(canvas.GetRowSize()) * size_t(height); }

    bool StartIndexCanvas(BYTE fill)
    {
        if (!canvas.Create(DWORD(width), DWORD(height), 8, PXIMAGE_FORMAT_GIF))
            return false;
        memset(canvas.GetBits(0), fill, BitsSize());
        return true;
    }

    // Tile pictures paint their pixels opaque and get no alpha plane. Otherwise alpha starts at
    // 255, and FillBackground or ToColorMode sets the transparent places to 0.
    bool StartColorCanvas()
    {
        if (!canvas.Create(DWORD(width), DWORD(height), 24, PXIMAGE_FORMAT_GIF))
            return false;
        memset(canvas.GetBits(0), 0, BitsSize());
        colorMode = true;
        return trueColor || canvas.AlphaCreate(255);
    }

    // Turns the index canvas into a 24-bit one in the middle of the work. The indices move to a
    // local picture and the saved canvas to a local vector first, because StartColorCanvas
    // replaces the canvas and SaveRestore overwrites restoreBits. The saved state is painted and
    // stored before the current one, so the canvas ends with the current pixels. pal must still be
    // the palette the indices were painted with.
    bool ToColorMode()
    {
        PxImage indices(PXIMAGE_FORMAT_GIF);
        indices.Transfer(canvas, false);
        const std::vector<BYTE> restore = std::move(restoreBits);
        if (!StartColorCanvas())
            return false;
        auto paint = [this, &indices](const BYTE* bits) {
            for (long y = 0; y < height; y++) {
                const BYTE* row = bits + size_t(height - 1 - y) * indices.GetRowSize();
                for (long x = 0; x < width; x++)
                    Put(x, y, pal[row[x]], long(row[x]) == firstTrans ? 0 : 255);
            }
        };
        if (hasRestore) {
            paint(restore.data());
            SaveRestore();
        }
        paint(indices.GetBits(0));
        return true;
    }

    void SaveRestore()
    {
        const BYTE* bits = canvas.GetBits(0);
        restoreBits.assign(bits, bits + BitsSize());
        const BYTE* alpha = canvas.AlphaGetPointer(0, 0);
        restoreAlpha.assign(alpha, alpha + (alpha ? size_t(width) * size_t(height) : 0));
        hasRestore = true;
    }

    void Restore()
    {
        std::copy(restoreBits.begin(), restoreBits.end(), canvas.GetBits(0));
        if (BYTE* alpha = canvas.AlphaGetPointer(0, 0))
            std::copy(restoreAlpha.begin(), restoreAlpha.end(), alpha);
    }

    // An index canvas shows the background through a transparent index: the first frame's, or
    // a spare palette slot; with the palette full the canvas turns to colours.
    bool ProvideBackground()
    {
        // Has to run before FillBackground on an index canvas, which paints with firstTrans and
        // cannot use -1. With 4 colours in the palette the spare slot is index 4.
        if (colorMode || firstTrans >= 0)
            return true;
        if (palSize < 256) {
            firstTrans = palSize;
            syntheticTrans = true;
            return true;
        }
        return ToColorMode();
    }

    void FillBackground(long left, long top, long w, long h)
    {
        for (long y = top; y < top + h; y++) {
            if (!colorMode) {
                memset(Row(y) + left, BYTE(firstTrans), size_t(w));
                continue;
            }
            memset(Row(y) + 3 * left, 0, size_t(3 * w));
            if (BYTE* pa = canvas.AlphaGetPointer(left, height - 1 - y))
                memset(pa, 0, size_t(w));
        }
    }

    // Disposal of the frame before: only its own rectangle goes back to the background.
    bool Dispose()
    {
        // 2 clears the rectangle, 3 puts back the canvas saved before that frame was pasted, and
        // other values leave the canvas as it is.
        if (prevDisposal == 2) {
            if (!ProvideBackground())
                return false;
            FillBackground(prevLeft, prevTop, prevWidth, prevHeight);
        } else if (prevDisposal == 3 && hasRestore) {
            Restore();
        }
        return true;
    }

    // Adds a frame's palette to the shared one, which works when the entries both have are equal;
    // a longer one then extends it. False leaves pal unchanged, as ToColorMode needs the old
    // colours to convert what is on the canvas. A frame that would use the spare transparent slot
    // for a colour is refused as well: with firstTrans 4, an 8-colour palette takes index 4.
    bool MergePalette(const RGBQUAD* framePalette, int frameSize)
    {
        for (int i = 0; i < std::min(frameSize, palSize); i++) {
            if (!SameColor(framePalette[i], pal[i]))
                return false;
        }
        if (syntheticTrans && frameSize > firstTrans)
            return false;
        std::copy(framePalette, framePalette + frameSize, pal);
        palSize = std::max(palSize, frameSize);
        return true;
    }

    // One decoded row of the current frame (n pixels, all on the screen).
    void PasteRow(long fy, const BYTE* line, long n)
    {
        const long y = frameTop + fy;
        for (long x = 0; x < n && !failed; x++) {
            const BYTE v = line[x];
            if (trueColor) {
                Put(frameLeft + x, y, framePal[v], 255);
                continue;
            }
            if (long(v) == frameTrans)
                continue;
            // A visible pixel of the index that stands for transparency: indices no longer do.
            if (!colorMode && long(v) == firstTrans && !ToColorMode()) {
                failed = true;
                break;
            }
            if (colorMode)
                Put(frameLeft + x, y, framePal[v], 255);
            else
                Row(y)[frameLeft + x] = v;
        }
    }
};

PxImageGIF::PxImageGIF() : PxImage(PXIMAGE_FORMAT_GIF)
{
    SetDisposalMethod(0);
}

void PxImageGIF::SetComment(const char* sz_comment_in)
{
    if (!sz_comment_in)
        return;
    strncpy(m_comment, sz_comment_in, sizeof m_comment - 1);
    m_comment[sizeof m_comment - 1] = 0;
}

bool PxImageGIF::Decode(FILE* fp)
{
    PxIOFile file(fp);
    return Decode(&file);
}

bool PxImageGIF::Encode(FILE* fp)
{
    PxIOFile file(fp);
    return Encode(&file);
}

bool PxImageGIF::Encode(FILE* fp, PxImage** pImages, int pagecount, bool bLocalColorMap)
{
    PxIOFile file(fp);
    return Encode(&file, pImages, pagecount, bLocalColorMap, false);
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

void ReadPalette(const BYTE* raw, RGBQUAD* pal, int n)
{
    for (int i = 0; i < n; i++)
        pal[i] = RGBQUAD{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i], 0};
}

}  // namespace

// Runs after the ',' byte and stops before the LZW code size. pal needs room for 256 entries, the
// most that 2 << 7 can give. A palSize of 0 means the frame has no table of its own, so that
// ReadFrame falls back on the global one.
bool PxImageGIF::ReadFrameHeader(GifReader& in, FrameDesc& desc, RGBQUAD* pal, int& palSize)
{
    BYTE d[9];
    if (!in.Read(d, sizeof d))
        return false;
    desc.left = d[0] | (d[1] << 8);
    desc.top = d[2] | (d[3] << 8);
    desc.width = d[4] | (d[5] << 8);
    desc.height = d[6] | (d[7] << 8);
    desc.flags = d[8];
    palSize = 0;
    if (desc.flags & 0x80) {
        palSize = 2 << (desc.flags & 7);
        BYTE raw[768];
        if (!in.Read(raw, size_t(3 * palSize)))
            return false;
        ReadPalette(raw, pal, palSize);
    }
    return true;
}

// Runs after the '!' byte. Control values, comment and loop count go into members, and since
// CountFrames walks the file before the frames are decoded, a full read sets them in both passes.
// False means a malformed or cut block; the sub-blocks of other labels are skipped.
bool PxImageGIF::ReadExtension(GifReader& in, bool& bGceSeen)
{
    const int label = in.ReadByte();
    if (label < 0)
        return false;
    if (label == 0xF9) {
        const int size = in.ReadByte();
        BYTE rec[4];
        if (size != int(sizeof rec) || !in.Read(rec, sizeof rec))
            return false;
        m_gce.flags = rec[0];
        m_gce.delaytime = WORD(rec[1] | (rec[2] << 8));
        m_gce.transpcolindex = rec[3];
        bGceSeen = true;
    } else if (label == 0xFE) {
        const int size = in.ReadByte();
        if (size <= 0)
            return size == 0;
        // Of a comment in several sub-blocks the first is kept, up to 255 bytes and a closing
        // zero; the loop below skips the rest.
        BYTE text[256];
        if (!in.Read(text, size_t(size)))
            return false;
        memcpy(m_comment, text, size_t(size));
        m_comment[size] = 0;
    } else if (label == 0xFF) {
        BYTE ident[11];
        if (in.ReadByte() != 11 || !in.Read(ident, sizeof ident))
            return false;
        const int len = in.ReadByte();
        if (len <= 0)
            return len == 0;
        BYTE block[256];
        if (!in.Read(block, size_t(len)))
            return false;
        if (len > 2)
            m_loops = block[1] | (block[2] << 8);
    }
    for (;;) {
        const int len = in.ReadByte();
        if (len <= 0)
            break;
        if (!in.Skip(size_t(len)))
            break;
    }
    return true;
}

// Moves to the end of the frame's data whatever the decoder left unread. When ReadCode has already
// met the zero-length block there is nothing to skip, and reading on would eat the next block.
// ReadCode takes sub-blocks in whole, so the stream stands at a length byte here. False means the
// file ended before the terminator.
bool PxImageGIF::SkipDataBlocks(GifReader& in)
{
    if (m_bBlocksEnded)
        return true;
    bool ended = false;
    for (;;) {
        const int len = in.ReadByte();
        if (len == 0)
            ended = true;
        if (len <= 0 || !in.Skip(size_t(len)))
            break;
    }
    m_bBlocksEnded = true;
    return ended;
}

// First pass over the file: counts frames without decoding them, fills in a 0 x 0 screen from the
// first frame, sets m_bCutShort and goes back to where it began, so DecodeStream can read the same
// blocks again. A frame is counted once its header is complete, even if its data is cut.
long PxImageGIF::CountFrames(GifReader& in, long& screenW, long& screenH)
{
    const long start = in.Tell();
    long count = 0;
    bool atToken = true;
    bool bGce = false;
    m_bCutShort = false;
    for (;;) {
        const int ch = in.ReadByte();
        if (ch < 0)
            break;
        if (!atToken) {
            atToken = ch == 0;
            continue;
        }
        if (ch == 0)
            continue;
        if (ch == '!') {
            if (!ReadExtension(in, bGce)) {
                m_bCutShort = in.AtEnd();
                break;
            }
            continue;
        }
        if (ch == ';')
            break;
        if (ch != ',') {
            atToken = false;
            continue;
        }
        FrameDesc desc;
        RGBQUAD pal[256];
        int palSize = 0;
        if (!ReadFrameHeader(in, desc, pal, palSize)) {
            m_bCutShort = in.AtEnd();
            break;
        }
        if (screenW == 0 && screenH == 0) {
            screenW = desc.width;
            screenH = desc.height;
        }
        count++;
        if (in.ReadByte() < 0) {
            m_bCutShort = true;
            break;
        }
        m_bBlocksEnded = false;
        // A file that ends inside a frame's data was cut short: that frame and those after
        // it are missing, and what is shown of it is only part of it.
        if (!SkipDataBlocks(in))
            m_bCutShort = true;
    }
    // The control record keeps the last values seen: without a control block before the first
    // frame, those give the index that fills the first canvas.
    in.Seek(start);
    return count;
}

// Takes the next code of m_curr_size bits, lowest bits first. With 3-bit codes the byte 0x8C gives
// 4, then 1, and leaves two bits for the next byte to complete. Running out of blocks returns
// m_ending, so a missing end code ends the frame normally; running out of file returns -1.
int PxImageGIF::ReadCode(GifReader& in)
{
    while (m_nbits_left < m_curr_size) {
        if (m_navail_bytes <= 0) {
            if (m_bBlocksEnded)
                return m_ending;
            const int len = in.ReadByte();
            if (len < 0)
                return len;
            if (len == 0) {
                m_bBlocksEnded = true;
                return m_ending;
            }
            if (!in.Read(m_byte_buff, size_t(len)))
                return -1;
            m_pbytes = m_byte_buff;
            m_navail_bytes = len;
        }
        m_accum |= DWORD(*m_pbytes++) << m_nbits_left;
        m_nbits_left += 8;
        m_navail_bytes--;
    }
    const int code = int(m_accum & kCodeMask[m_curr_size]);
    m_accum >>= m_curr_size;
    m_nbits_left -= m_curr_size;
    return code;
}

// Decodes one frame's pixel data into pFrame (visW x visH indices, the part of the frame that
// lies on the screen). Every buffer is bounded: lines longer than the frame, rows beyond its
// height, extra interlace passes and code chains deeper than the stack are dropped.
int PxImageGIF::DecodeLzw(GifReader& in, Composite& c, long frameW, long frameH, long visW, long visH,
                          bool interlaced)
{
    m_bBlocksEnded = false;
    const int size = in.ReadByte();
    if (size < 0)
        return size;
    if (size < 2 || size > 9)
        return -20;
    // The code size sets the start of the table: for 2, codes 0 to 3 are pixels, 4 clears, 5 ends,
    // 6 is the first new entry, and codes begin with 3 bits.
    m_curr_size = size + 1;
    m_top_slot = 1 << m_curr_size;
    m_clear = 1 << size;
    m_ending = m_clear + 1;
    m_slot = m_newcodes = m_ending + 1;
    m_navail_bytes = m_nbits_left = 0;
    m_accum = 0;
    memset(m_stack, 0, sizeof m_stack);
    memset(m_suffix, 0, sizeof m_suffix);
    memset(m_prefix, 0, sizeof m_prefix);

    std::vector<BYTE> line(size_t(frameW) + 1);
    FrameRows<Composite> rows(c, frameW, frameH, visW, visH, interlaced);
    BYTE* sp = m_stack;
    BYTE* bufptr = line.data();
    long bufcnt = frameW;
    int oc = 0, fc = 0;
    // Collects pixels into a line and hands full lines to rows.Store, independent of where codes
    // begin and end. A result of -1 says the frame is full, and decoding stops.
    auto emit = [&](BYTE v) -> int {
        *bufptr++ = v;
        if (--bufcnt == 0) {
            bufptr = line.data();
            bufcnt = frameW;
            return rows.Store(line.data(), frameW);
        }
        return 0;
    };

    int code;
    while ((code = ReadCode(in)) != m_ending) {
        if (code < 0)
            return 0;
        // After a clear the next code has no predecessor, so it is emitted on its own and makes no
        // table entry. Repeated clears are taken as one, and a code outside the fresh table
        // becomes 0.
        if (code == m_clear) {
            m_curr_size = size + 1;
            m_slot = m_newcodes;
            m_top_slot = 1 << m_curr_size;
            while ((code = ReadCode(in)) == m_clear) {
            }
            if (code == m_ending)
                break;
            if (code < 0)
                return 0;
            if (code >= m_slot)
                code = 0;
            oc = fc = code;
            if (emit(BYTE(code)) < 0)
                return -1;
            continue;
        }
        int walk = code;
        // A code that is not in the table yet stands for the previous string plus that string's
        // first byte. With code size 2, the codes 0 and then 6 after a clear give oc = 0 and fc =
        // 0, so two more pixels of 0, and slot 6 is then filled with that string.
        if (walk >= m_slot) {
            walk = oc;
            *sp++ = BYTE(fc);
        }
        // Strings come out last byte first, hence the stack. Damaged codes can link entries into a
        // ring; the stack limit ends such a walk.
        while (walk >= m_newcodes && sp < m_stack + kStackLimit) {
            *sp++ = m_suffix[walk];
            walk = m_prefix[walk];
        }
        *sp++ = BYTE(walk);
        // The new entry is the previous string plus the first byte of this one, which is walk
        // after the loop. With 4096 entries the table is full and stays as it is until a clear
        // code.
        if (m_slot < m_top_slot) {
            fc = walk;
            m_suffix[m_slot] = BYTE(fc);
            m_prefix[m_slot++] = WORD(oc);
            oc = code;
        }
        if (m_slot >= m_top_slot && m_curr_size < kMaxCodeBits) {
            m_top_slot <<= 1;
            m_curr_size++;
        }
        while (sp > m_stack) {
            if (emit(*--sp) < 0)
                return -1;
        }
    }
    if (bufcnt != frameW)
        rows.Store(line.data(), frameW - bufcnt);
    return 0;
}

bool PxImageGIF::Decode(PxFile* fp)
{
    if (!fp)
        return false;
    try {
        return DecodeStream(fp);
    } catch (const std::bad_alloc&) {
        return Fail(PXERR_CREATE_ALLOC);
    }
}

// What the reader knows while it walks the frames of one file.
struct PxImageGIF::ReadState {
    long screenW = 0, screenH = 0;
    RGBQUAD globalPal[256] = {};
    int globalSize = 0;
    long count = 0;
    long target = 0;
    long frameNo = 0;
    int score = 0;             // 2 or more: tiles of a true-colour picture
    bool gceSeen = false;
    bool first = true;
};

bool PxImageGIF::DecodeStream(PxFile* fp)
{
    GifReader in(fp);
    BYTE hdr[13];
    if (!in.Read(hdr, sizeof hdr))
        return Fail(ERR_TRUNCATED);
    if (memcmp(hdr, "GIF8", 4) != 0)
        return Fail(ERR_NOT_GIF);
    ReadState st;
    st.screenW = hdr[6] | (hdr[7] << 8);
    st.screenH = hdr[8] | (hdr[9] << 8);
    if (hdr[10] & 0x80) {
        st.globalSize = 2 << (hdr[10] & 7);
        BYTE raw[768];
        if (!in.Read(raw, size_t(3 * st.globalSize)))
            return Fail(ERR_NO_IMAGE);
        ReadPalette(raw, st.globalPal, st.globalSize);
    }
    if (GetEscape() == -1) {
        // A screen of 0 x 0 takes the first frame's size, as the full read does.
        if (st.screenW == 0 && st.screenH == 0)
            CountFrames(in, st.screenW, st.screenH);
        m_head.biWidth = st.screenW;
        m_head.biHeight = st.screenH;
        m_info.dwType = PXIMAGE_FORMAT_GIF;
        return true;
    }

    st.count = CountFrames(in, st.screenW, st.screenH);
    // Set before the checks that follow, so that a read of a frame number out of range still tells
    // the count.
    m_nNumFrames = st.count;
    if (st.count <= 0)
        return Fail(ERR_NO_IMAGE);
    st.target = GetFrame();
    if (st.target < 0 || st.target >= st.count)
        return false;
    if (st.screenW <= 0 || st.screenH <= 0)
        return Fail(PXERR_CREATE_SIZE);
    // One of two hints for tiles of a true-colour picture: no global palette here, and in
    // ReadFrame a first frame that differs from the screen in both width and height.
    st.score = st.globalSize ? 0 : 1;

    Composite c;
    c.width = st.screenW;
    c.height = st.screenH;
    for (bool atToken = true;;) {
        const int ch = in.ReadByte();
        if (ch < 0)
            break;
        if (GetEscape() > 0)
            return false;
        // Bytes outside any block are passed over up to the next zero byte.
        if (!atToken || (ch != '!' && ch != ',' && ch != ';')) {
            atToken = ch == 0;
            continue;
        }
        if (ch == ';' || (ch == '!' && !ReadExtension(in, st.gceSeen)))
            break;
        if (ch == ',') {
            const int r = ReadFrame(in, st, c);
            if (r < 0)
                return false;
            if (r == 0)
                break;
        }
    }
    if (st.first)
        return Fail(ERR_NO_IMAGE);
    if (!BuildResult(c, *this, true))
        return false;
    m_nNumFrames = st.count;
    if (m_bCutShort) {
        SetIncomplete(true);
        SetLastError(PXWARN_INCOMPLETE);
    }
    return true;
}

// One image: descriptor, colour table, pixels pasted onto the canvas as they are decoded.
// 1: read on, 0: the wanted frame is done or the stream broke, -1: failed.
int PxImageGIF::ReadFrame(GifReader& in, ReadState& st, Composite& c)
{
    FrameDesc desc;
    RGBQUAD localPal[256] = {};
    int localSize = 0;
    if (!ReadFrameHeader(in, desc, localPal, localSize))
        return 0;
    const RGBQUAD* pal = localSize ? localPal : st.globalPal;
    const int palSize = localSize ? localSize : st.globalSize;
    // A control block speaks for the one image that follows it.
    const long trans = (st.gceSeen && (m_gce.flags & 1)) ? long(m_gce.transpcolindex) : -1;
    const BYTE disposal = st.gceSeen ? BYTE((m_gce.flags >> 2) & 7) : 0;

    if (st.first && st.count > 1 && desc.width != st.screenW && desc.height != st.screenH)
        st.score++;
    // A tiled picture is complete only after its last frame, so the requested frame number is
    // replaced by the last one.
    if (st.first && st.score >= 2) {
        c.trueColor = true;
        st.target = st.count - 1;
    }
    const long visW = std::max(0L, std::min(desc.width, st.screenW - desc.left));
    const long visH = std::max(0L, std::min(desc.height, st.screenH - desc.top));
    if (!BeginFrame(c, desc, pal, palSize, visW, visH, trans, disposal, st.first)) {
        Fail(*c.canvas.GetLastError() ? c.canvas.GetLastError() : PXERR_CREATE_ALLOC);
        return -1;
    }

    if (desc.width > 0 && desc.height > 0) {
        // BeginFrame has to come first, since the decoder pastes rows straight onto the canvas.
        // The result is not looked at: a damaged frame keeps the rows it got, and SkipDataBlocks
        // moves to the end of its data.
        DecodeLzw(in, c, desc.width, desc.height, visW, visH, (desc.flags & 0x40) != 0);
    } else {
        m_bBlocksEnded = false;
        in.ReadByte();
    }
    SkipDataBlocks(in);
    if (c.failed) {
        Fail(*c.canvas.GetLastError() ? c.canvas.GetLastError() : PXERR_CREATE_ALLOC);
        return -1;
    }
    if (GetEscape())
        return -1;

    c.delay = st.gceSeen ? m_gce.delaytime : 0;
    c.disposal = disposal;
    c.lastHasTrans = trans >= 0;
    c.lastTransColor = trans >= 0 ? pal[trans] : RGBQUAD{};
    if (m_info.bGetAllFrames && !c.trueColor)
        KeepFrame(c, st);

    st.gceSeen = false;
    st.first = false;
    if (st.frameNo == st.target)
        return 0;
    st.frameNo++;
    return 1;
}

// With read-all-frames set, each composite is kept in the frames array as well.
void PxImageGIF::KeepFrame(Composite& c, const ReadState& st)
{
    // The array has one slot for each counted frame, null until it is filled, so frames after the
    // target or after a break in the stream stay null.
    if (st.first) {
        DestroyFrames();
        m_frames.assign(size_t(st.count), nullptr);
    }
    auto* copy = new PxImage(PXIMAGE_FORMAT_GIF);
    copy->CopyInfo(*this);
    copy->SetReadAllFrames(false);
    // False keeps the canvas in place, because the next frames are still pasted onto it; the copy
    // gets its own pixels.
    BuildResult(c, *copy, false);
    m_frames[size_t(st.frameNo)] = copy;
}

// Gets the canvas ready for a frame: the first frame makes it, a later one disposes of the
// frame before and brings its palette in.
bool PxImageGIF::BeginFrame(Composite& c, const FrameDesc& desc, const RGBQUAD* pal, int palSize, long visW,
                            long visH, long trans, BYTE disposal, bool first)
{
    c.framePal = pal;
    c.frameTrans = trans;
    c.frameLeft = desc.left;
    c.frameTop = desc.top;
    if (c.trueColor)
        return !first || c.StartColorCanvas();

    if (first) {
        c.firstTrans = trans;
        std::copy(pal, pal + palSize, c.pal);
        c.palSize = palSize;
        c.bpp = BppForColors(palSize);
        if (!c.StartIndexCanvas(trans >= 0 ? BYTE(trans) : m_gce.transpcolindex))
            return false;
        // A first frame that covers the screen needs no background, so no palette slot is spent on
        // one.
        const bool covers = desc.left == 0 && desc.top == 0 && visW == c.width && visH == c.height;
        if (!covers) {
            if (!c.ProvideBackground())
                return false;
            c.FillBackground(0, 0, c.width, c.height);
        }
    } else {
        // Disposal comes before the palette merge because it works with the spare slot and colours
        // of the earlier frames, and before SaveRestore, which must hold the canvas as it is just
        // before the new frame is pasted.
        if (!c.Dispose())
            return false;
        if (!c.colorMode) {
            if (c.MergePalette(pal, palSize))
                c.bpp = std::max(c.bpp, BppForColors(palSize));
            else if (!c.ToColorMode())
                return false;
        }
    }
    if (disposal == 3)
        c.SaveRestore();
    c.prevLeft = desc.left;
    c.prevTop = desc.top;
    c.prevWidth = visW;
    c.prevHeight = visH;
    c.prevDisposal = disposal;
    return true;
}

// With bFinal the canvas is moved into dst when the depths agree. Otherwise the pixels are copied
// or packed, and the canvas stays usable for further frames.
bool PxImageGIF::BuildResult(Composite& c, PxImage& dst, bool bFinal) const
{
    const DWORD w = DWORD(c.width), h = DWORD(c.height);
    int bpp = 24;
    if (!c.colorMode) {
        bpp = c.bpp;
        // The transparent index must fit the depth too: 2 colours need 1 bit, but a spare slot at
        // index 2 raises the depth to 4.
        if (c.firstTrans >= 0)
            bpp = std::max(bpp, BppForColors(int(c.firstTrans) + 1));
    }
    const BYTE* alpha = c.canvas.AlphaGetPointer(0, 0);
    const bool anyClear = alpha && std::find(alpha, alpha + size_t(w) * h, BYTE(0)) != alpha + size_t(w) * h;
    if (bFinal && bpp == c.canvas.GetBpp()) {
        // The canvas becomes the result; this image keeps its own settings.
        c.canvas.CopyInfo(dst);
        if (!dst.Transfer(c.canvas, false))
            return false;
        dst.SetType(PXIMAGE_FORMAT_GIF);
        if (!anyClear)
            dst.AlphaDelete();
    } else {
        if (!dst.Create(w, h, DWORD(bpp), PXIMAGE_FORMAT_GIF))
            return false;
        if (bpp == c.canvas.GetBpp()) {
            memcpy(dst.GetBits(0), c.canvas.GetBits(0), size_t(dst.GetRowSize()) * h);
        } else {
            for (DWORD y = 0; y < h; y++)
                PackRow(c.canvas.GetBits(y), dst.GetBits(y), w, bpp);
        }
        if (anyClear)
            dst.AlphaCopy(c.canvas);
    }
    if (c.colorMode) {
        dst.SetTransIndex(-1);
        if (c.trueColor && c.lastHasTrans) {
            dst.SetTransColor(c.lastTransColor);
            dst.SetTransIndex(0);
        }
    } else {
        RGBQUAD pal[256];
        const RGBQUAD white{255, 255, 255, 0};
        for (int i = 0; i < 256; i++)
            pal[i] = i < c.palSize ? c.pal[i] : (c.firstTrans >= 0 ? white : RGBQUAD{});
        dst.SetPalette(pal, 256);
        dst.SetTransIndex(c.firstTrans);
    }
    dst.SetFrameDelay(c.delay);
    dst.SetDisposalMethod(c.disposal);
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// The bit packer and code-width bookkeeping shared by the LZW and uncompressed encoders.
struct LzwOutput {
    // free_ent is the next table entry to be made, and maxcode the largest value for the present
    // width; n_bits grows when the first passes the second.
    int init_bits = 0, n_bits = 0, maxcode = 0, free_ent = 0;
    bool clear_flg = false;
    int ClearCode = 0, EOFCode = 0;
    DWORD cur_accum = 0;
    int cur_bits = 0;
    BYTE accum[256] = {};
    int a_count = 0;
};

}  // namespace

namespace {

template <class Out>
void FlushPacket(LzwOutput& s, Out& out)
{
    if (s.a_count > 0) {
        out.PutByte(BYTE(s.a_count));
        out.Put(s.accum, size_t(s.a_count));
        s.a_count = 0;
    }
}

template <class Out>
void CharOut(LzwOutput& s, Out& out, BYTE c)
{
    s.accum[s.a_count++] = c;
    if (s.a_count >= 254)
        FlushPacket(s, out);
}

// Appends a code above the waiting bits and then adapts the width, so the code itself still goes
// out in the old one. That also holds for a clear code, after which the width returns to
// init_bits. Starting with 3 bits, maxcode is 7, and the code written when free_ent has reached 8
// is the last with 3 bits. At 12 bits maxcode is 4096, which free_ent does not exceed.
template <class Out>
void OutputCode(LzwOutput& s, Out& out, int code)
{
    s.cur_accum &= kCodeMask[s.cur_bits];
    s.cur_accum |= DWORD(code) << s.cur_bits;
    s.cur_bits += s.n_bits;
    while (s.cur_bits >= 8) {
        CharOut(s, out, BYTE(s.cur_accum & 0xFF));
        s.cur_accum >>= 8;
        s.cur_bits -= 8;
    }
    if (s.free_ent > s.maxcode || s.clear_flg) {
        if (s.clear_flg) {
            s.n_bits = s.init_bits;
            s.maxcode = (1 << s.n_bits) - 1;
            s.clear_flg = false;
        } else {
            s.n_bits++;
            s.maxcode = s.n_bits == kMaxCodeBits ? kMaxCodes : (1 << s.n_bits) - 1;
        }
    }
    if (code == s.EOFCode) {
        while (s.cur_bits > 0) {
            CharOut(s, out, BYTE(s.cur_accum & 0xFF));
            s.cur_accum >>= 8;
            s.cur_bits -= 8;
        }
        FlushPacket(s, out);
    }
}

// For init_bits 3 this gives clear code 4, end code 5 and first free entry 6, the same numbers
// DecodeLzw derives from a code size of 2.
void StartLzw(LzwOutput& s, int init_bits)
{
    s.init_bits = init_bits;
    s.n_bits = init_bits;
    s.maxcode = (1 << init_bits) - 1;
    s.ClearCode = 1 << (init_bits - 1);
    s.EOFCode = s.ClearCode + 1;
    s.free_ent = s.ClearCode + 2;
}

}  // namespace

void PxImageGIF::CompressLzw(GifWriter& out, const PxImage& img, int init_bits)
{
    LzwOutput s;
    StartLzw(s, init_bits);
    int hshift = 0;
    // 5003 doubles four times before it passes 65535, so hshift becomes 8 - 4 = 4. A pixel of 255
    // shifted by 4 is 4080, so the XOR with a 12-bit code stays below 4096 and inside the table.
    for (long fcode = kHashSize; fcode < 65536L; fcode *= 2)
        hshift++;
    hshift = 8 - hshift;

    std::vector<int32_t> htab(kHashSize, -1);
    std::vector<WORD> codetab(kHashSize, 0);
    PixelScanner pixels(img);
    OutputCode(s, out, s.ClearCode);
    int ent = pixels.Next();
    int c;
    while ((c = pixels.Next()) >= 0) {
        // Key for the string ent followed by pixel c, unique because ent fits in 12 bits. A match
        // means the longer string already has a code, so nothing is written yet.
        const int32_t fcode = (int32_t(c) << kMaxCodeBits) + ent;
        int i = (c << hshift) ^ ent;
        if (htab[size_t(i)] == fcode) {
            ent = codetab[size_t(i)];
            continue;
        }
        if (htab[size_t(i)] >= 0) {
            // Another key sits in the slot: step back by a fixed distance, wrapping around, until
            // the key turns up or the search ends. i then names the slot for the new entry.
            const int disp = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            do {
                if ((i -= disp) < 0)
                    i += kHashSize;
                if (htab[size_t(i)] == fcode) {
                    ent = codetab[size_t(i)];
                    found = true;
                    break;
                }
            } while (htab[size_t(i)] > 0);
            if (found)
                continue;
        }
        // The code is written before free_ent counts the new entry. The decoder makes that entry
        // one code later, so with 3-bit codes both sides go to 4 bits after the third code that
        // follows the clear.
        OutputCode(s, out, ent);
        ent = c;
        if (s.free_ent < kMaxCodes) {
            codetab[size_t(i)] = WORD(s.free_ent++);
            htab[size_t(i)] = fcode;
        } else {
            // With the 4096 codes used up the table starts over. free_ent is reset before the
            // clear code goes out, and clear_flg makes OutputCode return to the first width after
            // writing it.
            std::fill(htab.begin(), htab.end(), -1);
            s.free_ent = s.ClearCode + 2;
            s.clear_flg = true;
            OutputCode(s, out, s.ClearCode);
        }
    }
    OutputCode(s, out, ent);
    OutputCode(s, out, s.EOFCode);
}

// Writes one code for each pixel. free_ent still counts the entries a decoder makes from these
// codes, so that the width grows where the decoder expects it, and a clear code restarts the count
// once it has reached 4096.
void PxImageGIF::CompressNone(GifWriter& out, const PxImage& img, int init_bits)
{
    LzwOutput s;
    StartLzw(s, init_bits);
    PixelScanner pixels(img);
    OutputCode(s, out, s.ClearCode);
    int c;
    while ((c = pixels.Next()) >= 0) {
        OutputCode(s, out, c);
        if (s.free_ent < kMaxCodes) {
            s.free_ent++;
        } else {
            s.free_ent = s.ClearCode + 2;
            s.clear_flg = true;
            OutputCode(s, out, s.ClearCode);
        }
    }
    OutputCode(s, out, s.EOFCode);
}

namespace {

// Run-length coding that a standard LZW decoder reads: runs are sent as codes of the run
// table that the decoder builds as it goes.
template <class Out>
class RleCoder {
public:
    // For init_bits 3: clear 4, end 5, first table code 6; codes widen after 3 and the table is
    // cleared after 9. For init_bits 9 the clear comes after 254 codes, before the widening at
    // 255, so outside long runs the codes keep 9 bits.
    RleCoder(Out& out, int init_bits) : m_out(out)
    {
        m_clear = 1 << (init_bits - 1);
        m_eof = m_clear + 1;
        m_base = m_clear + 2;
        m_bitsInit = init_bits;
        m_bumpInit = m_clear - 1;
        m_clearInit = init_bits <= 3 ? 9 : m_bumpInit - 1;
        m_maxOcodes = (1 << kMaxCodeBits) - (m_clear + 3);
    }

    void Run(PixelScanner& pixels)
    {
        DidClear();
        Output(m_clear);
        m_count = 0;
        for (;;) {
            const int c = pixels.Next();
            if (m_count > 0 && c != m_pixel)
                Flush();
            if (c < 0)
                break;
            if (m_pixel == c && m_count > 0) {
                m_count++;
            } else {
                m_pixel = c;
                m_count = 1;
            }
        }
        Output(m_eof);
        if (m_obits > 0)
            BlockOut(BYTE(m_obuf & 0xFF));
        if (m_oblen > 0)
            WriteBlock();
    }

private:
    void WriteBlock()
    {
        m_out.PutByte(BYTE(m_oblen));
        m_out.Put(m_oblock, size_t(m_oblen));
        m_oblen = 0;
    }
    void BlockOut(BYTE c)
    {
        m_oblock[m_oblen++] = c;
        if (m_oblen >= 255)
            WriteBlock();
    }
    void Output(int code)
    {
        m_obuf |= DWORD(code) << m_obits;
        m_obits += m_outBits;
        while (m_obits >= 8) {
            BlockOut(BYTE(m_obuf & 0xFF));
            m_obuf >>= 8;
            m_obits -= 8;
        }
    }
    // Goes with every clear code: the counters start over, and m_tableMax 0 tells Flush that no
    // run table is left.
    void DidClear()
    {
        m_outBits = m_bitsInit;
        m_outBump = m_bumpInit;
        m_outClear = m_clearInit;
        m_outCount = 0;
        m_tableMax = 0;
        m_justCleared = true;
    }
    // Sends a code that counts towards the decoder's table. It may end with a clear, so callers
    // that rely on the table look at m_outCount or m_justCleared afterwards.
    void OutputPlain(int c)
    {
        m_justCleared = false;
        Output(c);
        m_outCount++;
        if (m_outCount >= m_outBump) {
            m_outBits++;
            m_outBump += 1 << (m_outBits - 1);
        }
        if (m_outCount >= m_outClear) {
            Output(m_clear);
            DidClear();
        }
    }
    // Integer square root by Newton steps from a power of two above the root: 10 starts at 4, goes
    // to 3 and stays.
    static unsigned ISqrt(unsigned x)
    {
        if (x < 2)
            return x;
        unsigned r = 1;
        for (unsigned v = x; v; v >>= 2)
            r <<= 1;
        for (;;) {
            const unsigned v = ((x / r) + r) / 2;
            if (v == r || v == r + 1)
                return r;
            r = v;
        }
    }
    // Number of codes for count equal pixels after a clear, when run lengths grow by one with each
    // code: 10 = 1 + 2 + 3 + 4 costs 4. The square root gives a first guess for n, which the two
    // loops bring to the smallest n with n(n + 1) / 2 >= count.
    static unsigned TriangleCost(unsigned count, unsigned nrepcodes)
    {
        unsigned cost = 0;
        const unsigned perrep = (nrepcodes * (nrepcodes + 1)) / 2;
        while (count >= perrep) {
            cost += nrepcodes;
            count -= perrep;
        }
        if (count > 0) {
            unsigned n = ISqrt(count);
            while (n * (n + 1) >= 2 * count)
                n--;
            while (n * (n + 1) < 2 * count)
                n++;
            cost += n;
        }
        return cost;
    }
    // Raises the clear limit while a run is sent, so the run table is not thrown away half-way.
    // ResetOutClear goes with it at the end and clears at once if the usual limit has been
    // reached.
    void MaxOutClear() { m_outClear = m_maxOcodes; }
    void ResetOutClear()
    {
        m_outClear = m_clearInit;
        if (m_outCount >= m_outClear) {
            Output(m_clear);
            DidClear();
        }
    }
    // Must start right after a clear. Sends the pixel, then codes for runs of 2, 3 and so on, each
    // one the entry the decoder is just about to make. With first table code 6, ten pixels become
    // the pixel, 6, 7 and 8. A rest shorter than n uses the code of exactly that length, and
    // m_tableMax still grows, because that code adds an entry as well.
    void FlushFromClear(int count)
    {
        MaxOutClear();
        m_tablePixel = m_pixel;
        int n = 1;
        while (count > 0) {
            if (n == 1) {
                m_tableMax = 1;
                OutputPlain(m_pixel);
                count--;
            } else if (count >= n) {
                m_tableMax = n;
                OutputPlain(m_base + n - 2);
                count -= n;
            } else if (count == 1) {
                m_tableMax++;
                OutputPlain(m_pixel);
                count = 0;
            } else {
                m_tableMax++;
                OutputPlain(m_base + count - 2);
                count = 0;
            }
            // A count of 0 means OutputPlain has just cleared the table, so the lengths start
            // again at 1.
            n = m_outCount == 0 ? 1 : n + 1;
        }
        ResetOutClear();
    }
    void FlushClearOrRepeat(int count)
    {
        // Clears when one clear code plus the run codes beats plain pixels: 5 pixels cost 1 + 3
        // against 5, while 4 cost 1 + 3 against 4 and are sent singly.
        const unsigned withclr = 1 + TriangleCost(unsigned(count), unsigned(m_maxOcodes));
        if (withclr < unsigned(count)) {
            Output(m_clear);
            DidClear();
            FlushFromClear(count);
        } else {
            for (; count > 0; count--)
                OutputPlain(m_pixel);
        }
    }
    // Uses the table left by an earlier run of the same colour. With m_tableMax 4 and first table
    // code 6, eleven pixels go out as 8, 8 and 7 (4 + 4 + 3), cheaper than 1 + 5 after a clear.
    // m_tableMax is the divisor and must not be 0; Flush comes here with 2 or more.
    void FlushWithTable(int count)
    {
        int repmax = count / m_tableMax;
        int leftover = count % m_tableMax;
        unsigned repleft = leftover ? 1 : 0;
        if (m_outCount + repmax + int(repleft) > m_maxOcodes) {
            repmax = m_maxOcodes - m_outCount;
            leftover = count - repmax * m_tableMax;
            repleft = 1 + TriangleCost(unsigned(leftover), unsigned(m_maxOcodes));
        }
        if (1 + TriangleCost(unsigned(count), unsigned(m_maxOcodes)) < unsigned(repmax) + repleft) {
            Output(m_clear);
            DidClear();
            FlushFromClear(count);
            return;
        }
        MaxOutClear();
        for (; repmax > 0; repmax--)
            OutputPlain(m_base + m_tableMax - 2);
        if (leftover) {
            // The last repeat may have brought a clear, and then the code for the rest no longer
            // exists.
            if (m_justCleared)
                FlushFromClear(leftover);
            else if (leftover == 1)
                OutputPlain(m_pixel);
            else
                OutputPlain(m_base + leftover - 2);
        }
        ResetOutClear();
    }
    // The run table is of use when it was built for m_pixel and has at least the code for two.
    // Codes m_base to m_base + m_tableMax - 2 then stand for 2 to m_tableMax pixels of
    // m_tablePixel.
    void Flush()
    {
        if (m_count == 1) {
            OutputPlain(m_pixel);
        } else if (m_justCleared) {
            FlushFromClear(m_count);
        } else if (m_tableMax < 2 || m_tablePixel != m_pixel) {
            FlushClearOrRepeat(m_count);
        } else {
            FlushWithTable(m_count);
        }
        m_count = 0;
    }

    Out& m_out;
    int m_clear, m_eof, m_base, m_bitsInit, m_bumpInit, m_clearInit, m_maxOcodes;
    int m_pixel = -1, m_count = 0;
    int m_tablePixel = -1, m_tableMax = 0;
    bool m_justCleared = false;
    int m_outBits = 0, m_outCount = 0, m_outBump = 0, m_outClear = 0;
    DWORD m_obuf = 0;
    int m_obits = 0;
    BYTE m_oblock[256] = {};
    int m_oblen = 0;
};

}  // namespace

void PxImageGIF::CompressRle(GifWriter& out, const PxImage& img, int init_bits)
{
    PixelScanner pixels(img);
    RleCoder<GifWriter> coder(out, init_bits);
    coder.Run(pixels);
}

void PxImageGIF::WriteHeader(GifWriter& out, const PxImage& img)
{
    WriteHeader(out, img, img.GetWidth(), img.GetHeight());
}

void PxImageGIF::WriteHeader(GifWriter& out, const PxImage& img, DWORD screenW, DWORD screenH)
{
    out.Put("GIF89a", 6);
    out.PutWord(screenW);
    out.PutWord(screenH);
    const int bpp = img.GetBpp();
    // The low bits give the table size the way the reader decodes it: 4 bits per pixel write 0xE3,
    // and 2 << 3 is 16 entries. Without a palette no table is announced.
    if (img.IsIndexed())
        out.PutByte(BYTE(0x80 | ((bpp - 1) << 5) | (bpp - 1)));
    else
        out.PutByte(0x11);
    out.PutByte(0);
    out.PutByte(0);
    const RGBQUAD* pal = img.GetPalette();
    for (DWORD i = 0; pal && i < img.GetNumColors(); i++) {
        out.PutByte(pal[i].rgbRed);
        out.PutByte(pal[i].rgbGreen);
        out.PutByte(pal[i].rgbBlue);
    }
}

void PxImageGIF::WriteLoopExtension(GifWriter& out, int loops)
{
    out.PutByte(0x21);
    out.PutByte(0xFF);
    out.PutByte(0x0B);
    out.Put("NETSCAPE2.0", 11);
    out.PutByte(0x03);
    out.PutByte(0x01);
    out.PutWord(DWORD(loops));
    out.PutByte(0x00);
}

// The disposal method goes into bits 2 to 4, where ReadFrame looks for it: method 2 with
// transparency gives 9. A delay above 65535 loses its high bits.
void PxImageGIF::WriteControlExtension(GifWriter& out, const PxImage& img, BYTE dispmeth)
{
    out.PutByte(0x21);
    out.PutByte(0xF9);
    out.PutByte(0x04);
    out.PutByte(BYTE((img.IsTransparent() ? 1 : 0) | ((dispmeth & 7) << 2)));
    out.PutWord(img.GetFrameDelay() & 0xFFFF);
    out.PutByte(BYTE(img.GetTransIndex()));
    out.PutByte(0x00);
}

void PxImageGIF::WriteCommentExtension(GifWriter& out)
{
    const size_t len = strlen(m_comment);
    if (len == 0)
        return;
    out.PutByte(0x21);
    out.PutByte(0xFE);
    out.PutByte(BYTE(len));
    out.Put(m_comment, len);
    out.PutByte(0x00);
}

void PxImageGIF::WriteImage(GifWriter& out, const PxImage& img, bool bLocalColorMap)
{
    const int bpp = img.GetBpp();
    out.PutByte(',');
    out.PutWord(DWORD(img.GetInfo().xOffset));
    out.PutWord(DWORD(img.GetInfo().yOffset));
    out.PutWord(img.GetWidth());
    out.PutWord(img.GetHeight());
    out.PutByte(bLocalColorMap ? BYTE(0x80 | (bpp - 1)) : 0);
    if (bLocalColorMap) {
        const RGBQUAD* pal = img.GetPalette();
        for (DWORD i = 0; pal && i < img.GetNumColors(); i++) {
            out.PutByte(pal[i].rgbRed);
            out.PutByte(pal[i].rgbGreen);
            out.PutByte(pal[i].rgbBlue);
        }
    }
    // A 1-bit picture still uses code size 2, the smallest that DecodeLzw takes. The encoders get
    // one bit more, because the clear and end codes must fit as well.
    const int codeSize = bpp == 1 ? 2 : bpp;
    out.PutByte(BYTE(codeSize));
    switch (GetCodecOption(PXIMAGE_FORMAT_GIF)) {
    case GIF_OPT_NONE:
        CompressNone(out, img, codeSize + 1);
        break;
    case GIF_OPT_RLE:
        CompressRle(out, img, codeSize + 1);
        break;
    default:
        CompressLzw(out, img, codeSize + 1);
        break;
    }
    out.PutByte(0x00);
}

bool PxImageGIF::FinishWrite(GifWriter& out)
{
    return out.Finish() ? true : Fail(ERR_WRITE);
}

bool PxImageGIF::Encode(PxFile* fp)
{
    if (EncodeSafeCheck(fp))
        return false;
    if (GetNumFrames() > 1 && !m_frames.empty())
        return Encode(fp, m_frames.data(), int(m_frames.size()), false, false);

    std::unique_ptr<PxImage> reduced;
    const PxImage* img = this;
    if (GetBpp() > 8) {
        reduced = ReducedCopy(*this);
        if (!reduced->IsIndexed())
            return Fail(reduced->GetLastError());
        img = reduced.get();
    }
    GifWriter out(fp);
    WriteHeader(out, *img);
    WriteControlExtension(out, *img, img->GetDisposalMethod());
    WriteCommentExtension(out);
    WriteImage(out, *img, false);
    out.PutByte(';');
    return FinishWrite(out);
}

bool PxImageGIF::Encode(PxFile* fp, PxImage** pImages, int pagecount, bool bLocalColorMap, bool bLocalDispMethod)
{
    if (!fp)
        return Fail(ERR_BAD_FILE_POINTER);
    if (!pImages || pagecount <= 0 || !pImages[0])
        return Fail(ERR_NO_IMAGES);

    // Frames are checked and reduced before the first byte is written, so a bad one leaves the
    // file as it was. reduced keeps the copies alive that frames points to.
    std::vector<std::unique_ptr<PxImage>> reduced(static_cast<size_t>(pagecount));
    std::vector<const PxImage*> frames(static_cast<size_t>(pagecount));
    for (int i = 0; i < pagecount; i++) {
        const PxImage* f = pImages[i];
        if (!f)
            return Fail(ERR_BAD_IMAGE_POINTER);
        if (!f->IsValid())
            return Fail(ERR_EMPTY_IMAGE);
        if (f->GetBpp() > 8) {
            reduced[size_t(i)] = ReducedCopy(*f);
            f = reduced[size_t(i)].get();
        }
        if (!f->IsIndexed())
            return Fail(ERR_TRUE_COLOR_FRAME);
        frames[size_t(i)] = f;
    }

    // Readers skip or cut a frame that overhangs the screen, so the screen holds every frame.
    DWORD screenW = 0, screenH = 0;
    for (const PxImage* f : frames) {
        // A frame 100 wide at offset 20 needs a screen of 120; negative offsets count as 0.
        screenW = std::max(screenW, DWORD(std::max(0L, f->GetInfo().xOffset)) + f->GetWidth());
        screenH = std::max(screenH, DWORD(std::max(0L, f->GetInfo().yOffset)) + f->GetHeight());
    }
    GifWriter out(fp);
    WriteHeader(out, *frames[0], screenW, screenH);
    if (m_loops != 1)
        WriteLoopExtension(out, std::max(0, m_loops - 1));
    for (int i = 0; i < pagecount; i++) {
        const PxImage& f = *frames[size_t(i)];
        WriteControlExtension(out, f, bLocalDispMethod ? f.GetDisposalMethod() : GetDisposalMethod());
        // The first frame's palette is already in the header as the global table. Later frames get
        // their own table just when bLocalColorMap is set; without it their indices are read with
        // the first frame's colours.
        if (i == 0) {
            WriteCommentExtension(out);
            WriteImage(out, f, false);
        } else {
            WriteImage(out, f, bLocalColorMap);
        }
    }
    out.PutByte(';');
    return FinishWrite(out);
}

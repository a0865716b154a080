// PxWmfConverter: Windows metafile records rewritten as the enhanced-metafile records that draw
// the same, in the same logical units; the player then maps them onto the picture.
#include "PxWmfConverter.h"
#include "PxEmfRecords.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

using namespace emfrec;

// Windows metafile functions.
constexpr uint16_t META_EOF = 0x0000, META_SAVEDC = 0x001E, META_SETBKMODE = 0x0102, META_SETPOLYFILLMODE = 0x0106,
                   META_RESTOREDC = 0x0127, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
                   META_DELETEOBJECT = 0x01F0, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
                   META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_OFFSETWINDOWORG = 0x020F,
                   META_LINETO = 0x0213, META_MOVETO = 0x0214, META_CREATEPENINDIRECT = 0x02FA,
                   META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
                   META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410, META_ELLIPSE = 0x0418,
                   META_RECTANGLE = 0x041B, META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538,
                   META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_DIBBITBLT = 0x0940,
                   META_EXTTEXTOUT = 0x0A32, META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
                   META_CREATEPALETTE = 0x00F7, META_DIBCREATEPATTERNBRUSH = 0x0142,
                   META_CREATEPATTERNBRUSH = 0x01F9, META_CREATEREGION = 0x06FF, META_EXCLUDECLIPRECT = 0x0415,
                   META_INTERSECTCLIPRECT = 0x0416, META_OFFSETCLIPRGN = 0x0220, META_SELECTCLIPREGION = 0x012C,
                   META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_SETDIBTODEV = 0x0D33,
                   META_SETPIXEL = 0x041F, META_FILLREGION = 0x0228, META_FRAMEREGION = 0x0429,
                   META_INVERTREGION = 0x012A, META_PAINTREGION = 0x012B;
// Functions that set state this conversion does not need; any other function it does not
// convert draws something the player cannot, and is passed on as a record it will not know.
constexpr uint16_t kStateFunctions[] = {0x0103, 0x0104, 0x0105, 0x0107, 0x0108, 0x020A, 0x020D, 0x020E, 0x0211,
                                        0x0412, 0x0626, 0x0231, 0x0234, 0x0035, 0x0037, 0x0139, 0x0436, 0x0149};
// Added to a 16-bit function number, this gives a type above all the record types listed below:
// 0x0940 would become 0x10940, which cannot be mistaken for one of them.
constexpr uint32_t kUnknownRecord = 0x10000;
// Enhanced-metafile records written.
constexpr uint32_t EMR_HEADER = 1, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYPOLYGON16 = 91,
                   EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11,
                   EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
                   EMR_SETPOLYFILLMODE = 19, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
                   EMR_MOVETOEX = 27, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37,
                   EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42,
                   EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_LINETO = 54, EMR_STRETCHDIBITS = 81,
                   EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84, EMR_OFFSETCLIPRGN = 26,
                   EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_ARC = 45, EMR_CHORD = 46,
                   EMR_PIE = 47, EMR_SETPIXELV = 15, EMR_BITBLT = 76, EMR_SETDIBITSTODEVICE = 80,
                   EMR_EXTSELECTCLIPRGN = 75, EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
                   EMR_PAINTRGN = 74, EMR_CREATEDIBPATTERNBRUSHPT = 94;
// The signature is the bytes " EMF" in little-endian order. The anisotropic mode lets x and y
// scale separately, which the conversion needs because the window and the picture may differ in
// proportion. RGN_COPY makes a new clip region replace the old one.
constexpr uint32_t kEmfSignature = 0x464D4520, MM_ANISOTROPIC = 8, RGN_COPY = 5;
constexpr uint16_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
// Slots count from 0 and enhanced-metafile handles from 1, because handle 0 is reserved; so slot
// 65534 is the last that can be given a handle.
constexpr size_t kMaxObjects = 65535, kFaceBytes = 32;   // the player numbers them 1..65535

// The character set a font names, as iconv knows it; null for the symbol set (bytes are glyphs).
const char* Encoding(int charset)
{
    // A number without a case of its own, 0 among them, is read as CP1252. Null is kept for the
    // symbol set, so Decode can tell "no conversion wanted" from "converter could not be opened".
    switch (charset) {
    case 2: return nullptr;
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 130: return "JOHAB";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return "CP1252";
    }
}

// Whether a byte starts a two-byte character in the set.
bool LeadByte(int charset, BYTE b)
{
    // The two-byte sets here must match those Encoding maps to two-byte code pages. With a set
    // missing, Decode would feed iconv half characters and the advances would be summed over the
    // wrong bytes.
    switch (charset) {
    case 128: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 129:
    case 134:
    case 136: return b >= 0x81 && b <= 0xFE;
    case 130: return b >= 0x84 && b <= 0xF9;
    default: return false;
    }
}

} // namespace

// The state of one conversion, passed by reference through all the record handlers. The window is
// tracked here as well as written out, because relative window changes and clip regions need its
// current values. The vectors slots and regions share one index, the metafile's object number.
struct PxWmfConverter::Output {
    std::vector<BYTE> emf;
    uint32_t records = 0;
    // The charset is stored when a font is created, since text records carry bare bytes and Decode
    // must know how to read them once the object is selected.
    std::vector<int> slots;   // per object slot: -1 free, else the font's charset (0 for others)
    int charset = 0;          // of the selected font
    // One entry for each EMR_SAVEDC written and not yet restored, because restoring a drawing
    // state must also bring back the charset that went with it.
    std::vector<int> savedCharsets;
    long orgX = 0, orgY = 0, extX = 1, extY = 1;   // the window
    long width = 1, height = 1;                    // the picture, the window's viewport
    // An empty list is also how an object that is not a region looks, so Record treats a selected
    // object as a clip only when its list has rectangles.
    std::vector<std::vector<RECT>> regions;        // per object slot: a region's rectangles

    // Written byte by byte, lowest first, so the output is little-endian whatever the machine's
    // own order is.
    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            emf.push_back(BYTE(v >> (8 * i)));
    }
    // The size field counts the type and size words too: two values make a record of 8 + 8 = 16
    // bytes. Each value keeps its low 32 bits, so a negative coordinate comes out in two's
    // complement.
    void Emit(uint32_t type, std::initializer_list<int64_t> values)
    {
        Put32(type);
        Put32(uint32_t(8 + 4 * values.size()));
        for (int64_t v : values)
            Put32(uint32_t(v));
        // The count goes into the header at the end of Convert, so a record written without
        // passing through Emit has to be counted separately.
        ++records;
    }
    // A record of the given payload, padded to whole 32-bit words.
    void Emit(uint32_t type, const std::vector<BYTE>& payload)
    {
        // A payload of 5 bytes is padded to 8, and the size field then says 16. The padding is
        // counted in the size so that the next record starts on a 32-bit boundary.
        const size_t padded = (payload.size() + 3) / 4 * 4;
        Put32(type);
        Put32(uint32_t(8 + padded));
        emf.insert(emf.end(), payload.begin(), payload.end());
        emf.resize(emf.size() + padded - payload.size(), 0);
        ++records;
    }
    // Writes origin and extent as absolute values, so offsets and scalings need no enhanced record
    // of their own; they change the tracked window and call this.
    void Window()
    {
        Emit(EMR_SETWINDOWORGEX, {orgX, orgY});
        Emit(EMR_SETWINDOWEXTEX, {extX, extY});
    }
    // The lowest free object slot, as the metafile's own numbering has it; -1 when full.
    long Allocate(int charset)
    {
        // Metafile records name objects by the number that creation order gives them, so the reuse
        // order has to be the same here. With slots 0, 1 and 2 in use and 1 deleted, the next
        // object created gets 1. Every handler that creates an object must call this, even when
        // nothing is drawn with it, or the later numbers shift.
        auto it = std::find(slots.begin(), slots.end(), -1);
        if (it == slots.end()) {
            if (slots.size() >= kMaxObjects)
                return -1;
            // The new slot is appended as free and then filled below, the same way as a reused
            // one.
            it = slots.insert(slots.end(), -1);
        }
        *it = charset;
        const size_t slot = size_t(it - slots.begin());
        if (regions.size() <= slot)
            regions.resize(slot + 1);
        // A reused slot may still hold the rectangles of a deleted region; left there, a pen
        // created in it would be taken for a clip region when selected.
        regions[slot].clear();
        return long(slot);
    }
};

namespace {

// Little-endian like Output::Put32, but into a payload that is still being built.
void Put(std::vector<BYTE>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(v >> (8 * i)));
}

// The int64_t elements accept signed coordinates and unsigned 32-bit values in one braced list
// without a narrowing error; size_t values need an explicit cast at the call.
void Put(std::vector<BYTE>& out, std::initializer_list<int64_t> values)
{
    for (int64_t v : values)
        Put(out, uint32_t(v));
}

} // namespace

// Converts one character at a time, so that widths can record how many source bytes each UTF-16
// unit came from. In CP932 the bytes 41 82 A0 give two units with widths 1 and 2. Further units of
// the same character get width 0, so the widths add up to size and TextOut can sum the advances
// per character.
std::u16string PxWmfConverter::Decode(const BYTE* text, size_t size, int charset, std::vector<size_t>* widths)
{
    std::u16string out;
    const char* encoding = Encoding(charset);
    // The value -1 stands both for the symbol set and for an encoding that iconv does not offer;
    // the branches below tell them apart by whether encoding is null.
    iconv_t cd = encoding ? iconv_open("UTF-16LE", encoding) : iconv_t(-1);
    for (size_t i = 0; i < size;) {
        // A lead byte at the very end has no partner and is taken alone, which keeps the read of
        // text[i + 1] within size.
        const size_t n = (LeadByte(charset, text[i]) && i + 1 < size) ? 2 : 1;
        char16_t units[4] = {};
        size_t got = 0;
        if (cd != iconv_t(-1)) {
            char in[2] = {char(text[i]), char(n == 2 ? text[i + 1] : 0)};
            char* inp = in;
            char* outp = reinterpret_cast<char*>(units);
            size_t inLeft = n, outLeft = sizeof(units);
            // Puts the converter back into its initial state, so that a character that failed
            // cannot affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // The unused output room gives the number of units: 8 bytes with 6 left means one
            // unit. A failed conversion or unread input leaves got at 0.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && inLeft == 0)
                got = (sizeof(units) - outLeft) / 2;
        } else if (!encoding) {
            // Symbol bytes pass through as U+0000 to U+00FF, keeping their value as the glyph's
            // code.
            units[0] = char16_t(text[i]);
            got = 1;
        }
        if (got == 0) {
            // What gave no units becomes one replacement character that still stands for its n
            // bytes, so the advances of the following characters stay aligned. When the converter
            // could not be opened, this happens to the whole string.
            units[0] = u'\uFFFD';
            got = 1;
        }
        for (size_t k = 0; k < got; ++k) {
            out += units[k];
            if (widths)
                widths->push_back(k == 0 ? n : 0);
        }
        i += n;
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return out;
}

// Expects records to start at the standard metafile header, and frame to give the initial window
// in logical units; width and height are the picture's size in pixels. The output is built in a
// local Output and swapped into emf at the end, so emf is unchanged when false is returned.
bool PxWmfConverter::Convert(const BYTE* records, size_t size, const RECT& frame, long width, long height,
                             std::vector<BYTE>& emf)
{
    // 18 bytes is the size of the standard header, whose second word is read below.
    if (size < 18)
        return false;
    Output out;
    // Leaves room for the header, which holds the total size and the record and object counts and
    // so can be filled in only after the last record.
    out.emf.resize(108, 0);
    out.orgX = frame.left;
    out.orgY = frame.top;
    out.extX = long(frame.right) - frame.left;
    out.extY = long(frame.bottom) - frame.top;
    out.width = width;
    out.height = height;
    out.Emit(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    out.Window();
    // The viewport is set once and stays the whole picture; later records change the window alone,
    // so each new window is mapped onto the same pixels.
    out.Emit(EMR_SETVIEWPORTORGEX, {0, 0});
    out.Emit(EMR_SETVIEWPORTEXTEX, {width, height});

    // The header gives its own length in 16-bit words: 9 words put the first record at byte 18.
    size_t pos = size_t(U16(records + 2)) * 2;
    bool ended = false;
    while (pos + 6 <= size && !ended) {
        // The size is in 16-bit words and includes the record's own 6 bytes of size and function;
        // it is widened to 64 bits so that doubling cannot overflow. A size of 5 words is 10
        // bytes, leaving 2 parameter words.
        const uint64_t bytes = uint64_t(U32(records + pos)) * 2;
        const uint16_t function = U16(records + pos + 4);
        // A size below 6 bytes could leave pos where it is and loop for ever, and one beyond the
        // data would let the handlers read past the end. The subtraction cannot wrap, as the loop
        // condition keeps pos below size.
        if (bytes < 6 || bytes > size - pos)
            return false;
        // Data that ends without this record also ends the loop and is accepted, as long as the
        // records before it were whole.
        ended = function == META_EOF;
        if (!ended && !Record(out, function, records + pos + 6, size_t(bytes - 6) / 2))
            return false;
        pos += size_t(bytes);
    }
    // No palette entries, their offset, and the record's size repeated in its last word: 8 + 3 * 4
    // = 20.
    out.Emit(EMR_EOF, {0, 16, 20});

    // The header: bounds are the picture's pixels, the frame is in hundredths of a millimetre
    // at 96 dots per inch.
    std::vector<BYTE> head;
    // Both totals include the header: its 108 bytes are already in emf, but it did not pass
    // through Emit, hence records + 1. A width of 96 pixels gives a frame of 2540, which is 25.4
    // mm.
    Put(head, {EMR_HEADER, 108, 0, 0, width, height, 0, 0, width * 2540 / 96, height * 2540 / 96, kEmfSignature,
               0x10000, int64_t(out.emf.size()), out.records + 1});
    // One more than the slots, for the reserved handle 0. The field is 16 bits wide with a
    // reserved 16-bit zero after it, so the cap keeps the count from spilling into that.
    Put(head, uint32_t(std::min<size_t>(out.slots.size() + 1, 0xFFFF)));
    // The reference device agrees with the 96 dots per inch used for the frame: 1024 pixels are
    // 270.933 mm, given as 271 mm and again as 270933 micrometres.
    Put(head, {0, 0, 0, 1024, 768, 271, 203, 0, 0, 0, 270933, 203200});
    head.resize(108, 0);
    std::copy(head.begin(), head.end(), out.emf.begin());
    emf.swap(out.emf);
    return true;
}

namespace {

// A 16-bit parameter of a metafile record.
int P(const BYTE* p, size_t i)
{
    // The index counts words and the value is signed, as coordinates may be negative; counts,
    // object numbers and styles are read with U16 instead. The caller must have checked the
    // record's length.
    return I16(p + 2 * i);
}

// Two words, low one first; used for raster operations as well as colours.
uint32_t ColorRef(const BYTE* p, size_t i)
{
    return uint32_t(U16(p + 2 * i)) | uint32_t(U16(p + 2 * i + 2)) << 16;
}

// A device-independent bitmap of a metafile record as an EMR_STRETCHDIBITS record's payload;
// empty when the bitmap is of a kind the player does not draw.
std::vector<BYTE> StretchDib(const BYTE* dib, size_t bytes, uint32_t rop, long xDest, long yDest, long cxDest,
                             long cyDest, long xSrc, long ySrc, long cxSrc, long cySrc)
{
    // The first test comes first because the header's fields up to byte 35 are read below. It also
    // turns away the older short header, whose size field is under 40.
    if (bytes < 40 || U32(dib) < 40 || U32(dib) > bytes)
        return {};
    const uint32_t bpp = U16(dib + 14), compression = U32(dib + 16), used = U32(dib + 32);
    // A zero colour count means a full palette for up to 8 bits per pixel and none above that. An
    // 8-bit bitmap has 256 entries, so a 40-byte header and its palette take 40 + 1024 = 1064
    // bytes.
    const uint64_t colours = used ? used : bpp <= 8 ? (1u << bpp) : 0;
    // With compression 3 a 40-byte header is followed by three 4-byte colour masks; longer headers
    // hold the masks inside themselves.
    const uint64_t bmi = U32(dib) + (compression == 3 && U32(dib) == 40 ? 12 : 0) + colours * 4;
    if (bmi > bytes)
        return {};
    std::vector<BYTE> out;
    // Offsets count from the start of the record: 8 bytes of type and size plus 18 values of 4
    // bytes make 80, where the bitmap's header begins; its pixels follow bmi bytes later.
    Put(out, {0, 0, 0, 0, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, 80, int64_t(bmi), int64_t(80 + bmi),
              int64_t(bytes - bmi), 0, rop, cxDest, cyDest});
    out.insert(out.end(), dib, dib + bytes);
    return out;
}

} // namespace

// Turns one record into its enhanced counterpart. False means the parameters are too short and
// makes Convert give up; an object that finds no slot or a bitmap that cannot be used is passed
// over with true, so the rest of the picture is still drawn. Many of these records store their
// parameters last to first, y before x, which is why the indices run downwards below.
bool PxWmfConverter::Record(Output& out, uint16_t function, const BYTE* p, size_t words)
{
    auto need = [&](size_t n) { return words >= n; };
    switch (function) {
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_OFFSETWINDOWORG:
        if (!need(2))
            return false;
        if (function == META_SETWINDOWORG) {
            out.orgX = P(p, 1);
            out.orgY = P(p, 0);
        } else if (function == META_OFFSETWINDOWORG) {
            out.orgX += P(p, 1);
            out.orgY += P(p, 0);
        } else {
            out.extX = P(p, 1);
            out.extY = P(p, 0);
        }
        out.Window();
        return true;
    case META_SCALEWINDOWEXT:
        if (!need(4))
            return false;
        // The words are y divisor, y multiplier, x divisor, x multiplier. An extent of 1000 scaled
        // by 1 over 2 becomes 500. A zero divisor leaves the window as it was.
        if (P(p, 0) && P(p, 2)) {
            out.extX = out.extX * P(p, 3) / P(p, 2);
            out.extY = out.extY * P(p, 1) / P(p, 0);
            out.Window();
        }
        return true;
    case META_SETBKMODE:
    case META_SETPOLYFILLMODE:
    case META_SETTEXTALIGN:
        if (!need(1))
            return false;
        out.Emit(function == META_SETBKMODE ? EMR_SETBKMODE
                 : function == META_SETPOLYFILLMODE ? EMR_SETPOLYFILLMODE : EMR_SETTEXTALIGN,
                 {U16(p)});
        return true;
    case META_SETTEXTCOLOR:
    case META_SETBKCOLOR:
        if (!need(2))
            return false;
        out.Emit(function == META_SETTEXTCOLOR ? EMR_SETTEXTCOLOR : EMR_SETBKCOLOR, {ColorRef(p, 0)});
        return true;
    case META_SAVEDC:
        out.savedCharsets.push_back(out.charset);
        out.Emit(EMR_SAVEDC, {});
        return true;
    case META_RESTOREDC: {
        if (!need(1))
            return false;
        const int n = P(p, 0);
        // A negative number goes back that many saves; anything else is handled as one step. With
        // saved charsets 0 and 128, -2 brings back 0 and empties the list.
        const size_t drop = n < 0 ? size_t(-n) : 1;
        // Going back further than was saved leaves the tracked charset alone; the check also keeps
        // the index from wrapping.
        if (drop <= out.savedCharsets.size()) {
            out.charset = out.savedCharsets[out.savedCharsets.size() - drop];
            out.savedCharsets.resize(out.savedCharsets.size() - drop);
        }
        out.Emit(EMR_RESTOREDC, {n < 0 ? n : -1});
        return true;
    }
    case META_MOVETO:
    case META_LINETO:
        if (!need(2))
            return false;
        out.Emit(function == META_MOVETO ? EMR_MOVETOEX : EMR_LINETO, {P(p, 1), P(p, 0)});
        return true;
    case META_CREATEPENINDIRECT:
    case META_CREATEBRUSHINDIRECT: {
        if (!need(function == META_CREATEPENINDIRECT ? 5 : 4))
            return false;
        // The slot is taken before the record is written, because the record carries the handle,
        // slot + 1.
        const long slot = out.Allocate(0);
        if (slot < 0)
            return true;
        if (function == META_CREATEPENINDIRECT)
            out.Emit(EMR_CREATEPEN, {slot + 1, U16(p), P(p, 1), P(p, 2), ColorRef(p, 3)});
        else
            out.Emit(EMR_CREATEBRUSHINDIRECT, {slot + 1, U16(p), ColorRef(p, 1), U16(p + 6)});
        return true;
    }
    case META_CREATEFONTINDIRECT: {
        if (!need(9))
            return false;
        // Five 16-bit metrics fill bytes 0 to 9, then come italic, underline, strikeout and, at
        // byte 13, the charset. It goes into the slot so that selecting the font makes TextOut
        // decode with it.
        const int charset = p[13];
        const long slot = out.Allocate(charset);
        if (slot < 0)
            return true;
        size_t faceBytes = 0;
        // The face name may be cut short by the end of the record. The check for 9 words above
        // keeps the subtraction from going below zero.
        const size_t faceRoom = std::min(kFaceBytes, words * 2 - 18);
        while (faceBytes < faceRoom && p[18 + faceBytes] != 0)
            ++faceBytes;
        // The name is in the font's own charset. At most 31 units are kept, so the 32-unit field
        // always ends in a zero.
        const std::u16string face = Decode(p + 18, faceBytes, charset).substr(0, 31);
        std::vector<BYTE> payload;
        // The metrics grow from 16 to 32 bits, while the eight single-byte fields after them have
        // the same layout in both formats and are copied as they are.
        Put(payload, {slot + 1, P(p, 0), P(p, 1), P(p, 2), P(p, 3), P(p, 4)});
        payload.insert(payload.end(), p + 10, p + 18);   // italic .. pitch and family
        for (size_t i = 0; i < 32; ++i) {
            const char16_t c = i < face.size() ? face[i] : 0;
            payload.push_back(BYTE(c));
            payload.push_back(BYTE(c >> 8));
        }
        out.Emit(EMR_EXTCREATEFONTINDIRECTW, payload);
        return true;
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
        out.Allocate(0);   // numbered like any object, though not drawn with
        return true;
    case META_DIBCREATEPATTERNBRUSH:
        return PatternBrush(out, p, words);
    case META_CREATEREGION:
        return Region(out, p, words);
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT:
        if (!need(4))
            return false;
        // Stored as bottom, right, top, left; written as left, top, right, bottom.
        out.Emit(function == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT,
                 {P(p, 3), P(p, 2), P(p, 1), P(p, 0)});
        return true;
    case META_OFFSETCLIPRGN:
        if (!need(2))
            return false;
        out.Emit(EMR_OFFSETCLIPRGN, {P(p, 1), P(p, 0)});
        return true;
    case META_SELECTCLIPREGION:
    case META_FILLREGION:
    case META_FRAMEREGION:
    case META_INVERTREGION:
    case META_PAINTREGION:
        return RegionUse(out, function, p, words);
    case META_ARC:
    case META_PIE:
    case META_CHORD:
        if (!need(8))
            return false;
        // The full reversal gives the bounding rectangle first, then the start point and the end
        // point, x before y in each.
        out.Emit(function == META_ARC ? EMR_ARC : function == META_PIE ? EMR_PIE : EMR_CHORD,
                 {P(p, 7), P(p, 6), P(p, 5), P(p, 4), P(p, 3), P(p, 2), P(p, 1), P(p, 0)});
        return true;
    case META_SETPIXEL:
        if (!need(4))
            return false;
        out.Emit(EMR_SETPIXELV, {P(p, 3), P(p, 2), ColorRef(p, 0)});
        return true;
    case META_SELECTOBJECT:
    case META_DELETEOBJECT: {
        if (!need(1))
            return false;
        const size_t slot = U16(p);
        // A number that was never given out or has been deleted is ignored, so no record refers to
        // a handle that is free.
        if (slot >= out.slots.size() || out.slots[slot] < 0)
            return true;
        // Regions are kept here as rectangles and not as objects in the output, so selecting one
        // has to become a clip record; its words are the same as those of SELECTCLIPREGION.
        if (function == META_SELECTOBJECT && slot < out.regions.size() && !out.regions[slot].empty())
            return RegionUse(out, META_SELECTCLIPREGION, p, words);
        if (function == META_SELECTOBJECT) {
            out.charset = out.slots[slot];
            out.Emit(EMR_SELECTOBJECT, {int64_t(slot) + 1});
        } else {
            // Frees the number for the next Allocate. A region's rectangles may stay behind until
            // then, but the checks for a negative slot keep them from being used.
            out.slots[slot] = -1;
            out.Emit(EMR_DELETEOBJECT, {int64_t(slot) + 1});
        }
        return true;
    }
    case META_RECTANGLE:
    case META_ELLIPSE:
        if (!need(4))
            return false;
        out.Emit(function == META_RECTANGLE ? EMR_RECTANGLE : EMR_ELLIPSE, {P(p, 3), P(p, 2), P(p, 1), P(p, 0)});
        return true;
    case META_ROUNDRECT:
        if (!need(6))
            return false;
        out.Emit(EMR_ROUNDRECT, {P(p, 5), P(p, 4), P(p, 3), P(p, 2), P(p, 1), P(p, 0)});
        return true;
    case META_PATBLT:   // the brush through the raster operation, as a blit without a source
        if (!need(6))
            return false;
        PatternBlt(out, ColorRef(p, 0), P(p, 5), P(p, 4), P(p, 3), P(p, 2));
        return true;
    case META_POLYGON:
    case META_POLYLINE: {
        // The count word is checked to exist before it is read, then the points it promises: 2
        // words each, so 3 points need 7 words.
        if (!need(1) || words < 1 + size_t(U16(p)) * 2)
            return false;
        const uint32_t n = U16(p);
        std::vector<BYTE> payload;
        Put(payload, {0, 0, 0, 0, n});
        // Both formats store points as 16-bit x, y pairs, so the 4 bytes of each are copied
        // unchanged.
        payload.insert(payload.end(), p + 2, p + 2 + n * 4);
        out.Emit(function == META_POLYGON ? EMR_POLYGON16 : EMR_POLYLINE16, payload);
        return true;
    }
    case META_POLYPOLYGON: {
        // The counts must lie inside the record before they are summed; the points can be checked
        // only after that. Polygons of 3 and 4 points need 1 + 2 + 14 = 17 words.
        if (!need(1) || words < 1 + size_t(U16(p)))
            return false;
        const uint32_t polys = U16(p);
        uint64_t total = 0;
        for (uint32_t i = 0; i < polys; ++i)
            total += U16(p + 2 + 2 * i);
        if (words < 1 + polys + total * 2)
            return false;
        std::vector<BYTE> payload;
        Put(payload, {0, 0, 0, 0, polys, int64_t(total)});
        // The counts widen to 32 bits here, while the points after them stay 16-bit and are copied
        // in one block.
        for (uint32_t i = 0; i < polys; ++i)
            Put(payload, U16(p + 2 + 2 * i));
        const BYTE* points = p + 2 + 2 * polys;
        payload.insert(payload.end(), points, points + total * 4);
        out.Emit(EMR_POLYPOLYGON16, payload);
        return true;
    }
    case META_TEXTOUT:
    case META_EXTTEXTOUT:
        return TextOut(out, function == META_EXTTEXTOUT, p, words);
    case META_STRETCHDIB:
    case META_DIBSTRETCHBLT:
    case META_DIBBITBLT: {
        // Parameters after the raster operation, in the record's order, before the bitmap.
        const size_t fields = function == META_DIBBITBLT ? 6 : 8;
        const size_t at = function == META_STRETCHDIB ? 3 : 2;   // a usage word follows the operation
        if (!need(at + fields))
            return false;
        if (function != META_STRETCHDIB && words == at + fields + 1) {   // no bitmap: a pattern blit
            const BYTE* q = p + 2 * at + 2;
            if (function == META_DIBBITBLT)
                PatternBlt(out, ColorRef(p, 0), P(q, 4), P(q, 3), P(q, 2), P(q, 1));
            else
                PatternBlt(out, ColorRef(p, 0), P(q, 6), P(q, 5), P(q, 4), P(q, 3));
            return true;
        }
        const BYTE* q = p + 2 * at;
        long cySrc, cxSrc, ySrc, xSrc, cyDest, cxDest, yDest, xDest;
        // This record has a single size, so source and destination share it and the bitmap is not
        // scaled.
        if (function == META_DIBBITBLT) {
            ySrc = P(q, 0);
            xSrc = P(q, 1);
            cySrc = cyDest = P(q, 2);
            cxSrc = cxDest = P(q, 3);
            yDest = P(q, 4);
            xDest = P(q, 5);
        } else {
            cySrc = P(q, 0);
            cxSrc = P(q, 1);
            ySrc = P(q, 2);
            xSrc = P(q, 3);
            cyDest = P(q, 4);
            cxDest = P(q, 5);
            yDest = P(q, 6);
            xDest = P(q, 7);
        }
        // The bitmap starts right after the parameters: at byte 22 for STRETCHDIB, 20 for
        // DIBSTRETCHBLT and 16 for DIBBITBLT.
        const size_t dibAt = 2 * (at + fields);
        const std::vector<BYTE> payload = StretchDib(p + dibAt, words * 2 - dibAt, ColorRef(p, 0), xDest, yDest,
                                                     cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc);
        if (!payload.empty())
            out.Emit(EMR_STRETCHDIBITS, payload);
        return true;
    }
    case META_SETDIBTODEV:
        return DibToDevice(out, p, words);
    default:
        // The state functions leave no trace in the output. Others go out with an empty body, so
        // the player meets a type it does not know at the place where the drawing would have been.
        if (std::find(std::begin(kStateFunctions), std::end(kStateFunctions), function) == std::end(kStateFunctions))
            out.Emit(kUnknownRecord + function, {});
        return true;
    }
}

// TEXTOUT (count, string, y, x) and EXTTEXTOUT (y, x, count, options, [rectangle], string,
// [advances]) as EMR_EXTTEXTOUTW, the string decoded from the selected font's character set
// and each character's advance the sum of its bytes' advances.
bool PxWmfConverter::TextOut(Output& out, bool extended, const BYTE* p, size_t words)
{
    const size_t bytes = words * 2;
    if (bytes < (extended ? 8u : 2u))
        return false;
    const size_t count = U16(p + (extended ? 4 : 0));
    const uint16_t options = extended ? U16(p + 6) : 0;
    // The rectangle is stored only when one of these options is set, and its four words move the
    // string from byte 8 to byte 16.
    const bool rect = extended && (options & (ETO_OPAQUE | ETO_CLIPPED));
    const size_t textAt = extended ? (rect ? 16 : 8) : 2;
    // Strings are padded to whole words. In TEXTOUT 5 characters take 6 bytes from byte 2, so y is
    // at byte 8, x at byte 10 and the record needs 12 bytes.
    const size_t padded = (count + 1) / 2 * 2;
    // With a rectangle textAt is 16, so this check covers the reading of the rectangle too. In the
    // extended form the padding byte may be missing at the end of the record.
    if (textAt + count > bytes || (!extended && textAt + padded + 4 > bytes))
        return false;
    const BYTE* text = p + textAt;
    const long x = extended ? P(p, 1) : P(p + textAt + padded, 1);
    const long y = extended ? P(p, 0) : P(p + textAt + padded, 0);
    // Advances are used only when there is one for each source byte; otherwise their offset is
    // written as 0 and no array follows.
    const bool haveDx = extended && textAt + padded + count * 2 <= bytes;
    std::vector<size_t> widths;
    const std::u16string units = Decode(text, count, out.charset, &widths);

    std::vector<BYTE> payload;
    // The string's offset 76 counts the record's 8-byte head, so the fixed fields fill 68 bytes of
    // the payload. Options other than opaque and clipped are dropped. The character count is in
    // UTF-16 units, which can differ from the byte count.
    Put(payload, {0, 0, 0, 0, 1, 0, 0, x, y, int64_t(units.size()), 76, options & (ETO_OPAQUE | ETO_CLIPPED)});
    // Unlike the clip and shape records, this rectangle is stored as left, top, right, bottom
    // already.
    if (rect)
        Put(payload, {P(p, 4), P(p, 5), P(p, 6), P(p, 7)});
    else
        Put(payload, {0, 0, 0, 0});
    // Rounded up so that the advances start on a 32-bit boundary: 5 units take 10 bytes, padded to
    // 12, and the advances begin at 76 + 12 = 88.
    const size_t stringBytes = (units.size() * 2 + 3) / 4 * 4;
    Put(payload, uint32_t(haveDx ? 76 + stringBytes : 0));
    for (char16_t c : units) {
        payload.push_back(BYTE(c));
        payload.push_back(BYTE(c >> 8));
    }
    payload.resize(68 + stringBytes, 0);
    if (haveDx) {
        const BYTE* dx = p + textAt + padded;
        size_t byte = 0;
        // One advance per UTF-16 unit: a two-byte character with advances 10 and 12 gets 22, and a
        // unit of width 0 gets 0, so the text keeps its total length.
        for (size_t w : widths) {
            long advance = 0;
            for (size_t k = 0; k < w && byte < count; ++k, ++byte)
                advance += I16(dx + 2 * byte);
            Put(payload, uint32_t(advance));
        }
    }
    out.Emit(EMR_EXTTEXTOUTW, payload);
    return true;
}

namespace {

// The bytes of a packed bitmap's header, masks and colours; 0 when they do not fit.
uint64_t InfoBytes(const BYTE* dib, size_t bytes)
{
    // The caller must have made sure of 40 bytes at dib, as both callers do. The sum is taken in
    // 64 bits, so a huge colour count fails the comparison with bytes instead of wrapping to a
    // small number.
    const uint32_t header = U32(dib), bpp = U16(dib + 14), compression = U32(dib + 16), used = U32(dib + 32);
    const uint64_t colours = used ? used : bpp <= 8 ? (1u << bpp) : 0;
    const uint64_t bmi = uint64_t(header) + (compression == 3 && header == 40 ? 12 : 0) + colours * 4;
    return header < 40 || bmi > bytes ? 0 : bmi;
}

} // namespace

void PxWmfConverter::PatternBlt(Output& out, uint32_t rop, long x, long y, long cx, long cy)
{
    std::vector<BYTE> payload;
    // The source bitmap's offsets and sizes at the end are zero, which marks a blit without a
    // source. The 23 values and the record's head make 100 bytes.
    Put(payload, {0, 0, 0, 0, x, y, cx, cy, rop, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    out.Emit(EMR_BITBLT, payload);
}

// DIBCREATEPATTERNBRUSH (style, colour usage, bitmap) as the enhanced record of a brush whose
// bitmap follows the record's fixed part.
bool PxWmfConverter::PatternBrush(Output& out, const BYTE* p, size_t words)
{
    // The number is taken before the bitmap is looked at, so a brush that cannot be used still
    // keeps the later objects' numbers right.
    const long slot = out.Allocate(0);
    if (slot < 0)
        return true;
    const size_t bytes = words * 2;
    if (bytes < 4 + 40)
        return true;   // numbered, though not drawn with
    const BYTE* dib = p + 4;
    const size_t dibBytes = bytes - 4;
    const uint64_t bmi = InfoBytes(dib, dibBytes);
    if (bmi == 0)
        return true;
    std::vector<BYTE> payload;
    // The fixed part is 8 + 6 * 4 = 32 bytes, where the bitmap's header begins. The colour usage
    // is the second word; the style word is not carried over.
    Put(payload, {slot + 1, U16(p + 2), 32, int64_t(bmi), int64_t(32 + bmi), int64_t(dibBytes - bmi)});
    payload.insert(payload.end(), dib, dib + dibBytes);
    out.Emit(EMR_CREATEDIBPATTERNBRUSHPT, payload);
    return true;
}

// CREATEREGION: the region object's scans (top, bottom, then left and right pairs) kept as
// rectangles in logical units under the object's slot.
bool PxWmfConverter::Region(Output& out, const BYTE* p, size_t words)
{
    // No enhanced record is written for the region itself; its slot only keeps the number taken
    // and the rectangles for RegionUse.
    const long slot = out.Allocate(0);
    if (slot < 0)
        return true;
    const size_t bytes = words * 2;
    if (bytes < 22)
        return true;
    // The scan count is at byte 10, the bounds are at bytes 14 to 21 and the scans start at byte
    // 22, which is why a shorter record leaves the region empty.
    const size_t scans = U16(p + 10);
    std::vector<RECT> rects;
    size_t at = 22;
    for (size_t s = 0; s < scans && at + 6 <= bytes; ++s) {
        const size_t count = U16(p + at);
        const long top = I16(p + at + 2), bottom = I16(p + at + 4);
        // A scan is its count, top, bottom, that many x values, and a closing word: with 2 values
        // it takes 6 + 4 + 2 = 12 bytes. A scan that is cut off ends the reading, and the
        // rectangles found so far are kept.
        if (at + 6 + count * 2 + 2 > bytes)
            break;
        // Each left and right pair becomes one rectangle over the scan's height, so a scan with 4
        // values gives two; an odd value left at the end is ignored.
        for (size_t k = 0; k + 1 < count; k += 2)
            rects.push_back(RECT{I16(p + at + 6 + 2 * k), LONG(top), I16(p + at + 8 + 2 * k), LONG(bottom)});
        at += 6 + count * 2 + 2;
    }
    if (rects.empty()) {   // an empty region: its bounds, which are then empty too
        const RECT b{I16(p + 14), I16(p + 16), I16(p + 18), I16(p + 20)};
        if (b.right > b.left && b.bottom > b.top)
            rects.push_back(b);
    }
    out.regions[size_t(slot)] = rects;
    return true;
}

// A region selected as the clip (in device units, through the window onto the picture), or
// filled, framed, inverted or painted (in logical units).
bool PxWmfConverter::RegionUse(Output& out, uint16_t function, const BYTE* p, size_t words)
{
    // The brush number of a fill, and the brush, height and width of a frame, follow the region's
    // number, hence the different minimum lengths.
    if (words < (function == META_FILLREGION ? 2u : function == META_FRAMEREGION ? 4u : 1u))
        return false;
    const size_t slot = U16(p);
    // Checking regions is enough for both vectors, because Allocate grows slots first and regions
    // never becomes the longer one.
    if (slot >= out.regions.size() || out.slots[slot] < 0)
        return true;
    const std::vector<RECT>& rects = out.regions[slot];
    const bool device = function == META_SELECTCLIPREGION;
    // The same mapping the window and viewport describe: with origin 100, extent 1000 and a
    // picture 500 wide, x = 300 gives 200 * 500 / 1000 = 100. It uses the window as it is at the
    // selection. A zero extent gives 0 instead of a division by zero.
    auto dx = [&](long x) { return out.extX ? (x - out.orgX) * out.width / out.extX : 0; };
    auto dy = [&](long y) { return out.extY ? (y - out.orgY) * out.height / out.extY : 0; };
    std::vector<BYTE> rgn;
    // The region data's own 32-byte header: its size, the type for rectangles, their number and
    // their bytes at 16 each, then bounds left at zero.
    Put(rgn, {32, 1, int64_t(rects.size()), int64_t(rects.size() * 16), 0, 0, 0, 0});
    for (const RECT& r : rects)
        if (device)
            Put(rgn, {dx(r.left), dy(r.top), dx(r.right), dy(r.bottom)});
        else
            Put(rgn, {r.left, r.top, r.right, r.bottom});
    std::vector<BYTE> payload;
    if (device) {
        Put(payload, {int64_t(rgn.size()), RGN_COPY});
    } else {
        Put(payload, {0, 0, 0, 0, int64_t(rgn.size())});
        // The brush is named by its metafile number, so it needs the same + 1 as the handles
        // written when brushes are created.
        if (function == META_FILLREGION || function == META_FRAMEREGION)
            Put(payload, uint32_t(U16(p + 2)) + 1);
        // The frame's width comes before its height here, the reverse of the metafile's order.
        if (function == META_FRAMEREGION)
            Put(payload, {P(p, 3), P(p, 2)});
    }
    payload.insert(payload.end(), rgn.begin(), rgn.end());
    out.Emit(device ? EMR_EXTSELECTCLIPRGN
             : function == META_FILLREGION ? EMR_FILLRGN
             : function == META_FRAMEREGION ? EMR_FRAMERGN
             : function == META_INVERTREGION ? EMR_INVERTRGN : EMR_PAINTRGN,
             payload);
    return true;
}

// SETDIBTODEV (usage, scans, first scan, source y and x, height, width, destination y and x,
// bitmap) as the enhanced record with the bitmap after its fixed part.
bool PxWmfConverter::DibToDevice(Output& out, const BYTE* p, size_t words)
{
    if (words < 9)
        return false;
    const size_t bytes = words * 2, dibAt = 18;
    // A record that has its parameters but no room for a bitmap header draws nothing and does not
    // stop the conversion.
    if (bytes < dibAt + 40)
        return true;
    const BYTE* dib = p + dibAt;
    const size_t dibBytes = bytes - dibAt;
    const uint64_t bmi = InfoBytes(dib, dibBytes);
    if (bmi == 0)
        return true;
    std::vector<BYTE> payload;
    // The destination and source points and the size are turned to x before y, and the first scan
    // goes before the number of scans, the other way round from the metafile. The 17 values and
    // the record's head make the 76 bytes at which the bitmap begins.
    Put(payload, {0, 0, 0, 0, P(p, 8), P(p, 7), P(p, 4), P(p, 3), P(p, 6), P(p, 5), 76, int64_t(bmi),
                  int64_t(76 + bmi), int64_t(dibBytes - bmi), U16(p), U16(p + 4), U16(p + 2)});
    payload.insert(payload.end(), dib, dib + dibBytes);
    out.Emit(EMR_SETDIBITSTODEVICE, payload);
    return true;
}

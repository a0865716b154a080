// Walks the marker sections of a JPEG stream and parses the EXIF block. Every size, count and
// offset in the block is untrusted: each one is checked against the block before it is used.
#include "PxExifInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// These codes are the byte that follows 0xFF in the stream. DecodeExif stores it in Section::Type,
// and EncodeExif writes it back from there.
constexpr int M_SOF0 = 0xC0;
constexpr int M_SOS = 0xDA;
constexpr int M_EOI = 0xD9;
constexpr int M_JFIF = 0xE0;
constexpr int M_EXIF = 0xE1;
constexpr int M_COM = 0xFE;

constexpr unsigned TAG_MAKE = 0x010F;
constexpr unsigned TAG_MODEL = 0x0110;
constexpr unsigned TAG_ORIENTATION = 0x0112;
constexpr unsigned TAG_XRESOLUTION = 0x011A;
constexpr unsigned TAG_YRESOLUTION = 0x011B;
constexpr unsigned TAG_RESOLUTIONUNIT = 0x0128;
constexpr unsigned TAG_THUMBNAIL_OFFSET = 0x0201;
constexpr unsigned TAG_THUMBNAIL_LENGTH = 0x0202;
constexpr unsigned TAG_EXPOSURETIME = 0x829A;
constexpr unsigned TAG_FNUMBER = 0x829D;
constexpr unsigned TAG_EXIF_OFFSET = 0x8769;
constexpr unsigned TAG_EXPOSURE_PROGRAM = 0x8822;
constexpr unsigned TAG_ISO_EQUIVALENT = 0x8827;
constexpr unsigned TAG_EXIF_VERSION = 0x9000;
constexpr unsigned TAG_DATETIME_ORIGINAL = 0x9003;
constexpr unsigned TAG_COMPRESSION_LEVEL = 0x9102;
constexpr unsigned TAG_SHUTTERSPEED = 0x9201;
constexpr unsigned TAG_APERTURE = 0x9202;
constexpr unsigned TAG_BRIGHTNESS = 0x9203;
constexpr unsigned TAG_EXPOSURE_BIAS = 0x9204;
constexpr unsigned TAG_MAXAPERTURE = 0x9205;
constexpr unsigned TAG_SUBJECT_DISTANCE = 0x9206;
constexpr unsigned TAG_METERING_MODE = 0x9207;
constexpr unsigned TAG_LIGHT_SOURCE = 0x9208;
constexpr unsigned TAG_FLASH = 0x9209;
constexpr unsigned TAG_FOCALLENGTH = 0x920A;
constexpr unsigned TAG_USERCOMMENT = 0x9286;
constexpr unsigned TAG_EXIF_IMAGEWIDTH = 0xA002;
constexpr unsigned TAG_EXIF_IMAGELENGTH = 0xA003;
constexpr unsigned TAG_INTEROP_OFFSET = 0xA005;
constexpr unsigned TAG_FOCALPLANEXRES = 0xA20E;
constexpr unsigned TAG_FOCALPLANEYRES = 0xA20F;
constexpr unsigned TAG_FOCALPLANEUNITS = 0xA210;

// Codes 2 and 7 have no constant here: ConvertAnyFormat gives 0 for them, and the text tags read
// their raw bytes instead.
constexpr int FMT_BYTE = 1;
constexpr int FMT_USHORT = 3;
constexpr int FMT_ULONG = 4;
constexpr int FMT_URATIONAL = 5;
constexpr int FMT_SBYTE = 6;
constexpr int FMT_SSHORT = 8;
constexpr int FMT_SLONG = 9;
constexpr int FMT_SRATIONAL = 10;
constexpr int FMT_SINGLE = 11;
constexpr int FMT_DOUBLE = 12;

// Indexed by the format code itself, so the leading 0 stands for code 0. An entry with that code
// counts as zero bytes long and converts to 0.
constexpr int BytesPerFormat[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr int NUM_FORMATS = 12;
// Depth starts at 0 and only a value above this is refused, so five levels (0 to 4) can be open at
// once.
constexpr int MAX_NESTING = 4;
// Real files hold a handful of directories; a block whose links fan out beyond this is hostile.
constexpr int MAX_DIRECTORIES = 32;

const BYTE JfifHeader[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                             0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Converting a double outside the range of int is undefined in C++, so NaN becomes 0 and large
// values stick at the limits. An unsigned 4294967295 from the file becomes 2147483647.
int TruncateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

// Narrowing a double beyond the float range is undefined, so such values become an infinity of the
// same sign. NaN fails both comparisons and passes through as NaN.
float ToFloat(double v)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax)
        return std::numeric_limits<float>::infinity();
    if (v < -kMax)
        return -std::numeric_limits<float>::infinity();
    return float(v);
}

// Copies up to the first zero byte, the end of the source or nWidth - 1 characters, whichever
// comes first, and then terminates. The source needs no terminator of its own. nWidth must be at
// least 1, or the subtraction wraps.
void CopyText(char* pDest, size_t nWidth, const BYTE* pSrc, uint64_t nAvailable)
{
    size_t n = nWidth - 1;
    if (nAvailable < n)
        n = size_t(nAvailable);
    size_t i = 0;
    for (; i < n && pSrc[i]; i++)
        pDest[i] = char(pSrc[i]);
    pDest[i] = 0;
}

// Gives the length of one resolution unit in inches: code 3 is a centimetre (1 / 2.54), 4 a
// millimetre, 5 a micrometre. Code 1 is treated as inches, and an unknown code leaves the caller's
// present value in place.
float UnitInInches(int nUnit, float fCurrent)
{
    switch (nUnit) {
    case 1:
    case 2:
        return 1.0f;
    case 3:
        return 0.3937007874f;
    case 4:
        return 0.03937007874f;
    case 5:
        return 0.00003937007874f;
    default:
        return fCurrent;
    }
}

}  // namespace

// Without a summary from the caller the object makes a zeroed one and owns it. A summary passed in
// stays the caller's and must outlive this object, because parsing writes straight into it.
PxImageJPG::PxExifInfo::PxExifInfo(PxExifSummary* info) : m_pInfo(info)
{
    if (!m_pInfo) {
        m_pInfo = new PxExifSummary{};
        m_bFreeInfo = true;
    }
}

PxImageJPG::PxExifInfo::~PxExifInfo()
{
    FreeSections();
    if (m_bFreeInfo)
        delete m_pInfo;
}

void PxImageJPG::PxExifInfo::FreeSections()
{
    // Goes over the whole table rather than the first m_nSectionsRead entries. Unused slots hold
    // null, which free accepts, and clearing each slot makes a second call harmless.
    for (Section& s : m_Sections) {
        free(s.Data);
        s = Section{};
    }
    m_nSectionsRead = 0;
}

// Always returns false so that callers can report and leave in one statement. Only the latest text
// is kept, and some callers go on after it, so a text here does not prove that decoding failed.
bool PxImageJPG::PxExifInfo::Fail(const char* pszText)
{
    // strncpy adds no terminator when the text fills the buffer, hence the explicit zero after it.
    strncpy(m_szLastError, pszText, sizeof(m_szLastError) - 1);
    m_szLastError[sizeof(m_szLastError) - 1] = 0;
    return false;
}

// Reads sections until the start of scan, which is the only successful way out. Each is first
// entered in m_Sections and then handled by type; types without a case of their own are kept
// untouched so that EncodeExif can write them back.
bool PxImageJPG::PxExifInfo::DecodeExif(PxFile* hFile, int nReadMode)
{
    if (!hFile)
        return false;
    if (hFile->GetC() != 0xFF || hFile->GetC() != 0xD8)
        return false;

    bool bHaveComment = false;
    while (m_nSectionsRead < EXIF_MAX_SECTIONS) {
        long marker = 0;
        // Any marker may be preceded by fill bytes of 0xFF. Up to six are accepted before the
        // marker code; a seventh in a row ends the decoding.
        for (int a = 0;; a++) {
            marker = hFile->GetC();
            if (marker != 0xFF)
                break;
            if (a >= 6)
                return Fail("too many padding bytes");
        }
        const long lh = hFile->GetC();
        const long ll = hFile->GetC();
        if (marker < 0 || lh < 0 || ll < 0)
            return Fail("Premature end of file?");
        // The length counts its own two bytes, so 2 means an empty body and anything less is
        // impossible. It also keeps itemlen - 2 below from wrapping.
        const unsigned itemlen = unsigned((lh << 8) | ll);
        if (itemlen < 2)
            return Fail("invalid marker");

        BYTE* data = static_cast<BYTE*>(malloc(itemlen));
        if (!data)
            return Fail("Could not allocate memory");
        // The length bytes are stored in front of the body so that EncodeExif can write the buffer
        // out in one piece. Body offsets in the Process methods therefore start at 2.
        data[0] = BYTE(lh);
        data[1] = BYTE(ll);
        if (hFile->Read(data + 2, 1, itemlen - 2) != itemlen - 2) {
            free(data);
            return Fail("Premature end of file?");
        }
        // From here the table owns the buffer, so the early returns below need no free of their
        // own; FreeSections releases it.
        Section& section = m_Sections[m_nSectionsRead++];
        section = Section{data, int(marker), itemlen};

        bool bKeep = true;
        switch (marker) {
        case M_SOS:
            if ((nReadMode & EXIF_KEEP_IMAGE) && !ReadRestOfStream(hFile))
                return false;
            return true;
        case M_EOI:
            return Fail("No image in jpeg!");
        case M_COM:
            if (!bHaveComment && (nReadMode & EXIF_PARSE_BLOCK)) {
                ProcessComment(data, itemlen);
                bHaveComment = true;
            } else {
                bKeep = false;
            }
            break;
        case M_JFIF:
            bKeep = false;
            break;
        case M_EXIF:
            // Other data also travels under this marker, so the signature is checked first and a
            // section without it is dropped. A block that has the signature but fails to parse
            // only clears IsExif: the section stays and decoding goes on.
            if ((nReadMode & EXIF_PARSE_BLOCK) && itemlen >= 6 && memcmp(data + 2, "Exif", 4) == 0)
                m_pInfo->IsExif = ParseExifBlock(data + 2, itemlen - 2);
            else
                bKeep = false;
            break;
        case 0xC0: case 0xC1: case 0xC2: case 0xC3:
        case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB:
        case 0xCD: case 0xCE: case 0xCF:
            ProcessSOFn(data, itemlen, int(marker));
            break;
        default:
            break;
        }
        // Giving the slot back means that dropped sections do not count towards EXIF_MAX_SECTIONS.
        if (!bKeep) {
            free(data);
            section = Section{};
            m_nSectionsRead--;
        }
    }
    return Fail("Too many sections in jpg file");
}

// Finds the remaining size by seeking to the end and back, then stores everything after the SOS
// header as one last section. EncodeExif relies on this entry being last.
bool PxImageJPG::PxExifInfo::ReadRestOfStream(PxFile* hFile)
{
    // The image data needs a table slot of its own after the SOS section.
    if (m_nSectionsRead >= EXIF_MAX_SECTIONS)
        return Fail("Too many sections in jpg file");
    const long pos = hFile->Tell();
    if (!hFile->Seek(0, SEEK_END))
        return Fail("could not read the rest of the image");
    const long end = hFile->Tell();
    hFile->Seek(pos, SEEK_SET);
    if (pos < 0 || end < pos)
        return Fail("could not read the rest of the image");
    const size_t size = size_t(end - pos);
    // The extra byte keeps the request above zero, since malloc(0) may return null and would look
    // like a lack of memory when nothing is left to read.
    BYTE* data = static_cast<BYTE*>(malloc(size + 1));
    if (!data)
        return Fail("could not allocate data for entire image");
    if (hFile->Read(data, 1, size) != size) {
        free(data);
        return Fail("could not read the rest of the image");
    }
    m_Sections[m_nSectionsRead++] = Section{data, SECTION_IMAGE_DATA, unsigned(size)};
    return true;
}

// Starts after the two length bytes and looks at no more than the first 1000 bytes, so at most 998
// characters and a terminator are written. CR LF shrinks to LF, and other bytes outside printable
// ASCII, except tab and LF, become '?'.
void PxImageJPG::PxExifInfo::ProcessComment(const BYTE* pData, unsigned nLength)
{
    const unsigned nEnd = nLength < 1000 ? nLength : 1000;
    char* out = m_pInfo->Comments;
    unsigned n = 0;
    for (unsigned a = 2; a < nEnd; a++) {
        const BYTE ch = pData[a];
        if (ch == '\r' && a + 1 < nEnd && pData[a + 1] == '\n')
            continue;
        const bool bPrintable = (ch >= 32 && ch < 127) || ch == '\n' || ch == '\t';
        out[n++] = bPrintable ? char(ch) : '?';
    }
    out[n] = 0;
}

// Past the length, byte 2 is the sample precision, bytes 3-4 the height, 5-6 the width and 7 the
// component count, big-endian whatever the EXIF byte order is. Eight bytes are the least that
// holds them all.
void PxImageJPG::PxExifInfo::ProcessSOFn(const BYTE* pData, unsigned nLength, int nMarker)
{
    if (nLength < 8)
        return;
    m_pInfo->Height = (pData[3] << 8) | pData[4];
    m_pInfo->Width = (pData[5] << 8) | pData[6];
    m_pInfo->IsColor = pData[7] == 3 ? 1 : 0;
    m_pInfo->Process = nMarker;
}

int PxImageJPG::PxExifInfo::Get16s(const BYTE* p) const
{
    return int16_t(Get16u(p));
}

// Follows m_nMotorolaOrder, so ParseExifBlock must set that before any of the Get methods is used.
// The bytes 01 02 read as 0x0102 when it is set and as 0x0201 when it is not.
unsigned PxImageJPG::PxExifInfo::Get16u(const BYTE* p) const
{
    return m_nMotorolaOrder ? unsigned((p[0] << 8) | p[1]) : unsigned((p[1] << 8) | p[0]);
}

int PxImageJPG::PxExifInfo::Get32s(const BYTE* p) const
{
    return int32_t(Get32u(p));
}

unsigned PxImageJPG::PxExifInfo::Get32u(const BYTE* p) const
{
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    if (m_nMotorolaOrder)
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    return (unsigned(p[3]) << 24) | (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
}

// Converts the first component only. An unknown format, a value shorter than one component and a
// zero denominator all give 0, so callers cannot tell these from a stored 0.
double PxImageJPG::PxExifInfo::ConvertAnyFormat(const BYTE* pValue, int nFormat, uint64_t nByteCount) const
{
    if (nFormat <= 0 || nFormat > NUM_FORMATS || nByteCount < uint64_t(BytesPerFormat[nFormat]))
        return 0;
    switch (nFormat) {
    case FMT_SBYTE:
        return int8_t(pValue[0]);
    case FMT_BYTE:
        return pValue[0];
    case FMT_USHORT:
        return Get16u(pValue);
    case FMT_ULONG:
        return Get32u(pValue);
    case FMT_URATIONAL:
    case FMT_SRATIONAL: {
        const int num = Get32s(pValue);
        const int den = Get32s(pValue + 4);
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case FMT_SSHORT:
        return Get16s(pValue);
    case FMT_SLONG:
        return Get32s(pValue);
    case FMT_SINGLE: {
        float f;
        memcpy(&f, pValue, sizeof f);
        return f;
    }
    case FMT_DOUBLE: {
        double d;
        memcpy(&d, pValue, sizeof d);
        return d;
    }
    default:
        return 0;
    }
}

// pData starts at the "Exif" signature. The byte-order mark six bytes further on is the base for
// every offset in the block, so offset 8 means pData + 14. Comments is cleared here too, so text
// from an earlier comment section does not survive.
bool PxImageJPG::PxExifInfo::ParseExifBlock(BYTE* pData, unsigned nLength)
{
    m_pInfo->FlashUsed = 0;
    m_pInfo->Comments[0] = 0;
    m_nExifImageWidth = 0;

    if (nLength < 6 || memcmp(pData, "Exif\0\0", 6) != 0)
        return Fail("Incorrect Exif header");
    if (nLength < 8)
        return Fail("Invalid Exif alignment marker.");
    if (memcmp(pData + 6, "II", 2) == 0)
        m_nMotorolaOrder = 0;
    else if (memcmp(pData + 6, "MM", 2) == 0)
        m_nMotorolaOrder = 1;
    else
        return Fail("Invalid Exif alignment marker.");
    // 14 bytes cover the signature (6), byte order (2), the 0x2A check value (2) and the first
    // offset (4), which is read further down.
    if (nLength < 14 || Get16u(pData + 8) != 0x2A)
        return Fail("Invalid Exif start (1)");

    m_nDirectories = 0;
    BYTE* pBase = pData + 6;
    const unsigned nBaseLength = nLength - 6;
    if (!ParseExifDirectory(pBase, nBaseLength, 8, 0))
        return false;
    const unsigned nFirstOffset = Get32u(pData + 10);
    if (nFirstOffset > 8 && !ParseExifDirectory(pBase, nBaseLength, nFirstOffset, 0))
        return false;

    // Done after the directories are walked because the tags may come in any order. The result is
    // in inches: 4000 pixels at 2000 per centimetre give 4000 * 0.3937 / 2000, about 0.79. The
    // test avoids dividing by zero.
    if (m_pInfo->FocalplaneXRes != 0)
        m_pInfo->CCDWidth = ToFloat(double(m_nExifImageWidth) * m_pInfo->FocalplaneUnits / m_pInfo->FocalplaneXRes);
    return true;
}

// Walks one directory: a 16-bit entry count, 12 bytes per entry, then an optional link to the next
// one. It calls itself for links, and through ParseEntry for sub-directories. nNesting limits the
// depth, while m_nDirectories limits the total over the whole block.
bool PxImageJPG::PxExifInfo::ParseExifDirectory(BYTE* pBase, unsigned nLength, uint64_t nStart, int nNesting)
{
    if (nNesting > MAX_NESTING)
        return Fail("Maximum directory nesting exceeded (corrupt exif header)");
    if (++m_nDirectories > MAX_DIRECTORIES)
        return Fail("Too many directories in exif header");
    if (nStart + 2 > nLength)
        return Fail("Illegally sized directory");
    const unsigned nEntries = Get16u(pBase + nStart);
    // Computed in 64 bits so that file values cannot wrap past the check. Three entries at offset
    // 8 end at 8 + 2 + 36 = 46, and the link would then occupy bytes 46 to 49.
    const uint64_t nEntriesEnd = nStart + 2 + 12 * uint64_t(nEntries);
    if (nEntriesEnd > nLength)
        return Fail("Illegally sized directory");

    unsigned nThumbOffset = 0, nThumbSize = 0;
    for (unsigned de = 0; de < nEntries; de++) {
        BYTE* pEntry = pBase + nStart + 2 + 12 * uint64_t(de);
        const unsigned nTag = Get16u(pEntry);
        const int nFormat = int(Get16u(pEntry + 2));
        const unsigned nComponents = Get32u(pEntry + 4);
        if (nFormat - 1 >= NUM_FORMATS)
            return Fail("Illegal format code in EXIF dir");
        const uint64_t nByteCount = uint64_t(nComponents) * BytesPerFormat[nFormat];
        BYTE* pValue = pEntry + 8;
        // Values of up to four bytes sit in the entry itself; longer ones leave an offset there.
        // One 16-bit number is inline, while a rational (8 bytes) is always elsewhere and needs
        // its own range check.
        if (nByteCount > 4) {
            const uint64_t nOffset = Get32u(pEntry + 8);
            if (nOffset + nByteCount > nLength)
                return Fail("Illegal pointer offset value in EXIF.");
            pValue = pBase + nOffset;
        }
        if (nTag == TAG_THUMBNAIL_OFFSET)
            nThumbOffset = unsigned(TruncateToInt(ConvertAnyFormat(pValue, nFormat, nByteCount)));
        else if (nTag == TAG_THUMBNAIL_LENGTH)
            nThumbSize = unsigned(TruncateToInt(ConvertAnyFormat(pValue, nFormat, nByteCount)));

        bool bOk = true;
        ParseEntry(pBase, nLength, pValue, nTag, nFormat, nByteCount, nNesting, bOk);
        if (!bOk)
            return false;
    }

    // The link to the next directory is a 32-bit offset in the block's byte order. It counts as
    // one more level, so a chain that loops ends.
    if (nEntriesEnd + 4 <= nLength) {
        const unsigned nLink = Get32u(pBase + nEntriesEnd);
        if (nLink) {
            if (uint64_t(nLink) + 2 > nLength)
                return Fail("Illegal subdirectory link");
            // A linked walk can start inside a sub-directory while the parent still has entries
            // left, so the old value is put back afterwards. Sub-directories reached from a linked
            // directory keep the flag set.
            const bool bWasLinked = m_bLinkedDirectory;
            m_bLinkedDirectory = true;
            // The result is not used: a damaged linked directory leaves its text in m_szLastError,
            // but what was read from this one still counts.
            ParseExifDirectory(pBase, nLength, nLink, nNesting + 1);
            m_bLinkedDirectory = bWasLinked;
        }
    }

    // Offset and length are separate entries in either order, so they are judged only after the
    // loop. A negative value turns into a huge unsigned one and fails the range check.
    if (nThumbOffset && nThumbSize && uint64_t(nThumbOffset) + nThumbSize <= nLength) {
        // This points into the section's buffer and is not a copy, so it is valid only until that
        // section is freed, at the latest by the destructor.
        m_pInfo->ThumbnailPointer = pBase + nThumbOffset;
        m_pInfo->ThumbnailSize = nThumbSize;
    }
    return true;
}

// Stores one entry in the summary, or descends into a sub-directory. bOk is cleared only for a
// sub-directory offset outside the block, which makes the caller give up; other odd values are
// tolerated.
void PxImageJPG::PxExifInfo::ParseEntry(BYTE* pBase, unsigned nLength, BYTE* pValue, unsigned nTag,
                                        int nFormat, uint64_t nByteCount, int nNesting, bool& bOk)
{
    PxExifSummary& info = *m_pInfo;
    const double v = ConvertAnyFormat(pValue, nFormat, nByteCount);
    switch (nTag) {
    case TAG_MAKE:
        CopyText(info.CameraMake, sizeof info.CameraMake, pValue, nByteCount);
        break;
    case TAG_MODEL:
        CopyText(info.CameraModel, sizeof info.CameraModel, pValue, nByteCount);
        break;
    case TAG_EXIF_VERSION:
        CopyText(info.Version, sizeof info.Version, pValue, nByteCount);
        break;
    case TAG_DATETIME_ORIGINAL:
        CopyText(info.DateTime, sizeof info.DateTime, pValue, nByteCount);
        break;
    case TAG_ORIENTATION:
        info.Orientation = TruncateToInt(v);
        if (info.Orientation < 1 || info.Orientation > 8) {
            Fail("Undefined rotation value");
            info.Orientation = 0;
        }
        break;
    case TAG_XRESOLUTION:
        if (!m_bLinkedDirectory)
            info.Xresolution = ToFloat(v);
        break;
    case TAG_YRESOLUTION:
        if (!m_bLinkedDirectory)
            info.Yresolution = ToFloat(v);
        break;
    case TAG_RESOLUTIONUNIT:
        if (!m_bLinkedDirectory)
            info.ResolutionUnit = UnitInInches(TruncateToInt(v), info.ResolutionUnit);
        break;
    case TAG_FOCALPLANEUNITS:
        info.FocalplaneUnits = UnitInInches(TruncateToInt(v), info.FocalplaneUnits);
        break;
    case TAG_FOCALPLANEXRES:
        info.FocalplaneXRes = ToFloat(v);
        break;
    case TAG_FOCALPLANEYRES:
        info.FocalplaneYRes = ToFloat(v);
        break;
    case TAG_USERCOMMENT:
        ProcessUserComment(pValue, nByteCount);
        break;
    case TAG_FNUMBER:
        info.ApertureFNumber = ToFloat(v);
        break;
    case TAG_APERTURE:
    case TAG_MAXAPERTURE:
        // Used only while no f-number is known; TAG_FNUMBER overwrites it in either order. The
        // stored value is logarithmic, f = 2^(v/2), so 4 gives f/4.
        if (info.ApertureFNumber == 0)
            info.ApertureFNumber = ToFloat(std::exp(v * std::log(2.0) * 0.5));
        break;
    case TAG_BRIGHTNESS:
        info.Brightness = ToFloat(v);
        break;
    case TAG_FOCALLENGTH:
        info.FocalLength = ToFloat(v);
        break;
    case TAG_SUBJECT_DISTANCE:
        info.Distance = ToFloat(v);
        break;
    case TAG_EXPOSURETIME:
        info.ExposureTime = ToFloat(v);
        break;
    case TAG_SHUTTERSPEED:
        // Also logarithmic, time = 1 / 2^v: a value of 6 gives 1/64 s. A directly stored exposure
        // time takes precedence.
        if (info.ExposureTime == 0)
            info.ExposureTime = ToFloat(1.0 / std::exp(v * std::log(2.0)));
        break;
    case TAG_FLASH:
        info.FlashUsed = (TruncateToInt(v) & 7) ? 1 : 0;
        break;
    case TAG_METERING_MODE:
        info.MeteringMode = TruncateToInt(v);
        break;
    case TAG_EXPOSURE_BIAS:
        info.ExposureBias = ToFloat(v);
        break;
    case TAG_LIGHT_SOURCE:
        info.Whitebalance = TruncateToInt(v);
        break;
    case TAG_EXPOSURE_PROGRAM:
        info.ExposureProgram = TruncateToInt(v);
        break;
    case TAG_ISO_EQUIVALENT:
        info.ISOequivalent = TruncateToInt(v);
        // Small numbers are taken as a factor of 200 rather than a speed: 2 becomes 400, while 100
        // stays 100.
        if (info.ISOequivalent < 50)
            info.ISOequivalent *= 200;
        break;
    case TAG_COMPRESSION_LEVEL:
        info.CompressionLevel = TruncateToInt(v);
        break;
    case TAG_EXIF_IMAGEWIDTH:
    case TAG_EXIF_IMAGELENGTH: {
        const int w = TruncateToInt(v);
        // Both dimensions pass through here and the larger wins, so a 3000 by 4000 picture gives
        // 4000 whichever tag comes first.
        if (m_nExifImageWidth < w)
            m_nExifImageWidth = w;
        break;
    }
    case TAG_EXIF_OFFSET:
    case TAG_INTEROP_OFFSET: {
        if (nByteCount < 4)
            break;
        const unsigned nSub = Get32u(pValue);
        // The first eight bytes are the header, and the directory at offset 8 is already walked by
        // ParseExifBlock.
        if (nSub <= 8)
            break;
        // The sub-directory needs room for its own entry count.
        if (uint64_t(nSub) + 2 > nLength) {
            bOk = Fail("Illegal subdirectory link");
            break;
        }
        ParseExifDirectory(pBase, nLength, nSub, nNesting + 1);
        break;
    }
    default:
        break;
    }
}

void PxImageJPG::PxExifInfo::ProcessUserComment(BYTE* pValue, uint64_t nByteCount)
{
    if (nByteCount == 0)
        return;
    // Trailing spaces are zeroed in the section's own buffer, so a later EncodeExif writes the
    // trimmed bytes.
    for (uint64_t a = nByteCount; a-- > 0;) {
        if (pValue[a] != ' ')
            break;
        pValue[a] = 0;
    }
    uint64_t nStart = 0;
    if (nByteCount >= 5 && memcmp(pValue, "ASCII", 5) == 0) {
        nStart = nByteCount;
        // The character code is padded to eight bytes, so the text is sought from byte 5 to 9: in
        // "ASCII", three zeros, "Hi" it starts at 8. If all of these are blank, Comments is left
        // as it was.
        for (uint64_t a = 5; a < 10 && a < nByteCount; a++) {
            if (pValue[a] != 0 && pValue[a] != ' ') {
                nStart = a;
                break;
            }
        }
        if (nStart == nByteCount)
            return;
    }
    CopyText(m_pInfo->Comments, 200, pValue + nStart, nByteCount - nStart);
}

PxImageJPG::PxExifInfo::Section* PxImageJPG::PxExifInfo::FindSectionByType(int nType)
{
    // Leaves out the last entry, which after a full read is the image data and not a marker
    // section.
    for (int a = 0; a < m_nSectionsRead - 1; a++) {
        if (m_Sections[a].Type == nType)
            return &m_Sections[a];
    }
    return nullptr;
}

// Keeps the first EXIF section and the first comment, in that order whatever their order in the
// file. SOS and the image data are freed as well, so EncodeExif refuses to run afterwards.
void PxImageJPG::PxExifInfo::DiscardNonExifSections()
{
    Section kept[2] = {};
    int nKept = 0;
    bool bApp1 = false, bComment = false;
    for (int pass = 0; pass < 2; pass++) {
        const int nWanted = pass == 0 ? M_EXIF : M_COM;
        bool& bFound = pass == 0 ? bApp1 : bComment;
        for (int a = 0; a < m_nSectionsRead && !bFound; a++) {
            if (m_Sections[a].Type == nWanted) {
                kept[nKept++] = m_Sections[a];
                // Clearing the slot hands the buffer over to kept; otherwise FreeSections below
                // would free it.
                m_Sections[a] = Section{};
                bFound = true;
            }
        }
    }
    FreeSections();
    for (int a = 0; a < nKept; a++)
        m_Sections[a] = kept[a];
    m_nSectionsRead = nKept;
}

bool PxImageJPG::PxExifInfo::EncodeExif(PxFile* hFile)
{
    if (!hFile)
        return Fail("null file handler");
    // SOS is found only when another entry follows it, so this shows that the image data was read
    // with EXIF_KEEP_IMAGE. It also guarantees that m_Sections[0] exists.
    if (!FindSectionByType(M_SOS))
        return Fail("Can't write exif : didn't read all");

    bool bOk = hFile->PutC(0xFF) && hFile->PutC(0xD8);
    // DecodeExif drops JFIF sections, so a standard header is put in unless the file begins with
    // EXIF.
    if (m_Sections[0].Type != M_EXIF && m_Sections[0].Type != M_JFIF)
        bOk = bOk && hFile->Write(JfifHeader, sizeof JfifHeader, 1) == 1;
    for (int a = 0; bOk && a < m_nSectionsRead - 1; a++) {
        const Section& s = m_Sections[a];
        bOk = hFile->PutC(0xFF) && hFile->PutC(BYTE(s.Type)) && hFile->Write(s.Data, 1, s.Size) == s.Size;
    }
    // The image data goes out without marker or length, directly after the SOS header written by
    // the loop.
    const Section& last = m_Sections[m_nSectionsRead - 1];
    bOk = bOk && hFile->Write(last.Data, 1, last.Size) == last.Size;
    return bOk ? true : Fail("Write error");
}

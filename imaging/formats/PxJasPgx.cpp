// PGX reading and writing for PxImageJAS: one grey component of up to 32 bits.
#include "PxByteSource.h"
#include "PxJasImage.h"

#include <cctype>

namespace {

// Reads a PGX stream into one component, and writes the first component of a picture as 8-bit PGX.
// Reading goes character by character through the text header, checks depth, sizes and the space
// left in the file, then builds each sample from 1, 2 or 4 bytes in the order the header names.
// Samples keep their depth and sign rather than being scaled to 8 bits.
constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kCannotWrite[] = "error: cannot encode image";

int SkipBlanks(PxByteSource& in)
{
    int c = in.Get();
    while (c == ' ' || c == '\t')
        c = in.Get();
    return c;
}

// ReadDecimal leaves in c the character that ended the number. It must be a blank or a line end,
// and it is consumed, so after the height the next byte is the first sample.
bool ReadNumber(PxByteSource& in, int first, uint32_t& value)
{
    int c = first;
    return ReadDecimal(in, c, value) && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

} // namespace

// "PG ML|LM [+|-] depth width height" and one line end, then the samples.
std::string PxJasReadPgx(PxFile* file, PxJasImage& image, bool headerOnly)
{
    const long start = file->Tell();
    const long size = file->Size();
    PxByteSource in(file);
    if (in.Get() != 'P' || in.Get() != 'G')
        return kCannotLoad;
    int c = SkipBlanks(in);
    const int e2 = in.Get();
    bool bigEndian;
    if (c == 'M' && e2 == 'L')
        bigEndian = true;
    else if (c == 'L' && e2 == 'M')
        bigEndian = false;
    else
        return kCannotLoad;
    c = SkipBlanks(in);
    bool isSigned = false;
    if (c == '+' || c == '-') {
        isSigned = c == '-';
        c = SkipBlanks(in);
    }
    uint32_t depth = 0, width = 0, height = 0;
    if (!ReadNumber(in, c, depth) || !ReadNumber(in, SkipBlanks(in), width) || !ReadNumber(in, SkipBlanks(in), height))
        return kCannotLoad;
    if (depth < 1 || depth > 32 || width == 0 || height == 0 || uint64_t(width) * height > kPxJasMaxSamples)
        return kCannotLoad;
    PxJasComponent comp;
    comp.width = width;
    comp.height = height;
    comp.precision = int(depth);
    comp.isSigned = isSigned;
    image.colour = PxJasColour::Grey;
    if (headerOnly) {
        image.comps.push_back(comp);
        return {};
    }
    const int bytes = depth <= 8 ? 1 : (depth <= 16 ? 2 : 4);
    const uint64_t samples = uint64_t(width) * height;
    if (size >= 0 && samples * bytes > uint64_t(size - start))
        return kCannotLoad;
    comp.data.resize(size_t(samples));
    for (size_t i = 0; i < comp.data.size(); ++i) {
        BYTE b[4];
        if (in.Read(b, size_t(bytes)) != size_t(bytes))
            return kCannotLoad;
        // Bytes 0x01 0x02 give 258 in ML order and 513 in LM order.
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v = bigEndian ? (v << 8) | b[k] : v | (uint32_t(b[k]) << (8 * k));
        // A signed 12-bit 0xFFE has bit 11 set and becomes 0xFFFFFFFE, which is -2. Depth 32 is
        // left out because it needs no extension and a shift by 32 is undefined.
        if (isSigned && depth < 32 && (v & (1u << (depth - 1))))
            v |= ~((1u << depth) - 1);   // sign extension
        comp.data[i] = int32_t(v);
    }
    // Appended, so image.comps must be empty on entry for this to be component 0.
    image.comps.push_back(std::move(comp));
    return {};
}

// The header is fixed at unsigned 8 bits, so samples must lie in 0..255 to survive the cast.
std::string PxJasWritePgx(PxFile* file, const PxJasImage& image)
{
    const PxJasComponent& c = image.comps[0];
    const std::string head = "PG ML + 8 " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
    if (file->Write(head.data(), 1, head.size()) != head.size())
        return kCannotWrite;
    std::vector<BYTE> row(c.width);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x)
            row[x] = BYTE(c.data[size_t(y) * c.width + x]);
        if (file->Write(row.data(), 1, row.size()) != row.size())
            return kCannotWrite;
    }
    return {};
}

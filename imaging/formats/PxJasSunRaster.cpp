// Sun raster reading and writing for PxImageJAS: 1, 8, 24 and 32 bits, colour maps, and the
// run-length kind.
#include "PxByteSource.h"
#include "PxJasImage.h"

namespace {

// Turns Sun raster pictures into components and back. PxJasReadRas takes the 32-byte header, then
// the colour map, then the rows, which it pulls byte by byte through RasBytes so that run-length
// and plain data share one loop. Mapped pixels are looked up at once and come out as RGB; unmapped
// ones of 1 or 8 bits give one grey component. PxJasWriteRas puts out uncompressed rows of 24 or 8
// bits without a map.
constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kCannotWrite[] = "error: cannot encode image";
constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kTypeRle = 2;
constexpr uint32_t kTypeRgb = 3;
constexpr uint32_t kMapEqualRgb = 1;

// The casts come before the shifts, since a byte of 0x80 or more shifted by 24 would overflow int.
uint32_t Be32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(std::vector<BYTE>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(BYTE(v >> s));
}

// Reads the picture bytes, expanding runs (0x80 n v: n + 1 copies of v; 0x80 0: one 0x80).
class RasBytes {
public:
    RasBytes(PxByteSource& in, bool rle) : m_in(in), m_rle(rle) {}
    int Get()
    {
        if (!m_rle)
            return m_in.Get();
        // A run outlasts a single call and may go on into the next row, so one RasBytes must serve
        // the whole picture.
        if (m_repeat > 0) {
            --m_repeat;
            return m_value;
        }
        const int c = m_in.Get();
        if (c != 0x80)
            return c;
        const int n = m_in.Get();
        if (n <= 0)
            return n < 0 ? -1 : 0x80;
        m_value = m_in.Get();
        if (m_value < 0)
            return -1;
        // One copy is returned now and n are left: 0x80 3 5 gives four fives.
        m_repeat = n;
        return m_value;
    }

private:
    PxByteSource& m_in;
    bool m_rle;
    int m_repeat = 0;
    int m_value = 0;
};

} // namespace

std::string PxJasReadRas(PxFile* file, PxJasImage& image, bool headerOnly)
{
    const long start = file->Tell();
    const long size = file->Size();
    BYTE h[32];
    if (file->Read(h, 1, sizeof(h)) != sizeof(h) || Be32(h) != kMagic)
        return kCannotLoad;
    const uint32_t width = Be32(h + 4), height = Be32(h + 8), depth = Be32(h + 12);
    const uint32_t type = Be32(h + 20), mapType = Be32(h + 24), mapLength = Be32(h + 28);
    if (width == 0 || height == 0 || uint64_t(width) * height > kPxJasMaxSamples || type > kTypeRgb)
        return kCannotLoad;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return kCannotLoad;
    if (mapType > 2 || mapLength > 768 || (mapType == kMapEqualRgb && mapLength % 3 != 0))
        return kCannotLoad;
    // A map is applied only to 1-bit and 8-bit pixels; with deeper ones it is read past and
    // ignored.
    const bool mapped = mapType == kMapEqualRgb && mapLength > 0 && depth <= 8;
    const size_t channels = (depth >= 24 || mapped) ? 3 : 1;
    image.colour = channels == 3 ? PxJasColour::Rgb : PxJasColour::Grey;
    image.comps.assign(channels, PxJasComponent{});
    for (PxJasComponent& c : image.comps) {
        c.width = width;
        c.height = height;
        c.precision = (depth == 1 && !mapped) ? 1 : 8;
    }
    if (headerOnly)
        return {};

    PxByteSource in(file);
    std::vector<BYTE> map(mapLength);
    if (in.Read(map.data(), mapLength) != mapLength)
        return kCannotLoad;
    // Rows are padded to 16 bits: 5 pixels of 24 bits are 120 bits, and (120 + 15) / 16 * 2 = 16
    // bytes.
    const uint64_t rowBytes = (uint64_t(width) * depth + 15) / 16 * 2;
    // Run-length data may be shorter than its rows, so it is not measured up front; a lack of
    // bytes shows when Get answers -1.
    if (type != kTypeRle && size >= 0 && 32 + mapLength + rowBytes * height > uint64_t(size - start))
        return kCannotLoad;
    for (PxJasComponent& c : image.comps)
        c.data.resize(size_t(width) * height);

    // The map holds all reds, then all greens, then all blues: with 256 entries the green of pixel
    // value 2 is map[258]. A value beyond the map takes entry 0.
    const size_t entries = mapLength / 3;
    RasBytes bytes(in, type == kTypeRle);
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    for (uint32_t y = 0; y < height; ++y) {
        for (BYTE& b : row) {
            const int c = bytes.Get();
            if (c < 0)
                return kCannotLoad;
            b = BYTE(c);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (depth >= 24) {
                // A 32-bit pixel begins with an unused byte, so its colours start at offset 1.
                const BYTE* p = &row[size_t(x) * (depth / 8) + (depth == 32 ? 1 : 0)];
                const bool rgbOrder = type == kTypeRgb;
                image.comps[0].data[i] = rgbOrder ? p[0] : p[2];
                image.comps[1].data[i] = p[1];
                image.comps[2].data[i] = rgbOrder ? p[2] : p[0];
                continue;
            }
            // Bits run from the top one down: pixel 9 is bit 6 of byte 1.
            const uint32_t v = depth == 8 ? row[x] : uint32_t((row[x / 8] >> (7 - x % 8)) & 1);
            if (mapped) {
                const size_t k = v < entries ? v : 0;
                for (size_t ch = 0; ch < 3; ++ch)
                    image.comps[ch].data[i] = entries ? map[ch * entries + k] : 0;
            } else {
                image.comps[0].data[i] = depth == 1 ? int32_t(1 - v) : int32_t(v);   // 1 is black
            }
        }
    }
    return {};
}

// Expects one or three components of equal size with samples from 0 to 255, since the casts below
// keep only the low eight bits.
std::string PxJasWriteRas(PxFile* file, const PxJasImage& image)
{
    const PxJasComponent& c0 = image.comps[0];
    const bool rgb = image.comps.size() == 3;
    const uint32_t depth = rgb ? 24 : 8;
    const size_t rowBytes = (size_t(c0.width) * depth + 15) / 16 * 2;
    std::vector<BYTE> out;
    PutBe32(out, kMagic);
    PutBe32(out, c0.width);
    PutBe32(out, c0.height);
    PutBe32(out, depth);
    PutBe32(out, uint32_t(rowBytes * c0.height));
    PutBe32(out, 1);   // standard: blue, green, red
    PutBe32(out, 0);
    PutBe32(out, 0);
    if (file->Write(out.data(), 1, out.size()) != out.size())
        return kCannotWrite;
    // Starts zeroed and is reused for each row; pixels are not written to the padding, so it stays
    // 0.
    std::vector<BYTE> row(rowBytes, 0);
    for (uint32_t y = 0; y < c0.height; ++y) {
        for (uint32_t x = 0; x < c0.width; ++x) {
            const size_t i = size_t(y) * c0.width + x;
            if (rgb) {
                row[x * 3] = BYTE(image.comps[2].data[i]);
                row[x * 3 + 1] = BYTE(image.comps[1].data[i]);
                row[x * 3 + 2] = BYTE(image.comps[0].data[i]);
            } else {
                row[x] = BYTE(c0.data[i]);
            }
        }
        if (file->Write(row.data(), 1, row.size()) != row.size())
            return kCannotWrite;
    }
    return {};
}

// PNM reading and writing for PxImageJAS: P1 to P6, ASCII and binary, maxval up to 65535.
#include "PxByteSource.h"
#include "PxJasImage.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kCannotWrite[] = "error: cannot encode image";

// Skips blanks and comments, then reads a decimal number; false when there is none.
bool ReadNumber(PxByteSource& in, uint32_t& value)
{
    int c = in.Get();
    for (;;) {
        if (c == '#') {
            while (c >= 0 && c != '\n' && c != '\r')
                c = in.Get();
        } else if (c >= 0 && isspace(c)) {
            c = in.Get();
        } else {
            break;
        }
    }
    // The one character after the number is consumed, as the format wants.
    return ReadDecimal(in, c, value);
}

// A plain-PBM pixel is one digit, separated or not.
bool ReadBit(PxByteSource& in, uint32_t& value)
{
    for (;;) {
        const int c = in.Get();
        if (c < 0)
            return false;
        if (c == '0' || c == '1') {
            value = uint32_t(c - '0');
            return true;
        }
        if (c == '#') {
            int d;
            while ((d = in.Get()) >= 0 && d != '\n' && d != '\r') {
            }
        } else if (!isspace(c)) {
            return false;
        }
    }
}

} // namespace

std::string PxJasReadPnm(PxFile* file, PxJasImage& image, bool headerOnly)
{
    const long start = file->Tell();
    const long size = file->Size();
    PxByteSource in(file);
    if (in.Get() != 'P')
        return kCannotLoad;
    const int kind = in.Get() - '0';
    uint32_t width = 0, height = 0, maxval = 1;
    if (kind < 1 || kind > 6 || !ReadNumber(in, width) || !ReadNumber(in, height))
        return kCannotLoad;
    const bool bitmap = kind == 1 || kind == 4;
    if (!bitmap && (!ReadNumber(in, maxval) || maxval == 0 || maxval > 65535))
        return kCannotLoad;
    if (width == 0 || height == 0 || uint64_t(width) * height > kPxJasMaxSamples)
        return kCannotLoad;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    image.colour = channels == 3 ? PxJasColour::Rgb : PxJasColour::Grey;
    image.comps.assign(size_t(channels), PxJasComponent{});
    for (PxJasComponent& c : image.comps) {
        c.width = width;
        c.height = height;
        c.precision = bitmap ? 1 : 8;
    }
    if (headerOnly)
        return {};

    // Binary samples must all be in the file; plain ones take at least one byte each.
    const uint64_t samples = uint64_t(width) * height * channels;
    const uint64_t bytesPerSample = maxval > 255 ? 2 : 1;
    const uint64_t needed = kind == 4 ? (uint64_t(width) + 7) / 8 * height
                                      : (kind >= 5 ? samples * bytesPerSample : samples);
    if (size >= 0 && needed > uint64_t(size - start))
        return kCannotLoad;
    for (PxJasComponent& c : image.comps)
        c.data.resize(size_t(width) * height);

    // Samples are scaled to 8 bits; PBM's 1 is black, ours is white.
    auto put = [&](size_t i, int ch, uint32_t v) {
        if (bitmap)
            image.comps[size_t(ch)].data[i] = v ? 0 : 1;
        else
            image.comps[size_t(ch)].data[i] = int32_t((uint64_t(std::min(v, maxval)) * 255 + maxval / 2) / maxval);
    };
    for (uint32_t y = 0; y < height; ++y) {
        int bits = 0, byte = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            for (int ch = 0; ch < channels; ++ch) {
                uint32_t v = 0;
                bool ok = true;
                if (kind == 1) {
                    ok = ReadBit(in, v);
                } else if (kind <= 3) {
                    ok = ReadNumber(in, v);
                } else if (kind == 4) {
                    if (bits == 0) {
                        byte = in.Get();
                        bits = 8;
                        ok = byte >= 0;
                    }
                    v = uint32_t((byte >> --bits) & 1);
                } else {
                    const int hi = in.Get();
                    const int lo = bytesPerSample == 2 ? in.Get() : 0;
                    ok = hi >= 0 && lo >= 0;
                    v = bytesPerSample == 2 ? uint32_t(hi << 8 | lo) : uint32_t(hi);
                }
                if (!ok)
                    return kCannotLoad;
                put(i, ch, v);
            }
        }
    }
    return {};
}

std::string PxJasWritePnm(PxFile* file, const PxJasImage& image)
{
    const PxJasComponent& c0 = image.comps[0];
    const bool rgb = image.comps.size() == 3;
    const std::string head = std::string(rgb ? "P6" : "P5") + "\n" + std::to_string(c0.width) + " " +
                             std::to_string(c0.height) + "\n255\n";
    if (file->Write(head.data(), 1, head.size()) != head.size())
        return kCannotWrite;
    std::vector<BYTE> row(size_t(c0.width) * image.comps.size());
    for (uint32_t y = 0; y < c0.height; ++y) {
        for (uint32_t x = 0; x < c0.width; ++x)
            for (size_t ch = 0; ch < image.comps.size(); ++ch)
                row[x * image.comps.size() + ch] = BYTE(image.comps[ch].data[size_t(y) * c0.width + x]);
        if (file->Write(row.data(), 1, row.size()) != row.size())
            return kCannotWrite;
    }
    return {};
}

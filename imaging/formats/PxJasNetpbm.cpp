// PNM reading and writing for PxImageJAS: P1 to P6, ASCII and binary, maxval up to 65535.
#include "PxByteSource.h"
#include "PxImageJAS.h"
#include "PxJasImage.h"

#include <algorithm>
#include <cctype>

namespace {

// Converts between PNM streams and two picture forms: the PxImageJAS pixel block, filled and
// written directly by DecodePnm and EncodePnm, and the component lists of PxJasImage, used by
// PxJasReadPnm and PxJasWritePnm. Both readers start with ReadHeader, compare PnmHeader::Needed
// with the bytes in the file, and only then make room for samples. Samples come out scaled to
// 0..255 whatever the maxval, except bitmaps, which give 0 or 1 and are read only by PxJasReadPnm.
// Both writers put out binary P5 or P6 with maxval 255.
constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kCannotWrite[] = "error: cannot encode image";

// Skips blanks and comments, then reads a decimal number; false when there is none.
bool ReadNumber(PxByteSource& in, uint32_t& value)
{
    // Blanks and comments may be mixed before a number. The first character that is neither is
    // handed to ReadDecimal as the start of the number; at the end of the stream it is negative
    // and leaves the loop too.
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
        // Returning after a single digit is what lets 1011 give four pixels; ReadNumber would take
        // it as one number.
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

struct PnmHeader {
    int kind = 0;
    uint32_t width = 0, height = 0, maxval = 1;
    int Channels() const { return (kind == 3 || kind == 6) ? 3 : 1; }
    bool Bitmap() const { return kind == 1 || kind == 4; }
    // Bytes the samples take at least: binary ones all of theirs, plain ones one each.
    uint64_t Needed() const
    {
        // The width is widened first, so the product is formed in 64 bits. P4 packs eight pixels
        // to a byte and pads each row: a width of 10 takes (10 + 7) / 8 = 2 bytes a row. P6 at 100
        // by 50 with maxval 65535 needs 100 * 50 * 3 * 2 = 30000 bytes.
        const uint64_t samples = uint64_t(width) * height * Channels();
        return kind == 4 ? (uint64_t(width) + 7) / 8 * height : kind >= 5 ? samples * (maxval > 255 ? 2 : 1) : samples;
    }
};

bool ReadHeader(PxByteSource& in, PnmHeader& h)
{
    if (in.Get() != 'P')
        return false;
    h.kind = in.Get() - '0';
    if (h.kind < 1 || h.kind > 6 || !ReadNumber(in, h.width) || !ReadNumber(in, h.height))
        return false;
    if (!h.Bitmap() && (!ReadNumber(in, h.maxval) || h.maxval == 0 || h.maxval > 65535))
        return false;
    // Zero sizes are refused here, and the bound on width times height limits what the callers
    // allocate afterwards.
    return h.width != 0 && h.height != 0 && uint64_t(h.width) * h.height <= kPxJasMaxSamples;
}

} // namespace

// Samples scaled to 8 bits through a table of every value up to maxval (larger ones are
// maxval's); binary rows are read whole, plain numbers digit by digit from the read-ahead.
bool PxImageJAS::DecodePnm(PxFile* file, bool& declined)
{
    const long start = file->Tell();
    const long size = file->Size();
    PxByteSource in(file);
    PnmHeader h;
    if (!ReadHeader(in, h))
        return Fail(kCannotLoad);
    const bool colour = h.Channels() == 3;
    // Grey pictures for a frame other than 0, and all bitmaps, are turned down by setting declined
    // without calling Fail, so the caller can tell this from a broken file. No picture has been
    // created yet, but the header has been read from the file.
    if ((!colour && GetFrame() != 0) || h.Bitmap()) {
        declined = true;
        return false;
    }
    // This is a lower bound only, as start lies before the header; rows that prove short are
    // caught as they are read. With a negative size the check is skipped.
    if (size >= 0 && h.Needed() > uint64_t(size - start))
        return Fail(kCannotLoad);
    if (!Create(h.width, h.height, colour ? 24 : 8, PXIMAGE_FORMAT_PNM))
        return Fail("");
    if (!colour) {
        SetGrayRamp();
        m_nNumFrames = 1;
    }
    // Adding maxval / 2 rounds to the nearest value: with maxval 15, a sample of 7 gives (7 * 255
    // + 7) / 15 = 119, and 15 gives 255.
    std::vector<BYTE> scale(size_t(h.maxval) + 1);
    for (uint32_t v = 0; v <= h.maxval; ++v)
        scale[v] = BYTE((uint64_t(v) * 255 + h.maxval / 2) / h.maxval);
    const size_t channels = size_t(h.Channels()), samples = size_t(h.width) * channels;
    const size_t sampleBytes = h.kind >= 5 ? (h.maxval > 255 ? 2 : 1) : 0;
    std::vector<BYTE> raw(samples * std::max<size_t>(sampleBytes, 1));
    std::vector<uint32_t> values(samples);
    for (uint32_t y = 0; y < h.height; ++y) {
        if (sampleBytes) {
            if (in.Read(raw.data(), raw.size()) != raw.size())
                return Fail(kCannotLoad);
            // Clamping to maxval also keeps the index inside scale, which has maxval + 1 entries.
            // Two-byte samples come high byte first: 0x01 0x02 is 258.
            if (sampleBytes == 1)
                for (size_t i = 0; i < samples; ++i)
                    values[i] = std::min<uint32_t>(raw[i], h.maxval);
            else
                for (size_t i = 0; i < samples; ++i)
                    values[i] = std::min<uint32_t>(uint32_t(raw[2 * i]) << 8 | raw[2 * i + 1], h.maxval);
        } else {
            for (size_t i = 0; i < samples; ++i) {
                if (!ReadNumber(in, values[i]))
                    return Fail(kCannotLoad);
                values[i] = std::min(values[i], h.maxval);
            }
        }
        // The file's rows run top-down and the pixel block's bottom-up, so file row 0 goes to row
        // height - 1.
        BYTE* dst = GetBits(h.height - 1 - y);
        if (colour) {
            // The pixel block holds blue first and PNM red first, so bytes 0 and 2 change places.
            for (size_t x = 0; x < h.width; ++x) {
                dst[3 * x] = scale[values[3 * x + 2]];
                dst[3 * x + 1] = scale[values[3 * x + 1]];
                dst[3 * x + 2] = scale[values[3 * x]];
            }
        } else {
            for (size_t x = 0; x < h.width; ++x)
                dst[x] = scale[values[x]];
        }
    }
    return true;
}

// 24-bit pictures as P6 and 8-bit grey ones as P5, row by row from the pixel block.
bool PxImageJAS::EncodePnm(PxFile* file, bool& declined)
{
    const bool colour = GetBpp() == 24;
    if (!colour && GetBpp() != 8) {
        declined = true;
        return false;
    }
    const uint32_t w = GetWidth(), hgt = GetHeight();
    const std::string head = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(w) + " " +
                             std::to_string(hgt) + "\n255\n";
    if (file->Write(head.data(), 1, head.size()) != head.size())
        return Fail(kCannotWrite);
    // PNM rows have no padding, so a row is exactly w or 3 * w bytes.
    std::vector<BYTE> row(size_t(w) * (colour ? 3 : 1));
    for (uint32_t y = 0; y < hgt; ++y) {
        const BYTE* src = GetBits(hgt - 1 - y);
        if (colour) {
            for (size_t x = 0; x < w; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::copy(src, src + w, row.begin());
        }
        if (file->Write(row.data(), 1, row.size()) != row.size())
            return Fail(kCannotWrite);
    }
    return true;
}

// Puts every kind, bitmaps included, into one component for grey or three for colour. On failure
// image may already hold sizes or part of the samples, so the caller must go by the returned text.
std::string PxJasReadPnm(PxFile* file, PxJasImage& image, bool headerOnly)
{
    const long start = file->Tell();
    const long size = file->Size();
    PxByteSource in(file);
    PnmHeader h;
    if (!ReadHeader(in, h))
        return kCannotLoad;
    const int kind = h.kind;
    const uint32_t width = h.width, height = h.height, maxval = h.maxval;
    const bool bitmap = h.Bitmap();
    const int channels = h.Channels();
    image.colour = channels == 3 ? PxJasColour::Rgb : PxJasColour::Grey;
    image.comps.assign(size_t(channels), PxJasComponent{});
    // The precision is 8 even for a maxval of 65535, because put scales each sample before storing
    // it.
    for (PxJasComponent& c : image.comps) {
        c.width = width;
        c.height = height;
        c.precision = bitmap ? 1 : 8;
    }
    if (headerOnly)
        return {};

    // Binary samples must all be in the file; plain ones take at least one byte each.
    const uint64_t bytesPerSample = maxval > 255 ? 2 : 1;
    if (size >= 0 && h.Needed() > uint64_t(size - start))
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
        // Resetting bits at each row drops P4's padding: with a width of 10 the second byte gives
        // its top two bits, and the next row starts on a fresh byte.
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

// Expects one or three components, each of the first one's size with samples from 0 to 255: the
// header promises maxval 255, and the cast to BYTE keeps only the low eight bits.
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

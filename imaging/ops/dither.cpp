// PxImage bit-depth changes: grey scale, reduction onto a palette with optional error
// diffusion, widening of indexed images, and dithering to black and white.
#include "PxImage.h"
#include "PackedIndex.h"
#include "RowSplit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using packedindex::ReadIndex;
using packedindex::WriteIndex;

constexpr const char kErrTargetBpp[] = "DecreaseBpp: target BPP greater than source BPP";

// Takes the channels in buffer order. The weights add up to 1024, so the shift keeps the result
// within a byte: white gives 255, and pure green 255 * 601 >> 10 = 149.
inline BYTE Grey(BYTE b, BYTE g, BYTE r)
{
    return BYTE((b * 117 + g * 601 + r * 306) >> 10);
}

inline BYTE ClampByte(int v)
{
    return BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The palette entries that can be nearest to some colour of each 16 x 16 x 16 cell of colour
// space: every entry whose distance to the cell is at most the smallest worst-case distance of
// any entry, since the nearest entry of any colour in the cell, and every entry tied with it,
// lies that close. They are kept in order of their distance to the cell, so a search stops at
// the first one that cannot come as near as the best found. Read-only once built.
class PaletteGrid {
public:
    // Entry numbers are kept in a byte, so n may be at most 256.
    PaletteGrid(const RGBQUAD* pal, int n) : m_pal(pal, pal + n)
    {
        std::vector<Candidate> near(static_cast<size_t>(n));
        for (int cell = 0; cell < kCells; ++cell) {
            // The cell number holds blue in its low four bits, then green, then red. Cell 0x321
            // starts at blue 16, green 32, red 48.
            const int lo[3] = {(cell & 15) * 16, ((cell >> 4) & 15) * 16, (cell >> 8) * 16};
            int bound = INT32_MAX;
            for (int i = 0; i < n; ++i) {
                const int v[3] = {pal[i].rgbBlue, pal[i].rgbGreen, pal[i].rgbRed};
                int dn2 = 0, df2 = 0;
                for (int c = 0; c < 3; ++c) {
                    const int hi = lo[c] + 15;
                    // Per channel, dn is the gap to the nearest value in the cell, 0 when inside,
                    // and df the gap to the farthest. For the range 16 to 31 an entry at 40 has dn
                    // = 9 and df = 24.
                    const int dn = v[c] < lo[c] ? lo[c] - v[c] : v[c] > hi ? v[c] - hi : 0;
                    const int df = std::max(std::abs(v[c] - lo[c]), std::abs(v[c] - hi));
                    dn2 += dn * dn;
                    df2 += df * df;
                }
                near[size_t(i)] = Candidate{dn2, BYTE(i)};
                // The entry with the smallest df2 is at most that far from any colour in the cell,
                // so an entry whose nearest point lies farther can never win there.
                bound = std::min(bound, df2);
            }
            // Candidates of all cells share one array; a cell's run ends where the next one
            // starts, and the extra last element closes the final run.
            m_first[cell] = uint32_t(m_entries.size());
            for (const Candidate& c : near)
                if (c.nearDist <= bound)
                    m_entries.push_back(c);
            std::stable_sort(m_entries.begin() + m_first[cell], m_entries.end(),
                             [](const Candidate& a, const Candidate& b) { return a.nearDist < b.nearDist; });
        }
        m_first[kCells] = uint32_t(m_entries.size());
    }

    BYTE Find(BYTE b, BYTE g, BYTE r) const
    {
        // Has to pack the channels as the constructor unpacks them.
        const int cell = (b >> 4) | ((g >> 4) << 4) | ((r >> 4) << 8);
        int best = INT32_MAX;
        BYTE index = 0;
        for (uint32_t k = m_first[cell]; k < m_first[cell + 1]; ++k) {
            const Candidate& c = m_entries[k];
            // Stops only when strictly farther: an entry whose nearest distance equals the best so
            // far can still tie and win with a lower index.
            if (c.nearDist > best)
                break;
            const RGBQUAD& e = m_pal[c.index];
            const int dg = e.rgbGreen - g, db = e.rgbBlue - b, dr = e.rgbRed - r;
            const int d = dg * dg + db * db + dr * dr;
            // The candidates come in order of distance, not of index, so ties need this explicit
            // test to give the same answer as the plain scan in NearestSearch.
            if (d < best || (d == best && c.index < index)) {
                best = d;
                index = c.index;
            }
        }
        return index;
    }

private:
    struct Candidate {
        int nearDist;
        BYTE index;
    };
    static constexpr int kCells = 16 * 16 * 16;
    std::vector<RGBQUAD> m_pal;
    uint32_t m_first[kCells + 1];
    std::vector<Candidate> m_entries;
};

// The nearest-palette search of the image object (lowest index wins ties, green, blue and red
// differences squared), on a copy of the palette so that rows can run on several threads; a
// table remembers the colours already answered.
class NearestSearch {
public:
    // The grid is borrowed and must outlive this object; null means a plain scan of the palette.
    NearestSearch(const PxImage& img, const PaletteGrid* grid) : m_grid(grid)
    {
        const RGBQUAD* pal = img.GetPalette();
        m_n = pal ? int(PaletteCount(img)) : 0;
        m_pal.assign(pal, pal + m_n);
        // Real keys run from 0 to 0xFFFFFF, so -1 marks a slot as empty.
        std::fill(std::begin(m_key), std::end(m_key), -1);
    }

    static DWORD PaletteCount(const PxImage& img)
    {
        // The important-colour count limits the search when it is set and no larger than the
        // palette: 20 of 256 means that only entries 0 to 19 can be chosen.
        DWORD n = img.GetNumColors();
        if (img.GetImportantColors() != 0 && img.GetImportantColors() <= n)
            n = img.GetImportantColors();
        return n;
    }

    // Writes to the table even though it looks like a lookup, so one object must not be used by
    // two threads at once.
    BYTE Find(BYTE b, BYTE g, BYTE r)
    {
        const int32_t key = int32_t(b) | (int32_t(g) << 8) | (int32_t(r) << 16);
        // Multiplicative hashing: the top 14 bits of the product choose one of 16384 slots.
        // Colours that share a slot evict each other, which costs a new search but never gives a
        // wrong answer, since the full key is compared.
        const uint32_t slot = (uint32_t(key) * 2654435761u) >> (32 - kCacheBits);
        if (m_key[slot] == key)
            return m_value[slot];
        BYTE index = 0;
        if (m_grid) {
            index = m_grid->Find(b, g, r);
        } else {
            int best = INT32_MAX;
            for (int i = 0; i < m_n; ++i) {
                const int dg = m_pal[size_t(i)].rgbGreen - g, db = m_pal[size_t(i)].rgbBlue - b,
                          dr = m_pal[size_t(i)].rgbRed - r;
                const int d = dg * dg + db * db + dr * dr;
                // The strict comparison keeps the lowest index among equal distances.
                if (d < best) {
                    best = d;
                    index = BYTE(i);
                }
            }
        }
        m_key[slot] = key;
        m_value[slot] = index;
        return index;
    }

private:
    static constexpr int kCacheBits = 14;
    const PaletteGrid* m_grid;
    int m_n = 0;
    std::vector<RGBQUAD> m_pal;
    int32_t m_key[1 << kCacheBits];
    BYTE m_value[1 << kCacheBits] = {};
};

// The grid pays for itself on large pictures with large palettes.
std::unique_ptr<PaletteGrid> GridFor(const PxImage& out, size_t pixels)
{
    // Uses the same count as NearestSearch, so that grid and scan choose from the same entries.
    // Below 65536 pixels (256 x 256), or with 16 entries or fewer, no grid is built and the plain
    // scan serves.
    const DWORD n = NearestSearch::PaletteCount(out);
    if (pixels < (size_t(1) << 16) || n <= 16 || !out.GetPalette())
        return nullptr;
    return std::make_unique<PaletteGrid>(out.GetPalette(), int(n));
}

// Error-diffusion kernels for black and white: neighbour offsets (x, rows ahead) and weights.
struct Tap {
    int dx, dy, w;
};
// In each kernel below the weights add up to the divisor, so the whole error is handed on, apart
// from integer truncation, clamping and neighbours outside the picture.
struct Diffusion {
    int divisor;
    std::vector<Tap> taps;
};

// Methods without a case of their own get the default kernel. That includes the ordered methods 1
// and 7, which Dither handles without using the taps.
Diffusion DiffusionFor(long method)
{
    switch (method) {
    case 2:   // Burkes
        return {32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}};
    case 3:   // Stucki
        return {42, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
                     {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}};
    case 4:   // Jarvis, Judice and Ninke
        return {48, {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
                     {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}};
    case 5:   // Sierra
        return {32, {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
                     {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}};
    case 6:   // Stevenson and Arce
        return {200, {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, {-2, 2, 12}, {0, 2, 26},
                      {2, 2, 12}, {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}};
    default:   // Floyd and Steinberg
        return {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
    }
}

// Each of the thresholds 0 to 15 occurs once, spread so that neighbouring cells differ strongly.
constexpr BYTE kOrdered1[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// 16 times the two-bit interleave of row and column.
constexpr BYTE Ordered7(int r, int c)
{
    // Four rounds run though row and column have two bits: the last two shift in zeros, which
    // gives the factor 16. Row 3, column 2 yields 2, then 9, then 9 * 16 = 144. Thresholds thus
    // run from 0 to 240.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 2) | (((r ^ c) & 1) << 1) | (c & 1);
        r >>= 1;
        c >>= 1;
    }
    return BYTE(value);
}

} // namespace

// ---- Grey scale ----

bool PxImage::GrayScale()
{
    // Takes one of three ways: true colour is computed into a new 8-bit picture, 8-bit pixels are
    // remapped in place, and narrower indexed ones are widened into a new picture.
    if (!m_pDib)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    // An 8-bit grey picture of this size with this image's settings, masks and frame.
    auto makeGrey = [&](PxImage& grey) {
        grey.CopyInfo(*this);
        if (!grey.Create(DWORD(w), DWORD(h), 8, GetType()))
            return false;
        grey.SetGrayRamp();
        grey.SelectionCopy(*this);
        grey.AlphaCopy(*this);
        grey.CopySubImage(*this);
        return true;
    };

    if (GetBpp() > 8) {
        PxImage grey;
        if (!makeGrey(grey))
            return false;
        rowsplit::ForBlocks(h, size_t(w), rowsplit::Fields{}, [&](long first, long last) {
            for (long y = first; y < last; ++y) {
                const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
                BYTE* d = grey.m_pBits + size_t(y) * grey.m_dwRowSize;
                for (long x = 0; x < w; ++x)
                    d[x] = Grey(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            }
        });
        return Transfer(grey);
    }

    // Indexed: every entry's blue byte becomes its grey level first.
    RGBQUAD* pal = GetPalette();
    const DWORD n = GetNumColors();
    // The palette doubles as a lookup table from old index to grey level until the pixels have
    // been rewritten.
    for (DWORD i = 0; i < n; ++i)
        pal[i].rgbBlue = Grey(pal[i].rgbBlue, pal[i].rgbGreen, pal[i].rgbRed);
    // The entries have just changed, so a remembered nearest-colour answer no longer holds.
    m_info.bLastColorValid = false;
    // Pixels become their grey level, so the background index has to follow: if entry 5 turned
    // into grey 130, the index becomes 130.
    if (m_info.nBkgndIndex >= 0 && DWORD(m_info.nBkgndIndex) < n)
        m_info.nBkgndIndex = pal[m_info.nBkgndIndex].rgbBlue;

    if (GetBpp() == 8) {
        // Fill bytes at the row ends are mapped too: they are plain bytes of the buffer.
        for (DWORD i = 0; i < m_head.biSizeImage; ++i)
            m_pBits[i] = pal[m_pBits[i]].rgbBlue;
        // Must come after the remapping, which still reads the grey levels from the old entries.
        SetGrayRamp();
        return true;
    }

    PxImage grey;
    if (!makeGrey(grey))
        return false;
    const int bpp = GetBpp();
    for (long y = 0; y < h; ++y) {
        const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
        BYTE* d = grey.m_pBits + size_t(y) * grey.m_dwRowSize;
        for (long x = 0; x < w; ++x)
            d[x] = pal[ReadIndex(s, x, bpp)].rgbBlue;
    }
    return Transfer(grey);
}

// ---- Fewer bits ----

bool PxImage::DecreaseBpp(DWORD nbit, bool errordiffusion, const RGBQUAD* ppal, DWORD clrimportant)
{
    if (!m_pDib)
        return false;
    if (nbit > GetBpp())
        return Fail(kErrTargetBpp);
    // At equal depth there is nothing to do unless a colour limit is asked for and the picture
    // does not already have a smaller one.
    if (nbit == GetBpp()) {
        if (clrimportant == 0)
            return true;
        if (m_head.biClrImportant != 0 && m_head.biClrImportant < clrimportant)
            return true;
    }

    const long w = long(GetWidth()), h = long(GetHeight());
    PxImage out;
    out.CopyInfo(*this);
    if (!out.Create(DWORD(w), DWORD(h), nbit, GetType()))
        return Fail(out.GetLastError());
    if (clrimportant)
        out.SetImportantColors(clrimportant);
    out.SelectionCopy(*this);
    out.AlphaCopy(*this);
    out.CopySubImage(*this);
    // A given palette must hold clrimportant entries or, when that is 0, one for each index of the
    // new depth, such as 16 at 4 bits.
    if (!ppal)
        out.SetStandardPalette();
    else if (clrimportant > 0)
        out.SetPalette(ppal, clrimportant);
    else
        out.SetPalette(ppal, DWORD(1) << out.GetBpp());

    const int obpp = out.GetBpp();
    if (!out.IsIndexed()) {
        // Same depth of a true-colour image: nothing to map onto.
        for (long y = 0; y < h; ++y)
            memcpy(out.m_pBits + size_t(y) * out.m_dwRowSize, m_pBits + size_t(y) * m_dwRowSize, m_dwRowSize);
        return Transfer(out);
    }
    const RGBQUAD* opal = out.GetPalette();
    rowsplit::Fields report{&m_info.nProgress, &m_info.nEscape};

    // Without diffusion no pixel depends on another, so true-colour rows can be worked on in
    // parallel.
    if (!errordiffusion) {
        if (IsIndexed()) {
            for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
                m_info.nProgress = y * 100 / h;
                for (long x = 0; x < w; ++x)
                    out.SetPixelColorUnchecked(x, y, GetPixelColorUnchecked(x, y, false), false);
            }
            // After an escape the partly filled picture still takes the place of the old one; the
            // other paths below do the same.
            return Transfer(out);
        }
        const std::unique_ptr<PaletteGrid> grid = GridFor(out, size_t(w) * size_t(h));
        rowsplit::ForBlocks(h, size_t(w), report, [&](long first, long last) {
            // Each block has its own search because Find writes to its table, while the finished
            // grid is only read and can be shared. The tables take 80 KB, which is better kept off
            // a thread's stack.
            auto search = std::make_unique<NearestSearch>(out, grid.get());
            for (long y = first; y < last; ++y) {
                const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
                BYTE* d = out.m_pBits + size_t(y) * out.m_dwRowSize;
                for (long x = 0; x < w; ++x)
                    WriteIndex(d, x, obpp, search->Find(s[3 * x], s[3 * x + 1], s[3 * x + 2]));
            }
        });
        return Transfer(out);
    }

    // Error diffusion: the error of each pixel is pushed into the source itself, row y + 1
    // being the next row in buffer order, each channel clamped.
    if (!IsIndexed()) {
        // One thread only: each pixel needs the error of those before it.
        const std::unique_ptr<PaletteGrid> grid = GridFor(out, size_t(w) * size_t(h));
        auto search = std::make_unique<NearestSearch>(out, grid.get());
        for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
            m_info.nProgress = y * 100 / h;
            BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
            BYTE* next = y + 1 < h ? s + m_dwRowSize : nullptr;
            BYTE* d = out.m_pBits + size_t(y) * out.m_dwRowSize;
            for (long x = 0; x < w; ++x) {
                BYTE* p = s + 3 * x;
                const BYTE index = search->Find(p[0], p[1], p[2]);
                WriteIndex(d, x, obpp, index);
                // Taken from the pixel as it stands now, including the error that earlier pixels
                // have pushed into it.
                const int e[3] = {p[0] - opal[index].rgbBlue, p[1] - opal[index].rgbGreen, p[2] - opal[index].rgbRed};
                auto push = [&](BYTE* q, int weight) {
                    for (int c = 0; c < 3; ++c)
                        q[c] = ClampByte(q[c] + e[c] * weight / 16);
                };
                if (x + 1 < w)
                    push(p + 3, 7);
                if (next) {
                    // At the left and right edges and in the last row the missing neighbours are
                    // skipped and their share is lost.
                    if (x > 0)
                        push(next + 3 * (x - 1), 2);
                    push(next + 3 * x, 4);
                    if (x + 1 < w)
                        push(next + 3 * (x + 1), 1);
                }
            }
        }
        return Transfer(out);
    }

    for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
        m_info.nProgress = y * 100 / h;
        for (long x = 0; x < w; ++x) {
            // Same weights as above, but by way of the pixel methods, because an indexed pixel has
            // no channel bytes to add the error to.
            const RGBQUAD c = GetPixelColorUnchecked(x, y, false);
            const BYTE index = out.GetNearestIndex(c);
            out.SetPixelIndexUnchecked(x, y, index);
            const int er = c.rgbRed - opal[index].rgbRed, eg = c.rgbGreen - opal[index].rgbGreen,
                      eb = c.rgbBlue - opal[index].rgbBlue;
            auto push = [&](long px, long py, int weight) {
                if (!IsInside(px, py))
                    return;
                RGBQUAD q = GetPixelColorUnchecked(px, py, false);
                q.rgbRed = ClampByte(q.rgbRed + er * weight / 16);
                q.rgbGreen = ClampByte(q.rgbGreen + eg * weight / 16);
                q.rgbBlue = ClampByte(q.rgbBlue + eb * weight / 16);
                SetPixelColorUnchecked(px, py, q, false);
            };
            push(x + 1, y, 7);
            push(x - 1, y + 1, 2);
            push(x, y + 1, 4);
            push(x + 1, y + 1, 1);
        }
    }
    return Transfer(out);
}

// ---- More bits ----

bool PxImage::IncreaseBpp(DWORD nbit)
{
    if (!m_pDib)
        return false;
    // Only these target depths are accepted. Equal depth succeeds without work, and a smaller one
    // is refused.
    if (nbit != 4 && nbit != 8 && nbit != 24)
        return false;
    if (nbit == GetBpp())
        return true;
    if (nbit < GetBpp())
        return false;

    const long w = long(GetWidth()), h = long(GetHeight());
    const int bpp = GetBpp();
    PxImage out;
    out.CopyInfo(*this);
    if (!out.Create(DWORD(w), DWORD(h), nbit, GetType()))
        return Fail(out.GetLastError());
    const RGBQUAD* pal = GetPalette();

    if (nbit < 24) {
        // Index and palette are carried over unchanged, so the colours stay exact and only the
        // packing of the indices gets wider.
        out.SetPalette(pal, GetNumColors());
        out.SelectionCopy(*this);
        out.AlphaCopy(*this);
        out.CopySubImage(*this);
        for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
            const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
            BYTE* d = out.m_pBits + size_t(y) * out.m_dwRowSize;
            for (long x = 0; x < w; ++x)
                WriteIndex(d, x, int(nbit), ReadIndex(s, x, bpp));
        }
        return Transfer(out);
    }

    // A 24-bit picture has no indices, so the background is passed on as the colour its entry
    // held.
    if (m_info.nBkgndIndex >= 0)
        out.SetTransColor(GetPaletteColor(BYTE(m_info.nBkgndIndex)));
    out.SelectionCopy(*this);
    out.AlphaCopy(*this);
    // The palette's alpha becomes the mask only when the image had none of its own: a mask
    // that exists is the picture's real transparency and must not be overwritten.
    const bool paletteAlpha = !m_pAlpha && AlphaPaletteIsValid() && out.AlphaCreate(255);
    out.CopySubImage(*this);
    for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
        const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
        BYTE* d = out.m_pBits + size_t(y) * out.m_dwRowSize;
        // Mask rows are w bytes long without padding, unlike the pixel rows, which step by
        // m_dwRowSize.
        BYTE* a = paletteAlpha ? out.m_pAlpha + size_t(y) * w : nullptr;
        for (long x = 0; x < w; ++x) {
            const RGBQUAD& c = pal[ReadIndex(s, x, bpp)];
            d[3 * x] = c.rgbBlue;
            d[3 * x + 1] = c.rgbGreen;
            d[3 * x + 2] = c.rgbRed;
            if (a)
                a[x] = c.rgbReserved;
        }
    }
    return Transfer(out);
}

// ---- Black and white ----

bool PxImage::Dither(long method)
{
    // The picture is turned to grey first, and the error is then diffused into those grey bytes,
    // so the source is used up before the result replaces it.
    if (!m_pDib)
        return false;
    if (GetBpp() == 1)
        return true;
    // The steps below read the pixels as grey bytes: without them there is nothing to dither.
    if (!GrayScale())
        return false;

    const long w = long(GetWidth()), h = long(GetHeight());
    PxImage out;
    out.CopyInfo(*this);
    if (!out.Create(DWORD(w), DWORD(h), 1, GetType()))
        return Fail(out.GetLastError());
    out.SelectionCopy(*this);
    out.AlphaCopy(*this);
    out.CopySubImage(*this);

    const Diffusion diffusion = DiffusionFor(method);
    for (long y = 0; y < h && m_info.nEscape == 0; ++y) {
        m_info.nProgress = 100 * y / h;
        BYTE* g = m_pBits + size_t(y) * m_dwRowSize;
        BYTE* d = out.m_pBits + size_t(y) * out.m_dwRowSize;
        for (long x = 0; x < w; ++x) {
            const int v = g[x];
            if (method == 1) {
                // Scales the grey to 0 to 16 and compares it with the 4 x 4 thresholds: 128 gives
                // level 8, so the 8 cells holding 0 to 7 turn white, half of the tile. Level 16,
                // reached only by 255, is white everywhere.
                const int level = v * 16 / 255;
                WriteIndex(d, x, 1, level == 16 || kOrdered1[y % 4][x % 4] < level);
                continue;
            }
            if (method == 7) {
                // Compares the full grey value with thresholds 16 apart; 0 is never above one, so
                // black stays black.
                WriteIndex(d, x, 1, Ordered7(int(y % 4), int(x % 4)) < v);
                continue;
            }
            // Grey 128 becomes black with an error of 128, grey 129 white with an error of -126.
            const bool white = v >= 129;
            WriteIndex(d, x, 1, white);
            const int e = white ? v - 255 : v;
            for (const Tap& t : diffusion.taps) {
                const long nx = x + t.dx, ny = y + t.dy;
                // No kernel reaches upwards, so ny needs no lower check. Shares that fall outside
                // the picture are dropped.
                if (nx < 0 || nx >= w || ny >= h)
                    continue;
                BYTE& q = m_pBits[size_t(ny) * m_dwRowSize + nx];
                // With the default kernel an error of 128 adds 56 to the right and 24, 40 and 8 in
                // the next row.
                q = ClampByte(q + e * t.w / diffusion.divisor);
            }
        }
    }
    // Matches the bits written above: index 0 is black and 1 is white.
    out.SetPaletteColor(0, 0, 0, 0, 0);
    out.SetPaletteColor(1, 255, 255, 255, 0);
    return Transfer(out);
}

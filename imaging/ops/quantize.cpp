// Colour quantization: PxImage::QuantizeTo256 turns a true-colour picture into 8 bits with an
// optimised palette built by the octree quantizer.
#include "CColorQuantizer.h"
#include "PxImage.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Nearest palette entry by squared distance over blue, green and red, the lowest index winning
// ties, as PxImage::GetNearestIndex answers. Entries are searched outward from the nearest
// green level, which ends the search long before a linear scan would.
class NearestColor {
public:
    NearestColor(const RGBQUAD* pal, int n) : m_pal(pal), m_n(n)
    {
        for (int i = 0; i < n; i++)
            m_order[i] = BYTE(i);
        std::stable_sort(m_order, m_order + n,
                         [pal](BYTE a, BYTE b) { return pal[a].rgbGreen < pal[b].rgbGreen; });
    }

    BYTE Find(BYTE r, BYTE g, BYTE b) const
    {
        int best = 200000, bestIdx = 0;
        int hi = int(std::lower_bound(m_order, m_order + m_n, g,
                                      [this](BYTE idx, BYTE v) { return m_pal[idx].rgbGreen < v; }) -
                     m_order);
        auto consider = [&](int k) {
            const RGBQUAD& c = m_pal[m_order[k]];
            const int dg = int(c.rgbGreen) - g;
            if (dg * dg > best)
                return false;
            const int db = int(c.rgbBlue) - b, dr = int(c.rgbRed) - r;
            const int d = dg * dg + db * db + dr * dr;
            if (d < best || (d == best && m_order[k] < bestIdx)) {
                best = d;
                bestIdx = m_order[k];
            }
            return true;
        };
        for (int k = hi; k < m_n && consider(k); k++) {
        }
        for (int k = hi - 1; k >= 0 && consider(k); k--) {
        }
        return BYTE(bestIdx);
    }

private:
    const RGBQUAD* m_pal;
    int m_n;
    BYTE m_order[256];
};

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

// Answers for every 24-bit colour met so far (index + 1; 0 = not yet looked up).
using ColorCache = std::unique_ptr<uint16_t[], FreeDeleter>;

}  // namespace

void PxImage::QuantizeTo256()
{
    if (!IsValid())
        return;
    const RGBQUAD transColor = GetTransColor();

    RGBQUAD pal[256] = {};
    {
        CColorQuantizer quantizer(256, 7);
        quantizer.AddImage(reinterpret_cast<const BITMAPINFOHEADER*>(m_pDib));
        quantizer.BuildPalette(pal);
    }

    // The picture becomes 8 bits on the new palette: nearest colour, no error diffusion.
    if (GetBpp() == 24) {
        PxImage reduced(GetType());
        reduced.CopyInfo(*this);
        const DWORD width = GetWidth(), height = GetHeight();
        if (!reduced.Create(width, height, 8, GetType())) {
            SetLastError(reduced.GetLastError());
            return;
        }
        reduced.SetPalette(pal, 256);
        if (SelectionIsValid())
            reduced.SelectionCopy(*this);
        if (AlphaIsValid())
            reduced.AlphaCopy(*this);
        reduced.CopySubImage(*this);

        const NearestColor nearest(pal, 256);
        ColorCache cache;
        if (uint64_t(width) * height >= (1u << 16))
            cache.reset(static_cast<uint16_t*>(calloc(size_t(1) << 24, sizeof(uint16_t))));
        for (DWORD y = 0; y < height && !GetEscape(); y++) {
            SetProgress(long(uint64_t(y) * 100 / height));
            const BYTE* src = GetBits(y);
            BYTE* dst = reduced.GetBits(y);
            for (DWORD x = 0; x < width; x++, src += 3) {
                if (!cache) {
                    dst[x] = nearest.Find(src[2], src[1], src[0]);
                    continue;
                }
                uint16_t& slot = cache[(size_t(src[2]) << 16) | (size_t(src[1]) << 8) | src[0]];
                if (!slot)
                    slot = uint16_t(nearest.Find(src[2], src[1], src[0]) + 1);
                dst[x] = BYTE(slot - 1);
            }
        }
        Transfer(reduced);
    }

    if (!AlphaPaletteIsValid())
        AlphaPaletteEnable(false);
    if (IsTransparent())
        SetTransIndex(GetNearestIndex(transColor));
}

// PxImage resampling at computed source points: interpolated rotation that keeps a layer in
// place on the design, skew, and the radial distortions.
#include "PxImage.h"

#include "PixelArea.h"
#include "RowSplit.h"
#include "SampleBridge.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Source point of one pixel for the radial distortions; (-1, -1) at or beyond the radius.
struct DistortParams {
    long type;
    long cx, cy;
    double radius;
    double amount;
    long xmax, ymax;
};

void DistortSource(const DistortParams& p, long x, long y, long& tx, long& ty)
{
    tx = -1;
    ty = -1;
    const double dx = double(p.cx - x), dy = double(p.cy - y);
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r < p.radius))
        return;
    double angle = std::atan2(dy, dx);
    double d;
    switch (p.type) {
    case 0: d = r * r / p.radius; break;
    case 1: d = std::sqrt(p.radius * r); break;
    case 2:
        d = r;
        angle += r / p.amount;
        break;
    case 3:
        tx = long(std::fabs(angle * double(p.xmax) * 0.15915494580678602));
        ty = long(std::fabs(double(p.ymax) * r / p.radius));
        return;
    default:
        if (p.type >= 4) {
            tx = x + (x % 32) - 16;
            ty = y;
            return;
        }
        d = 1.0;
        break;
    }
    // Both offsets are measured from the pixel toward the centre, so both go back the same way;
    // adding the x offset instead would mirror the picture inside the circle.
    tx = p.cx - long(d * std::cos(angle));
    ty = p.cy - long(d * std::sin(angle));
}

constexpr const char* kNoSampling = "RotateEx: interpolated sampling is not available";

// The layer rectangle on screen: zoomed origin and zoomed size.
template <class Image>
RECT ScreenRect(Image& img)
{
    RECT r{};
    img.GetLayerRect(r, false, true);
    return r;
}

// Skew's source pixel through the bilinear sampling, or false when the library has none.
template <class Image>
bool SampleBilinear(const Image& img, float x, float y, RGBQUAD& out)
{
    if constexpr (samplebridge::HasSampling<Image>()) {
        out = img.GetPixelColorInterpolated(x, y, PXI_BILINEAR, PXOF_BACKGROUND, nullptr);
        return true;
    } else {
        return false;
    }
}

}  // namespace

template <class Image>
bool PxImage::RotateExOn(Image& self, float angle, Image* destination, PxInterpolation interpolation,
                         PxOverflow overflow, RGBQUAD* replacement, bool rightAngleShortcuts, bool keepSize)
{
    if constexpr (!samplebridge::HasRotation<Image>()) {
        return self.Fail(kNoSampling);
    } else {
        if (overflow == PXOF_TRANSPARENT && !self.AlphaIsValid())
            self.AlphaCreate(255);

        // What the turn must not change.
        const int savedPoints = self.m_nPathPoints > 2 ? self.m_nPathPoints : 0;
        POINT points[PXPATH_MAX_POINTS];
        std::memcpy(points, self.m_ptPath, sizeof(points));
        const int pathType = self.m_nPathType;
        const BYTE frameOutside = self.m_bFrameOutside;
        const int cornerRadius = self.m_nCornerRadius;
        const PxTextInfo text = self.m_textInfo;
        const double zoom = self.m_info.fShowZoom;
        const COLORREF line = self.m_info.crLine, fill = self.m_info.crFill;
        const RECT before = ScreenRect(self);
        const long w = long(self.GetWidth()), h = long(self.GetHeight());
        const bool keepRatio = self.m_info.nShowWidth > 0 && self.m_info.nShowHeight > 0;
        const double ratio = keepRatio ? double(self.m_info.nShowWidth) / double(w) : 0.0;

        const float a = float(angle * std::acos(0.0) * double(-0.011111111f));
        const float cosa = std::cos(a), sina = std::sin(a);
        PxPointF corner[4] = {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {-0.5f, h - 0.5f}, {w - 0.5f, h - 0.5f}};
        if (!keepSize) {
            for (PxPointF& p : corner)
                p = PxPointF(p.x * cosa - p.y * sina, p.x * sina + p.y * cosa);
            if (rightAngleShortcuts) {
                const PxPointF& p4 = corner[3];
                if (p4.Distance(PxPointF(h - 0.5f, 0.5f - w)) < 0.25f)
                    return self.RotateRight(destination);
                if (p4.Distance(PxPointF(0.5f - h, w - 0.5f)) < 0.25f)
                    return self.RotateLeft(destination);
                if (p4.Distance(PxPointF(0.5f - w, 0.5f - h)) < 0.25f)
                    return self.Rotate180(destination);
                if (p4.Distance(PxPointF(w - 0.5f, h - 0.5f)) < 0.25f) {
                    if (destination)
                        destination->Copy(self);
                    return true;
                }
            }
        }
        float minX = corner[0].x, maxX = minX, minY = corner[0].y, maxY = minY;
        for (const PxPointF& p : corner) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const long newW = long(std::floor(maxX - minX + 0.5f)), newH = long(std::floor(maxY - minY + 0.5f));
        float startX = ((maxX + minX) - float(newW - 1)) / 2.0f;
        float startY = ((maxY + minY) - float(newH - 1)) / 2.0f;
        const float offX = float(newW) / 2.0f, offY = float(newH) / 2.0f;
        if (keepSize) {
            startX -= float(w) / 2.0f;
            startY -= float(h) / 2.0f;
        }

        Image result;
        result.CopyInfo(self);
        if (!result.Create(DWORD(newW), DWORD(newH), self.GetBpp(), self.GetType()))
            return self.Fail(result.GetLastError());
        if (self.IsIndexed())
            result.SetPalette(self.GetPalette(), self.GetNumColors());
        result.CopySubImage(self);
        const bool alpha = self.AlphaIsValid();
        if (alpha)
            result.AlphaCreate(255);
        RGBQUAD repl = replacement ? *replacement : RGBQUAD{255, 255, 255, 0};

        auto sourceOf = [&](long col, long row, float& sx, float& sy) {
            const float x = startX + float(col), y = startY + float(row);
            sx = cosa * x + sina * y;
            sy = cosa * y - sina * x;
            if (keepSize) {
                sx += offX;
                sy += offY;
            }
        };
        auto progress = [&](long p) { self.SetProgress(p); };
        auto escaped = [&] { return self.GetEscape() != 0; };
        std::vector<char> done(size_t(newH), 0);
        if (self.IsIndexed()) {
            for (long row = 0; row < newH; ++row) {
                progress(100 * row / newH);
                if (escaped())
                    break;
                for (long col = 0; col < newW; ++col) {
                    float sx, sy;
                    sourceOf(col, row, sx, sy);
                    result.SetPixelColor(col, row,
                                         self.GetPixelColorInterpolated(sx, sy, interpolation, overflow, &repl), alpha);
                }
                done[size_t(row)] = 1;
            }
        } else {
            rowsplit::ForLines(0, newH, newW * 16, [&](long row) {
                BYTE* dst = result.GetBits(DWORD(row));
                BYTE* alphaRow = alpha ? result.AlphaGetPointer(0, row) : nullptr;
                for (long col = 0; col < newW; ++col, dst += 3) {
                    float sx, sy;
                    sourceOf(col, row, sx, sy);
                    RGBQUAD local = repl;
                    const RGBQUAD c = self.GetPixelColorInterpolated(sx, sy, interpolation, overflow, &local);
                    dst[0] = c.rgbBlue;
                    dst[1] = c.rgbGreen;
                    dst[2] = c.rgbRed;
                    if (alphaRow)
                        alphaRow[col] = c.rgbReserved;
                }
                done[size_t(row)] = 1;
            }, progress, escaped);
        }
        // Rows an escape left unfilled become index 0 or black, and transparent.
        for (long row = 0; row < newH; ++row)
            if (!done[size_t(row)]) {
                std::memset(result.GetBits(DWORD(row)), 0, result.GetRowSize());
                if (alpha)
                    std::memset(result.AlphaGetPointer(0, row), 0, size_t(newW));
            }

        Image& target = destination ? *destination : self;
        target.Transfer(result, false);
        if (target.AlphaIsValid())
            samplebridge::AlphaCrop(target);
        target.m_info.fShowZoom = zoom;
        target.SetLeftTop(0, 0, 0, 0);
        if (keepRatio)
            target.SetLeftTop(0, 0, int(ratio * double(target.GetWidth())), int(double(target.GetHeight()) * ratio));
        const RECT after = ScreenRect(target);
        double left = double(before.left + (before.right - before.left) / 2 - (after.right - after.left) / 2);
        double top = double(before.top + (before.bottom - before.top) / 2 - (after.bottom - after.top) / 2);
        if (zoom != 0.0) {
            left *= 1.0 / zoom;
            top *= 1.0 / zoom;
        }
        target.SetLeftTop(int(left), int(top), target.m_info.nShowWidth, target.m_info.nShowHeight);
        if (savedPoints > 0) {
            target.m_nPathPoints = savedPoints;
            std::memcpy(target.m_ptPath, points, sizeof(points));
        }
        target.m_nPathType = pathType;
        target.m_bFrameOutside = frameOutside ? 1 : 0;
        target.m_nCornerRadius = cornerRadius;
        target.m_textInfo = text;
        target.m_info.crLine = line;
        target.m_info.crFill = fill;
        return true;
    }
}

bool PxImage::RotateEx(float angle, PxImage* destination, PxInterpolation interpolation, PxOverflow overflow,
                       RGBQUAD* replacement, bool rightAngleShortcuts, bool keepSize)
{
    if (!IsValid())
        return false;
    return RotateExOn(*this, angle, destination, interpolation, overflow, replacement, rightAngleShortcuts,
                      keepSize);
}

bool PxImage::Skew(float xgain, float ygain, long xpivot, long ypivot, bool interpolate)
{
    if (!IsValid())
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    RGBQUAD probe;
    if (interpolate && !SampleBilinear(*this, 0.0f, 0.0f, probe))
        return Fail(kNoSampling);
    const pixelarea::Area area = pixelarea::Of(*this);
    const bool indexed = IsIndexed(), alpha = copy.AlphaIsValid();
    auto body = [&](long y) {
        const BYTE* sel = pixelarea::SelectionRow(*this, y);
        for (long x = area.left; x < area.right; ++x) {
            if (sel && !sel[x])
                continue;
            const float nx = float(x) + xgain * float(y - ypivot);
            const float ny = float(y) + ygain * float(x - xpivot);
            if (interpolate) {
                RGBQUAD c{};
                SampleBilinear(*this, nx, ny, c);
                copy.SetPixelColorUnchecked(x, y, c, false);
                if (alpha)
                    copy.AlphaSet(x, y, c.rgbReserved);
                continue;
            }
            const long sx = long(nx), sy = long(ny);
            if (indexed)
                copy.SetPixelIndexUnchecked(x, y, GetPixelIndex(sx, sy));
            else
                copy.SetPixelColorUnchecked(x, y, GetPixelColor(sx, sy, false), false);
            if (alpha)
                copy.AlphaSet(x, y, AlphaGet(sx, sy));
        }
    };
    auto progress = [this](long p) { SetProgress(p); };
    auto escaped = [this] { return GetEscape() != 0; };
    if (indexed && interpolate) {
        // Indexed writes go through the nearest-colour cache: one thread.
        for (long y = area.bottom; y < area.top; ++y) {
            progress((y - area.bottom) * 100 / area.Height());
            if (escaped())
                break;
            body(y);
        }
    } else {
        rowsplit::ForLines(area.bottom, area.top, area.Width() * 8, body, progress, escaped);
    }
    Transfer(copy, false);
    return true;
}

bool PxImage::Distort(long type, long radius, float amount)
{
    if (!IsValid())
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    DistortParams p;
    p.type = type;
    p.cx = long(GetWidth()) / 2;
    p.cy = long(GetHeight()) / 2;
    p.xmax = area.right;
    p.ymax = area.top;
    if (radius == 0) {
        const double ax = double(p.cx - area.left), ay = double(p.cy - area.bottom);
        radius = long(std::sqrt(ax * ax + ay * ay));
    }
    p.radius = double(radius);
    p.amount = amount == 0.0f ? 1.0 : double(amount);
    const bool indexed = IsIndexed();
    const bool alpha = copy.AlphaIsValid();
    rowsplit::ForLines(area.bottom, area.top, area.Width() * 16, [&](long y) {
        const BYTE* sel = pixelarea::SelectionRow(*this, y);
        for (long x = area.left; x < area.right; ++x) {
            if (sel && !sel[x])
                continue;
            long tx, ty;
            DistortSource(p, x, y, tx, ty);
            if (indexed)
                copy.SetPixelIndexUnchecked(x, y, GetPixelIndex(tx, ty));
            else
                copy.SetPixelColorUnchecked(x, y, GetPixelColor(tx, ty, false), false);
            if (alpha)
                copy.AlphaSet(x, y, AlphaGet(tx, ty));
        }
    }, [this](long v) { SetProgress(v); }, [this] { return GetEscape() != 0; });
    Transfer(copy, false);
    return true;
}

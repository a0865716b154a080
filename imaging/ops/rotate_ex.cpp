// PxImage resampling at computed source points: interpolated rotation that keeps a layer in
// place on the design, skew, and the radial distortions.
#include "PxImage.h"

#include "PixelArea.h"
#include "RowSplit.h"

#include <cmath>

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

}  // namespace

bool PxImage::Distort(long type, long radius, float amount)
{
    if (!IsValid())
        return false;
    PxImage copy(*this);
    if (!copy.IsValid())
        return Fail(copy.GetLastError());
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

// PxImage resampling at computed source points: interpolated rotation that keeps a layer in
// place on the design, skew, and the radial distortions.
#include "PxImage.h"
#include "ArgumentLimits.h"

#include "PixelArea.h"
#include "PointSampler.h"
#include "RowSplit.h"
#include "AlphaCropBridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Source point of one pixel for the radial distortions; (-1, -1) at or beyond the radius.
struct DistortParams {
    // Selects the mapping in DistortSource: 0 to 3 have their own formulas, 4 and above share one,
    // and negative values share another.
    long type;
    long cx, cy;
    double radius;
    // Divisor of the swirl in type 2, so it must not be 0; Distort replaces 0 by 1. The other
    // types do not read it.
    double amount;
    long xmax, ymax;
};

void DistortSource(const DistortParams& p, long x, long y, long& tx, long& ty)
{
    tx = -1;
    ty = -1;
    const double dx = double(p.cx - x), dy = double(p.cy - y);
    const double r = std::sqrt(dx * dx + dy * dy);
    // Passing this test with r >= 0 means the radius is above 0, so the divisions by it below are
    // sound. Written as a negation, it also turns away a NaN.
    if (!(r < p.radius))
        return;
    double angle = std::atan2(dy, dx);
    // Distance from the centre at which the source is read. With d = r and the angle unchanged,
    // the final lines would give back the pixel itself.
    double d;
    switch (p.type) {
    // For radius 100 and r = 50 this reads at 25, nearer the centre, so the middle is enlarged.
    // Type 1 does the reverse: r = 25 reads at sqrt(100 * 25) = 50.
    case 0: d = r * r / p.radius; break;
    case 1: d = std::sqrt(p.radius * r); break;
    case 2:
        d = r;
        // The added turn grows with the distance: it is 1 radian at r = amount. A larger amount
        // gives a weaker swirl, a negative one turns the other way.
        angle += r / p.amount;
        break;
    case 3:
        // Direction chooses the column and distance the row. atan2 stays within -pi..pi, so the
        // column reaches at most about half of xmax, and opposite signs of the angle read the same
        // column.
        tx = long(std::fabs(angle * double(p.xmax) * 0.15915494580678602));
        ty = long(std::fabs(double(p.ymax) * r / p.radius));
        return;
    default:
        if (p.type >= 4) {
            // Repeats in strips 32 pixels wide and ignores the centre. Column 32 reads 16, column
            // 40 reads 32 and column 63 reads 78, so each strip steps through its source two
            // columns at a time.
            tx = x + (x % 32) - 16;
            ty = y;
            return;
        }
        // Only negative types arrive here; they read one pixel's distance from the centre.
        d = 1.0;
        break;
    }
    // Both offsets are measured from the pixel toward the centre, so both go back the same way;
    // adding the x offset instead would mirror the picture inside the circle.
    tx = p.cx - long(d * std::cos(angle));
    ty = p.cy - long(d * std::sin(angle));
}

// The layer rectangle on screen: zoomed origin and zoomed size.
RECT ScreenRect(const PxImage& img)
{
    RECT r{};
    img.GetLayerRect(r, false, true);
    return r;
}

// Same means that the turn changes nothing; None means that the picture has to be resampled.
enum class RightAngle { None, Right, Left, Half, Same };

// Where the turned picture lies: its size, the first destination point in source-centred
// coordinates, and the turn itself (a = -angle * pi / 180 with the factor -1/90 in single precision).
struct TurnPlan {
    float cosa = 1.0f, sina = 0.0f;
    long width = 0, height = 0;
    float startX = 0.0f, startY = 0.0f;
    float offX = 0.0f, offY = 0.0f;   // added back to the source point when the size is kept
    bool keepSize = false;
    RightAngle shortcut = RightAngle::None;

    // Applies the inverse of the turn in PlanTurn, going from destination to source. Each
    // destination pixel thus gets exactly one source point, and no holes appear between turned
    // pixels.
    void SourceOf(long col, long row, float& sx, float& sy) const
    {
        const float x = startX + float(col), y = startY + float(row);
        sx = cosa * x + sina * y;
        sy = cosa * y - sina * x;
        if (keepSize) {
            sx += offX;
            sy += offY;
        }
    }
};

TurnPlan PlanTurn(float angle, long w, long h, bool keepSize, bool shortcuts)
{
    TurnPlan t;
    t.keepSize = keepSize;
    // acos(0) is pi / 2, so an angle of 90 gives a = -pi / 2. The far corner then lands on (h -
    // 0.5, 0.5 - w), which is the Right case below.
    const float a = float(angle * std::acos(0.0) * double(-0.011111111f));
    t.cosa = std::cos(a);
    t.sina = std::sin(a);
    // Pixel centres lie on whole numbers, so the picture's outer edge runs from -0.5 to w - 0.5.
    // With keepSize the corners stay unturned and the box keeps the source size.
    PxPointF corner[4] = {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {-0.5f, h - 0.5f}, {w - 0.5f, h - 0.5f}};
    if (!keepSize) {
        for (PxPointF& p : corner)
            p = PxPointF(p.x * t.cosa - p.y * t.sina, p.x * t.sina + p.y * t.cosa);
        // A corner within a quarter pixel of a right-angle turn takes the exact turn instead.
        const PxPointF& p4 = corner[3];
        // The far corner moves the most, so the tolerated angle shrinks as the picture grows: at
        // 1000x1000 a quarter pixel is about 0.01 degrees. With keepSize this is skipped, and even
        // a 90 degree turn is sampled.
        if (shortcuts) {
            if (p4.Distance(PxPointF(h - 0.5f, 0.5f - w)) < 0.25f)
                t.shortcut = RightAngle::Right;
            else if (p4.Distance(PxPointF(0.5f - h, w - 0.5f)) < 0.25f)
                t.shortcut = RightAngle::Left;
            else if (p4.Distance(PxPointF(0.5f - w, 0.5f - h)) < 0.25f)
                t.shortcut = RightAngle::Half;
            else if (p4.Distance(PxPointF(w - 0.5f, h - 0.5f)) < 0.25f)
                t.shortcut = RightAngle::Same;
        }
    }
    float minX = corner[0].x, maxX = minX, minY = corner[0].y, maxY = minY;
    for (const PxPointF& p : corner) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Rounded to the nearest pixel: a 100x100 picture turned by 45 degrees spans 141.42 and
    // becomes 141 wide.
    t.width = long(std::floor(maxX - minX + 0.5f));
    t.height = long(std::floor(maxY - minY + 0.5f));
    // Centres the row of pixel centres in the box, sharing the rounding error between both sides.
    // Unturned at w = 4 the box is -0.5..3.5, giving (3 - 3) / 2 = 0.
    t.startX = ((maxX + minX) - float(t.width - 1)) / 2.0f;
    t.startY = ((maxY + minY) - float(t.height - 1)) / 2.0f;
    t.offX = float(t.width) / 2.0f;
    t.offY = float(t.height) / 2.0f;
    if (keepSize) {
        // Moves the origin to the middle of the picture, and SourceOf adds the same half size back
        // after turning. At w = 100, column 50 becomes 0 and returns to 50, so the centre stays
        // put.
        t.startX -= float(w) / 2.0f;
        t.startY -= float(h) / 2.0f;
    }
    return t;
}

// Fills the turned picture from the source's interpolated colours. 24-bit rows are written
// directly (on several cores), indexed ones through the nearest palette entry. Rows an escape
// left unfilled become index 0 or black, and transparent.
void SampleTurn(PxImage& src, PxImage& result, const TurnPlan& t, PxInterpolation interpolation,
                PxOverflow overflow, const RGBQUAD& replacement)
{
    const bool alpha = result.AlphaIsValid();
    auto progress = [&](long p) { src.SetProgress(p); };
    auto escaped = [&] { return src.GetEscape() != 0; };
    // One char per row, not vector<bool>: workers set flags of different rows at the same time,
    // and packed bits would make them share bytes.
    std::vector<char> done(size_t(t.height), 0);
    // Blocks of rows go across in tiles, so that the source pixels a tile reads stay in the cache
    // from one of its rows to the next.
    constexpr long kTile = 256;
    auto block24 = [&](long row0, long row1) {
        // Each worker thread has its own buffers and reuses them from block to block, so they are
        // neither shared nor allocated again for every tile.
        thread_local std::vector<float> xs, ys;
        thread_local std::vector<RGBQUAD> colours;
        xs.resize(size_t(kTile));
        ys.resize(size_t(kTile));
        colours.resize(size_t(kTile));
        for (long col0 = 0; col0 < t.width; col0 += kTile) {
            // The last tile may be narrower: a width of 600 gives tiles of 256, 256 and 88.
            const long count = std::min(kTile, t.width - col0);
            for (long row = row0; row < row1; ++row) {
                for (long i = 0; i < count; ++i)
                    t.SourceOf(col0 + i, row, xs[size_t(i)], ys[size_t(i)]);
                pointsample::SamplePointsNear(src, interpolation, overflow, &replacement, xs.data(), ys.data(), count,
                                          colours.data());
                BYTE* dst = result.GetBits(DWORD(row)) + 3 * col0;
                BYTE* alphaRow = alpha ? result.AlphaGetPointer(col0, row) : nullptr;
                for (long i = 0; i < count; ++i, dst += 3) {
                    const RGBQUAD c = colours[size_t(i)];
                    dst[0] = c.rgbBlue;
                    dst[1] = c.rgbGreen;
                    dst[2] = c.rgbRed;
                    // The sampled colour carries its alpha in rgbReserved, which is stored only if
                    // the result has an alpha plane.
                    if (alphaRow)
                        alphaRow[i] = c.rgbReserved;
                }
            }
        }
        // Marked only after the last tile, because until then the rows of this block are filled
        // just part of the way across.
        for (long row = row0; row < row1; ++row)
            done[size_t(row)] = 1;
    };
    if (!src.IsIndexed()) {
        rowsplit::ForBlocks(0, t.height, t.width * 16, block24, progress, escaped);
    } else {
        for (long row = 0; row < t.height; ++row) {
            progress(100 * row / t.height);
            if (escaped())
                break;
            for (long col = 0; col < t.width; ++col) {
                float sx, sy;
                t.SourceOf(col, row, sx, sy);
                result.SetPixelColor(col, row,
                                     src.GetPixelColorInterpolated(sx, sy, interpolation, overflow, &replacement),
                                     alpha);
            }
            done[size_t(row)] = 1;
        }
    }
    for (long row = 0; row < t.height; ++row)
        if (!done[size_t(row)]) {
            // Clears the whole stored row, padding included. RotateEx creates the alpha plane at
            // 255, so it needs clearing too or the unfilled rows would show as opaque black.
            std::memset(result.GetBits(DWORD(row)), 0, result.GetRowSize());
            if (alpha)
                std::memset(result.AlphaGetPointer(0, row), 0, size_t(t.width));
        }
}

}  // namespace

bool PxImage::RotateEx(float angle, PxImage* destination, PxInterpolation interpolation, PxOverflow overflow,
                       RGBQUAD* replacement, bool rightAngleShortcuts, bool keepSize)
{
    if (!IsValid())
        return false;
    // A NaN or infinite angle would spoil the sine and cosine, and with them the size that
    // PlanTurn converts to long.
    if (!arglimits::Finite(angle))
        return Fail(arglimits::kBadArgument);
    // Done on the source before the plan is made, so the result below gets an alpha plane as well.
    // It also happens when a separate destination receives the picture.
    if (overflow == PXOF_TRANSPARENT && !AlphaIsValid())
        AlphaCreate(255);
    const TurnPlan plan = PlanTurn(angle, long(GetWidth()), long(GetHeight()), keepSize, rightAngleShortcuts);
    // These turns leave here, so the placement work further down applies to sampled turns only.
    switch (plan.shortcut) {
    case RightAngle::Right: return RotateRight(destination);
    case RightAngle::Left: return RotateLeft(destination);
    case RightAngle::Half: return Rotate180(destination);
    case RightAngle::Same:
        if (destination)
            destination->Copy(*this);
        return true;
    case RightAngle::None: break;
    }

    // What the turn must not change.
    PxImage kept;
    // Taken before the transfer, because without a destination this image is itself overwritten.
    // PlaceTurned reads the old settings from here.
    kept.CopyInfo(*this);
    const RECT before = ScreenRect(*this);
    const bool keepRatio = m_info.nShowWidth > 0 && m_info.nShowHeight > 0;
    // Shown width per source pixel. It stays 0 when no shown size is set, which tells PlaceTurned
    // not to set one either.
    const double ratio = keepRatio ? double(m_info.nShowWidth) / double(GetWidth()) : 0.0;

    PxImage result;
    result.CopyInfo(*this);
    if (!result.Create(DWORD(plan.width), DWORD(plan.height), GetBpp(), GetType()))
        return Fail(result.GetLastError());
    if (IsIndexed())
        result.SetPalette(GetPalette(), GetNumColors());
    result.CopySubImage(*this);
    // Starts opaque; SampleTurn then writes the sampled alpha over it.
    if (AlphaIsValid())
        result.AlphaCreate(255);
    SampleTurn(*this, result, plan, interpolation, overflow,
               replacement ? *replacement : RGBQUAD{255, 255, 255, 0});

    PxImage& target = destination ? *destination : *this;
    target.Transfer(result, true);
    if (target.AlphaIsValid())
        alphacropbridge::AlphaCrop(target);
    // Comes last because it measures the target's final width and height, so any step that can
    // change the size has to be finished first.
    target.PlaceTurned(kept, before, keepRatio ? ratio : 0.0);
    return true;
}

void PxImage::PlaceTurned(const PxImage& kept, const RECT& before, double ratio)
{
    const double zoom = kept.m_info.fShowZoom;
    m_info.fShowZoom = zoom;
    // Position and shown size are reset first, so that the rectangle measured below starts from
    // the origin and reflects only the new size.
    SetLeftTop(0, 0, 0, 0);
    // The width ratio scales both sides. A picture 100 wide shown at 200 has ratio 2, so a turned
    // 141x141 result is shown at 282x282.
    if (ratio > 0.0)
        SetLeftTop(0, 0, int(ratio * double(GetWidth())), int(double(GetHeight()) * ratio));
    // Keep the centre of the layer's on-screen rectangle.
    const RECT after = ScreenRect(*this);
    // If the layer covered 100..300 on screen and is now 282 wide, left becomes 100 + 100 - 141 =
    // 59, which keeps the centre at 200.
    double left = double(before.left + (before.right - before.left) / 2 - (after.right - after.left) / 2);
    double top = double(before.top + (before.bottom - before.top) / 2 - (after.bottom - after.top) / 2);
    // The rectangles are in zoomed units while SetLeftTop takes unzoomed ones: 59 at zoom 2
    // becomes 29.5, cut to 29. A zoom of 0 is passed over, as it cannot be divided by.
    if (zoom != 0.0) {
        left *= 1.0 / zoom;
        top *= 1.0 / zoom;
    }
    SetLeftTop(int(left), int(top), m_info.nShowWidth, m_info.nShowHeight);
    // The point count and the points are carried over together, and only when there are at least
    // three.
    if (kept.m_nPathPoints > 2) {
        m_nPathPoints = kept.m_nPathPoints;
        std::memcpy(m_ptPath, kept.m_ptPath, sizeof(m_ptPath));
    }
    m_nPathType = kept.m_nPathType;
    m_bFrameOutside = kept.m_bFrameOutside ? 1 : 0;
    m_nCornerRadius = kept.m_nCornerRadius;
    m_textInfo = kept.m_textInfo;
    m_info.crLine = kept.m_info.crLine;
    m_info.crFill = kept.m_info.crFill;
}

bool PxImage::Skew(float xgain, float ygain, long xpivot, long ypivot, bool interpolate)
{
    if (!IsValid())
        return false;
    if (!arglimits::Finite(xgain) || !arglimits::Finite(ygain))
        return Fail(arglimits::kBadArgument);
    // Within these bounds every source point, however far outside, still fits a long.
    xgain = arglimits::Clamp(xgain, float(arglimits::kPosition));
    ygain = arglimits::Clamp(ygain, float(arglimits::kPosition));
    xpivot = arglimits::Clamp(xpivot, arglimits::kPosition);
    ypivot = arglimits::Clamp(ypivot, arglimits::kPosition);
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    const bool indexed = IsIndexed(), alpha = copy.AlphaIsValid();
    auto body = [&](long y) {
        const BYTE* sel = pixelarea::SelectionRow(*this, y);
        for (long x = area.left; x < area.right; ++x) {
            // Unselected pixels are skipped and stay as WorkingCopy left them in copy. A null row
            // pointer means there is no mask to test.
            if (sel && !sel[x])
                continue;
            // The shift grows with the distance from the pivot line: with xgain 0.5 a row 10 above
            // ypivot reads 5 columns further on. The pivot point itself maps to itself.
            const float nx = float(x) + xgain * float(y - ypivot);
            const float ny = float(y) + ygain * float(x - xpivot);
            if (interpolate) {
                const RGBQUAD c = GetPixelColorInterpolated(nx, ny, PXI_BILINEAR, PXOF_BACKGROUND, nullptr);
                copy.SetPixelColorUnchecked(x, y, c, false);
                if (alpha)
                    copy.AlphaSet(x, y, c.rgbReserved);
                continue;
            }
            // The fraction is cut off, so 7.9 reads pixel 7.
            const long sx = long(nx), sy = long(ny);
            // Copying the index avoids a palette search and keeps the exact entry. No colour cache
            // is involved, so this case may run on several threads.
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
    // An escape only ends the row loop. What was done by then is still transferred, and the call
    // returns true.
    Transfer(copy, true);
    return true;
}

bool PxImage::Distort(long type, long radius, float amount)
{
    if (!IsValid())
        return false;
    if (!arglimits::Finite(amount))
        return Fail(arglimits::kBadArgument);
    radius = arglimits::Clamp(radius, arglimits::kPosition);
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    DistortParams p;
    p.type = type;
    // The centre is that of the whole image, even when a selection limits the area being changed.
    p.cx = long(GetWidth()) / 2;
    p.cy = long(GetHeight()) / 2;
    p.xmax = area.right;
    p.ymax = area.top;
    // Radius 0 means automatic: the distance from the centre to the area's left-bottom corner. For
    // a whole 200x100 image that is sqrt(100 * 100 + 50 * 50), cut to 111.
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
            // Source points are read from this image and results go to copy, so no pixel is built
            // from one already distorted and rows do not depend on each other.
            DistortSource(p, x, y, tx, ty);
            if (indexed)
                copy.SetPixelIndexUnchecked(x, y, GetPixelIndex(tx, ty));
            else
                copy.SetPixelColorUnchecked(x, y, GetPixelColor(tx, ty, false), false);
            if (alpha)
                copy.AlphaSet(x, y, AlphaGet(tx, ty));
        }
    }, [this](long v) { SetProgress(v); }, [this] { return GetEscape() != 0; });
    Transfer(copy, true);
    return true;
}

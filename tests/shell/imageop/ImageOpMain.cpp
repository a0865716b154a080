// Runs one of the designer's image commands on a picture file with the image library's own
// operation and writes the result as PNG, for the menu tests to hold the program's result against.
#include "PxImage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// The weights must number size times size, 9 for a size of 3 and 25 for 5, as nothing here checks
// the count. The list is copied into a vector because its own elements are const, while the filter
// is handed a pointer from data().
bool Kernel(PxImage& img, std::initializer_list<int32_t> k, long size, long factor, long offset)
{
    std::vector<int32_t> v(k);
    return img.Filter(v.data(), size, factor, offset);
}

// The ellipse transform: the square picture is mapped onto the disc and stretched back.
bool Ellipse(PxImage& img)
{
    // Pixels are read from this copy: img is overwritten as the loops go, and a later pixel may
    // sample a place already rewritten.
    PxImage src(img);
    const float w = float(img.GetWidth()), h = float(img.GetHeight());
    // Scaling x by a = h / w makes the picture a square of side h for the distance maths; dividing
    // by a at the end undoes it.
    const float cx = w * 0.5f, cy = h * 0.5f, a = h / w;
    for (long i = 0; i < long(h); ++i)
        for (long j = 0; j < long(w); ++j) {
            float x = (float(j) - cx) * a, y = float(i) - cy;
            // The centre has no direction and would divide by zero below, so it maps to itself.
            if (x != 0 || y != 0) {
                const float d = std::sqrt(x * x + y * y);
                // The larger coordinate grows to the distance d. In a 100x100 picture, column 74,
                // row 82 gives x = 24, y = 32, d = 40, s = 1.25, so the source is (80, 90). Where
                // d exceeds half the height, the source lies outside the picture and the
                // background mode applies.
                const float s = std::fabs(y) < std::fabs(x) ? d / std::fabs(x) : d / std::fabs(y);
                x *= s;
                y *= s;
            }
            img.SetPixelColor(j, i, src.GetPixelColorInterpolated(x / a + cx, y + cy, PXI_BILINEAR, PXOF_BACKGROUND));
        }
    return true;
}

const std::map<std::string, std::function<bool(PxImage&)>>& Operations()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. Keys
    // match exactly, case included.
    static const std::map<std::string, std::function<bool(PxImage&)>> ops = {
        {"brighten", [](PxImage& i) { return i.Light(20, 0); }},
        {"darken", [](PxImage& i) { return i.Light(-20, 0); }},
        {"contrast-up", [](PxImage& i) { return i.Light(0, 25); }},
        {"contrast-down", [](PxImage& i) { return i.Light(0, -25); }},
        {"equalize", [](PxImage& i) { return i.HistogramEqualize(); }},
        {"normalize", [](PxImage& i) { return i.HistogramNormalize(); }},
        {"log", [](PxImage& i) { return i.HistogramLog(); }},
        {"root", [](PxImage& i) { return i.HistogramRoot(); }},
        {"stretch0", [](PxImage& i) { return i.HistogramStretch(0, 0.0); }},
        {"stretch1", [](PxImage& i) { return i.HistogramStretch(1, 0.0); }},
        {"stretch2", [](PxImage& i) { return i.HistogramStretch(2, 0.0); }},
        {"blur", [](PxImage& i) { return Kernel(i, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 9, 0); }},
        {"blur-more", [](PxImage& i) { return Kernel(i, {1, 1, 1, 1, 8, 1, 1, 1, 1}, 3, 16, 0); }},
        {"gauss3", [](PxImage& i) { return Kernel(i, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, 16, 0); }},
        {"gauss5", [](PxImage& i) {
             // The 25 weights add up to 52 (4 + 12 + 20 + 12 + 4), the factor passed.
             return Kernel(i, {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}, 5, 52, 0);
         }},
        {"sharpen", [](PxImage& i) { return Kernel(i, {-1, -1, -1, -1, 15, -1, -1, -1, -1}, 3, 7, 0); }},
        {"emboss", [](PxImage& i) { return Kernel(i, {0, 0, -1, 0, 0, 0, 1, 0, 0}, 3, 0, 127); }},
        {"edge-filter", [](PxImage& i) { return Kernel(i, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 3, -1, 255); }},
        {"median", [](PxImage& i) { return i.Median(3); }},
        {"edge", [](PxImage& i) { return i.Edge(2); }},
        {"contour", [](PxImage& i) { return i.Contour(); }},
        {"erode", [](PxImage& i) { return i.Erode(2); }},
        {"dilate", [](PxImage& i) { return i.Dilate(2); }},
        {"pinch", [](PxImage& i) { return i.Distort(1, 0, 100.0f); }},
        {"punch", [](PxImage& i) { return i.Distort(0, 0, 100.0f); }},
        {"twirl", [](PxImage& i) { return i.Distort(2, 0, 100.0f); }},
        {"cylinder", [](PxImage& i) { return i.Distort(3, 0, 100.0f); }},
        {"bathroom", [](PxImage& i) { return i.Distort(4, 0, 1.0f); }},
        {"ellipse", Ellipse},
        {"false-colour", [](PxImage& i) {
             // Only a colour picture is converted first; if that fails, the palette is left alone.
             if (!i.IsGrayScale() && !i.GrayScale())
                 return false;
             i.HuePalette(1.0f);
             return true;
         }},
    };
    return ops;
}

}   // namespace

// Exits with 2 for a wrong call, before any picture is opened, and with 1 when loading, the
// operation or saving fails.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s operation in out.png\n", argv[0]);
        return 2;
    }
    const auto& ops = Operations();
    const auto op = ops.find(argv[1]);
    if (op == ops.end()) {
        std::fprintf(stderr, "unknown operation %s\n", argv[1]);
        return 2;
    }
    PxImage img(argv[2], PXIMAGE_FORMAT_UNKNOWN);
    // The order matters: the operation runs only on a loaded picture, and a failed one never
    // reaches Save.
    if (!img.IsValid() || !op->second(img) || !img.Save(argv[3], PXIMAGE_FORMAT_PNG)) {
        std::fprintf(stderr, "%s failed on %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}

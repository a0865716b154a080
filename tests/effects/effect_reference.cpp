// The library's own result of an effect, compared with a picture the designer saved:
//   effect_reference ORIGINAL SAVED light BRIGHTNESS
//   effect_reference ORIGINAL SAVED softskin STRENGTH COLORREF TOLERANCE HIGHLIGHT
//   effect_reference ORIGINAL SAVED colorize COLORREF
// Exits 0 when every pixel of SAVED equals the effect applied to ORIGINAL, else 1.
#include "PxImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    PxImage original, saved;
    if (!original.Load(argv[1], PXIMAGE_FORMAT_PNG) || !saved.Load(argv[2], PXIMAGE_FORMAT_PNG)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    const std::string op = argv[3];
    auto arg = [&](int i) { return i < argc ? std::atol(argv[i]) : 0L; };
    if (op == "light") {
        original.Light(arg(4), 0);
    } else if (op == "softskin") {
        original.SelectionAddColor(COLORREF(arg(5)), BYTE(arg(6)));
        original.SelectiveBlur(float(arg(4) * 0.1), 25, nullptr);
        original.Light(arg(7), 0);
        original.SmoothSelectionEdge(2);
        original.SelectionDelete();
    } else if (op == "colorize") {
        // The colourise job greys the picture first; the colour picked on the screen, in the
        // library's order, gives the hue and saturation.
        const COLORREF c = COLORREF(arg(4));
        original.GrayScale();
        const RGBQUAD hsl = PxImage::RGBtoHSL(RGBQUAD{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
        original.Colorize(hsl.rgbRed, hsl.rgbGreen, 1.0f);
    } else {
        return 2;
    }
    if (original.GetWidth() != saved.GetWidth() || original.GetHeight() != saved.GetHeight()) {
        std::fprintf(stderr, "sizes differ\n");
        return 1;
    }
    long differing = 0;
    for (long y = 0; y < long(saved.GetHeight()); ++y)
        for (long x = 0; x < long(saved.GetWidth()); ++x) {
            const RGBQUAD a = original.GetPixelColor(x, y), b = saved.GetPixelColor(x, y);
            if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) {
                if (differing++ == 0)
                    std::fprintf(stderr, "first difference at %ld,%ld: %d,%d,%d in place of %d,%d,%d\n", x, y,
                                 b.rgbRed, b.rgbGreen, b.rgbBlue, a.rgbRed, a.rgbGreen, a.rgbBlue);
            }
        }
    std::fprintf(stderr, "%ld pixels differ\n", differing);
    return differing ? 1 : 0;
}

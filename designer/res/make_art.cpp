// Draws the picture designer's own art into the shipped data folder: the splash
// "welcome.bmp" (written by the image library), the template logo "mblogo.png" and the
// default photo frame "default.tvk" (written by the layered-file serializer).
#include "PxImage.h"
#include "TvcObject.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Each of the three writers makes a cairo image surface, has a Draw function paint on it and
// stores the result, keeping ownership of the surface throughout. The logo is saved straight from
// its surface. The splash and the frame are first copied pixel by pixel into a PxImage, which
// turns the rows over, because their file formats are written from that class. Each writer reports
// success as a bool, and main combines the three into the exit code.
constexpr int kSplashWidth = 500;
constexpr int kSplashHeight = 300;
constexpr int kLogoSize = 48;
constexpr int kFrameSize = 320;   // the frame's pieces: corners and edge middles of 40 pixels
constexpr const char* kFont = "WenQuanYi Zen Hei, Noto Sans CJK SC, sans";

// The text takes whatever source colour the caller has set on the context, and (x, y) is the top
// left corner of the layout, not the baseline.
void DrawText(cairo_t* cr, const char* text, int size, bool bold, double x, double y)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    // An absolute size is in device units, so the screen's resolution does not alter it. Pango
    // counts in 1/1024 steps: size 22 is passed as 22528.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // The layout took its own copy of the description when it was set, so this one is still ours
    // to free.
    pango_font_description_free(font);
    g_object_unref(layout);
}

// A blue sky with a paint stroke, the program's name and a line on what it is for.
void DrawSplash(cairo_t* cr)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kSplashHeight);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.38, 0.66);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.62, 0.80, 0.95);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this gives up only the local one.
    cairo_pattern_destroy(sky);

    // Round caps reach half the line width, 13 pixels, past each end of the curve, and still stay
    // inside the picture.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 26);
    cairo_set_source_rgba(cr, 0.98, 0.78, 0.25, 0.9);
    cairo_move_to(cr, 40, 230);
    cairo_curve_to(cr, 160, 170, 300, 290, 460, 210);
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, 1, 1, 1);
    DrawText(cr, "绘绘", 64, true, 40, 40);
    DrawText(cr, "网店设计专家  V 2.0 Beta", 22, false, 44, 128);
    cairo_set_source_rgb(cr, 0.10, 0.20, 0.36);
    DrawText(cr, "泰斯万 网店助理", 16, false, 44, 260);
}

// A small frame with a picture mark, on transparent ground: drawn on placeholder layers.
void DrawLogo(cairo_t* cr)
{
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    // With the SOURCE operator the transparent colour replaces what is there; under OVER, painting
    // with alpha 0 would change nothing. OVER is put back afterwards so that the shapes blend
    // normally.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0.01, 0.28, 0.67, 0.85);
    cairo_rectangle(cr, 4, 8, 40, 32);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Four pixels smaller on each side than the rectangle before it, which leaves a blue rim 4
    // pixels wide.
    cairo_rectangle(cr, 8, 12, 32, 24);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.98, 0.70, 0.20);
    cairo_arc(cr, 32, 18, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.20, 0.55, 0.30);
    cairo_move_to(cr, 9, 35);
    cairo_line_to(cr, 20, 22);
    cairo_line_to(cr, 28, 30);
    cairo_line_to(cr, 33, 26);
    cairo_line_to(cr, 39, 35);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The splash goes through the image library's own BMP writer: 24 bits, rows bottom-up.
bool WriteSplash(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSplashWidth, kSplashHeight);
    cairo_t* cr = cairo_create(surface);
    DrawSplash(cr);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);

    PxImage image(kSplashWidth, kSplashHeight, 24, PXIMAGE_FORMAT_BMP);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSplashHeight; y++) {
        const unsigned char* row = data + y * stride;
        for (int x = 0; x < kSplashWidth; x++) {
            // Cairo keeps each pixel as a native 32-bit word, so on a little-endian machine the
            // bytes come as blue, green, red, the order RGBQUAD expects. The fourth byte is unused
            // in RGB24.
            RGBQUAD c{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 0};
            // Cairo's row 0 is the top one, while the image counts from the bottom: row 0 goes to
            // 299 and row 299 to 0.
            image.SetPixelColor(x, kSplashHeight - 1 - y, c);
        }
    }
    // The data pointer dies with the surface, so this has to follow the copying loop.
    cairo_surface_destroy(surface);
    if (!image.Save(path.c_str(), PXIMAGE_FORMAT_BMP)) {
        std::fprintf(stderr, "make_art: %s: %s\n", path.c_str(), image.GetLastError());
        return false;
    }
    return true;
}

// The surface is ARGB32 so that the transparent ground survives; cairo's PNG writer undoes the
// premultiplied alpha itself.
bool WriteLogo(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLogoSize, kLogoSize);
    cairo_t* cr = cairo_create(surface);
    DrawLogo(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
    return ok;
}

// A gilded border with a darker inner line and round ornaments in the corners, on a
// transparent middle.
void DrawFrame(cairo_t* cr, int size)
{
    // For size 320 the border is 20 pixels wide, half of a 40-pixel corner piece.
    const double border = size / 16.0;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    cairo_pattern_t* gold = cairo_pattern_create_linear(0, 0, size, size);
    cairo_pattern_add_color_stop_rgb(gold, 0.0, 0.93, 0.80, 0.45);
    cairo_pattern_add_color_stop_rgb(gold, 0.5, 0.72, 0.52, 0.20);
    cairo_pattern_add_color_stop_rgb(gold, 1.0, 0.95, 0.84, 0.52);
    cairo_set_source(cr, gold);
    // Under the even-odd rule the area inside both rectangles counts as outside, so only the ring
    // between them is gilded. The default winding rule would fill the middle too, since both run
    // the same way round.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, size, size);
    cairo_rectangle(cr, border, border, size - 2 * border, size - 2 * border);
    cairo_fill(cr);
    cairo_pattern_destroy(gold);

    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 0.45, 0.30, 0.10);
    // At size 320 this path runs from 19 to 301. The 2-pixel line covers 18 to 20, so it ends
    // exactly at the inner edge of the gold.
    cairo_rectangle(cr, border - 1, border - 1, size - 2 * border + 2, size - 2 * border + 2);
    cairo_stroke(cr);
    cairo_rectangle(cr, 1, 1, size - 2, size - 2);
    cairo_stroke(cr);

    // With a border of 20 the radius is 18. Around a centre at 20, the circle and its outline span
    // 1 to 39, so an ornament fits whole into its 40-pixel corner piece.
    const double r = border * 0.9;
    const double centres[4][2] = {{border, border}, {size - border, border}, {border, size - border},
                                  {size - border, size - border}};
    for (const auto& c : centres) {
        cairo_arc(cr, c[0], c[1], r, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.80, 0.20, 0.18);
        // Keeps the path, so that the stroke below outlines the same circle.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.30, 0.10);
        cairo_stroke(cr);
    }
}

// The pieces of a frame of width w and height h, as the frame-border tool places them.
void SetFrameGeometry(PxImage& image, LONG w, LONG h)
{
    PxFrameGeometry& g = image.GetFrameGeometry();
    // The shorter side decides, so pieces stay square: 320 by 320 gives 40, and 400 by 240 gives
    // min(50, 30) = 30.
    LONG s = std::min(w / 8, h / 8);
    g.rcTopLeft = RECT{0, 0, s, s};
    g.rcTopRight = RECT{w - s, 0, w, s};
    g.rcBottomLeft = RECT{0, h - s, s, h};
    g.rcBottomRight = RECT{w - s, h - s, w, h};
    // These are four margins, not the corners of a rectangle: half a piece on each side, 20 for
    // the default frame.
    g.rcInset = RECT{s / 2, s / 2, s / 2, s / 2};
    // Centres the edge pieces. For 320 and s = 40 both are 140, so the top piece spans x from 140
    // to 180.
    LONG mx = (w - s) / 2, my = (h - s) / 2;
    g.rcLeft = RECT{0, my, s, my + s};
    g.rcRight = RECT{w - s, my, w, my + s};
    g.rcTop = RECT{mx, 0, mx + s, s};
    g.rcBottom = RECT{mx, h - s, mx + s, h};
    image.SetFrameKind(PXFRAME_GEOMETRY);
}

// A photo-frame template as the frame maker stores one: a picture without pixels of its own
// whose eight layers are the pieces, clockwise from the top-left corner, and which keeps its
// frame geometry.
bool WriteDefaultFrame(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFrameSize, kFrameSize);
    cairo_t* cr = cairo_create(surface);
    DrawFrame(cr, kFrameSize);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    PxImage picture(kFrameSize, kFrameSize, 24, PXIMAGE_FORMAT_PNG);
    picture.AlphaCreate(0);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kFrameSize; y++) {
        for (int x = 0; x < kFrameSize; x++) {
            const unsigned char* p = data + y * stride + x * 4;
            const int a = p[3];
            // Cairo keeps colours premultiplied by alpha.
            auto unmultiply = [a](int c) { return BYTE(a ? std::min(255, c * 255 / a) : 0); };
            // Divides the alpha back out: a stored 100 at alpha 128 becomes 100 * 255 / 128 = 199.
            // Alpha 0 gives 0 instead of dividing by zero, and the result is capped at 255 before
            // it is narrowed to a byte.
            RGBQUAD c{unmultiply(p[0]), unmultiply(p[1]), unmultiply(p[2]), 0};
            picture.SetPixelColor(x, kFrameSize - 1 - y, c);
            picture.AlphaSet(x, kFrameSize - 1 - y, BYTE(a));
        }
    }
    cairo_surface_destroy(surface);

    PxImage frame(kFrameSize, kFrameSize, 24, PXIMAGE_FORMAT_PNG, false);
    SetFrameGeometry(frame, kFrameSize, kFrameSize);
    const PxFrameGeometry& g = frame.GetFrameGeometry();
    const RECT pieces[8] = {g.rcTopLeft, g.rcTop, g.rcTopRight, g.rcRight,
                            g.rcBottomRight, g.rcBottom, g.rcBottomLeft, g.rcLeft};
    for (int k = 0; k < 8; k++) {
        const RECT& r = pieces[k];
        if (!frame.LayerCreate(k))
            return false;
        PxImage* layer = frame.GetLayer(k);
        layer->CopyRectFrom(&picture, r.left, r.top, r.right, r.bottom);
        layer->SetShowZoom(1.0);
        // Puts the layer back where its piece was cut from, for example at (280, 0) for the top
        // right corner.
        layer->SetLeftTop(r.left, r.top, 0, 0);
    }
    CTvcObject object;
    // Points at the local frame, which is declared earlier and therefore outlives the object.
    object.m_pImage = &frame;
    std::string error;
    if (!SerializeToFile(path, object, &error)) {
        std::fprintf(stderr, "make_art: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 that at least one file failed and 0 that all were written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tesvan_make_art DATA_FOLDER\n");
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    bool ok = WriteSplash(folder + "welcome.bmp");
    // The call stands to the left of &&, so this file is still attempted after an earlier failure.
    ok = WriteLogo(folder + "mblogo.png") && ok;
    ok = WriteDefaultFrame(folder + "default.tvk") && ok;
    return ok ? 0 : 1;
}

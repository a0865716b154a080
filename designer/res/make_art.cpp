// Draws the picture designer's own art into the shipped data folder: the splash
// "welcome.bmp" (written by the image library) and the template logo "mblogo.png".
#include "PxImage.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kSplashWidth = 500;
constexpr int kSplashHeight = 300;
constexpr int kLogoSize = 48;
constexpr const char* kFont = "WenQuanYi Zen Hei, Noto Sans CJK SC, sans";

void DrawText(cairo_t* cr, const char* text, int size, bool bold, double x, double y)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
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
    cairo_pattern_destroy(sky);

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
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0.01, 0.28, 0.67, 0.85);
    cairo_rectangle(cr, 4, 8, 40, 32);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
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
    cairo_surface_flush(surface);

    PxImage image(kSplashWidth, kSplashHeight, 24, PXIMAGE_FORMAT_BMP);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSplashHeight; y++) {
        const unsigned char* row = data + y * stride;
        for (int x = 0; x < kSplashWidth; x++) {
            RGBQUAD c{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 0};
            image.SetPixelColor(x, kSplashHeight - 1 - y, c);
        }
    }
    cairo_surface_destroy(surface);
    if (!image.Save(path.c_str(), PXIMAGE_FORMAT_BMP)) {
        std::fprintf(stderr, "make_art: %s: %s\n", path.c_str(), image.GetLastError());
        return false;
    }
    return true;
}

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tesvan_make_art DATA_FOLDER\n");
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    bool ok = WriteSplash(folder + "welcome.bmp");
    ok = WriteLogo(folder + "mblogo.png") && ok;
    return ok ? 0 : 1;
}

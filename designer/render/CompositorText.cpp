// The compositor's text blocks: lines drawn character by character with Pango on the canvas,
// rotated about the block's top-left corner, with a blurred shadow and an outlined border.
#include "CLayerCompositor.h"

#include "GbkText.h"
#include "GdiCanvas.h"
#include "GdiFont.h"
#include "PxImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kScreenDpi = 96;
constexpr int kShadowAlpha = 200;

long MulDiv(long a, long b, long c)
{
    return long(std::lround(double(a) * double(b) / double(c)));
}

// The non-empty pieces of a text between CR and LF characters (as strtok gives them).
std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> lines;
    std::string current;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (!current.empty())
                lines.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// The characters of a UTF-8 line, one string each.
std::vector<std::string> Characters(const std::string& utf8)
{
    std::vector<std::string> chars;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
            ++n;
        chars.push_back(utf8.substr(i, n));
        i += n;
    }
    return chars;
}

void SetSource(cairo_t* cr, COLORREF c, int alpha)
{
    cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0,
                          std::clamp(alpha, 0, 255) / 255.0);
}

// The smallest box around the pixels of a surface that are not clear; false when all are.
bool InkBox(cairo_surface_t* surface, RECT& box)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    box = RECT{w, h, -1, -1};
    for (int y = 0; data && y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        int first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while (row[last] == 0)
            --last;
        box = RECT{std::min<LONG>(box.left, first), std::min<LONG>(box.top, y), std::max<LONG>(box.right, last + 1),
                   LONG(y + 1)};
    }
    return box.right > box.left;
}

// Clips to the whole device pixels around a user-space rectangle. Outside it the picture about
// to be painted is clear (a clear pixel painted over leaves the canvas exactly as it is), so
// only the cost changes; whole pixels keep the clip from blending at its edges.
void ClipToDeviceBox(cairo_t* cr, const RECT& r)
{
    double xs[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
    double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]);
        y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]);
        y1 = std::max(y1, ys[i]);
    }
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) - std::floor(x0) + 2,
                    std::ceil(y1) - std::floor(y0) + 2);
    cairo_clip(cr);
    cairo_set_matrix(cr, &saved);
}

// One line of the block: where each character goes and how wide the measuring says it is,
// with the layouts the measuring made on the block's context (none for a space, which is
// measured as a comma), drawn again on that context rather than made anew.
struct LineLayout {
    std::vector<std::string> chars;
    std::vector<double> x;
    std::vector<double> width;
    std::vector<PangoLayout*> measured;

    LineLayout() = default;
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;
    ~LineLayout()
    {
        for (PangoLayout* layout : measured)
            if (layout)
                g_object_unref(layout);
    }
};

class TextBlockPainter {
public:
    TextBlockPainter(const PxTextInfo& info, const GdiFont& font, double zoom, SIZE shadowArea)
        : m_info(info), m_font(font), m_zoom(zoom), m_shadowArea(shadowArea)
    {
        const PangoFontDescription* desc = font.GetDescription();
        const double em = double(pango_font_description_get_size(desc)) / PANGO_SCALE;
        // The measuring and drawing of single characters pad each side by a sixth of the em.
        m_pad = em / 6.0;
    }

    // Places the characters of a line; widens the running width as the characters go.
    void Place(cairo_t* cr, const std::string& line, double& running, LineLayout& l) const
    {
        l.chars = Characters(line);
        const double step = (m_info.nTextJ - m_info.lfont.lfHeight / 2) * m_zoom;
        for (size_t i = 0; i < l.chars.size(); ++i) {
            l.measured.push_back(nullptr);
            l.width.push_back(Measure(cr, l.chars[i], l.chars[i] == " " ? nullptr : &l.measured.back()));
            if (i == 0) {
                l.x.push_back(0.0);
                continue;
            }
            l.x.push_back(l.x[i - 1] + std::trunc(l.width[i - 1]) + step);
            running = std::max(running, l.x[i] + l.width[i - 1]);
        }
    }

    void DrawShadow(cairo_t* cr, const LineLayout& l, double top) const
    {
        const int w = int(m_shadowArea.cx / 4), h = int(m_shadowArea.cy / 4);
        if (w <= 0 || h <= 0)
            return;
        cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* sc = cairo_create(small);
        const double o = m_info.nYYOffset;
        cairo_translate(sc, o * m_info.nYYX, o * m_info.nYYY);
        cairo_scale(sc, 0.25, 0.25);
        SetSource(sc, m_info.crYY, kShadowAlpha);
        ShowCharacters(sc, l, top, 0.0, false);
        cairo_destroy(sc);
        // Stretched straight (not turned), the picture is clear around its ink; only there is it
        // painted. A turned one is painted whole: its clipped painting may round differently.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const bool straight = m.xy == 0 && m.yx == 0;
        RECT ink{0, 0, w, h};
        if (straight && !InkBox(small, ink)) {
            cairo_surface_destroy(small);   // clear everywhere: painting it leaves the canvas as it is
            return;
        }
        // Drawn at a quarter of the size and stretched back: the stretching blurs it.
        cairo_save(cr);
        cairo_scale(cr, 4.0, 4.0);
        if (straight)
            ClipToDeviceBox(cr, RECT{ink.left - 1, ink.top - 1, ink.right + 1, ink.bottom + 1});
        cairo_set_source_surface(cr, small, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(small);
    }

    void DrawCharacters(cairo_t* cr, const LineLayout& l, double top) const
    {
        const int alpha = m_info.nAlpha;
        if (m_info.nBorder >= 1) {
            const double shift = double(m_info.nBorder / 3);
            cairo_new_path(cr);
            for (size_t i = 0; i < l.chars.size(); ++i) {
                PangoLayout* layout = LayoutOf(cr, l, i, true);
                cairo_move_to(cr, l.x[i] - shift + m_pad, top - shift);
                pango_cairo_layout_path(cr, layout);
                g_object_unref(layout);
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_set_line_width(cr, double(m_info.nBorder));
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            SetSource(cr, m_info.crBorder, alpha);
            cairo_stroke(cr);
        }
        SetSource(cr, m_info.fcolor, alpha);
        ShowCharacters(cr, l, top, m_pad, true);
    }

private:
    // The measured width of a character; keeps its layout in *kept when given.
    double Measure(cairo_t* cr, const std::string& ch, PangoLayout** kept) const
    {
        PangoLayout* layout = m_font.CreateLayout(cr, ch == " " ? "," : ch);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double width = double(logical.width) / PANGO_SCALE + 2 * m_pad;
        if (kept)
            *kept = layout;
        else
            g_object_unref(layout);
        return width;
    }

    // A reference to the layout of character i: the measured one on the block's own context,
    // else a new one.
    PangoLayout* LayoutOf(cairo_t* cr, const LineLayout& l, size_t i, bool blockContext) const
    {
        if (blockContext && l.measured[i])
            return static_cast<PangoLayout*>(g_object_ref(l.measured[i]));
        return m_font.CreateLayout(cr, l.chars[i]);
    }

    void ShowCharacters(cairo_t* cr, const LineLayout& l, double top, double pad, bool blockContext) const
    {
        for (size_t i = 0; i < l.chars.size(); ++i) {
            PangoLayout* layout = LayoutOf(cr, l, i, blockContext);
            cairo_move_to(cr, l.x[i] + pad, top);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
    }

    const PxTextInfo& m_info;
    const GdiFont& m_font;
    double m_zoom;
    SIZE m_shadowArea;
    double m_pad = 0;
};

}  // namespace

void CLayerCompositor::DrawTextBlock(long x, long y, GdiCanvas& dc, PxImage* layer, double zoom, int index)
{
    if (!layer)
        return;
    const PxTextInfo& info = *layer->GetTextInfo();
    LOGFONTA lf = info.lfont;
    lf.lfHeight = LONG(double(MulDiv(info.lfont.lfHeight, kScreenDpi, 72)) * zoom);
    GdiFont font(lf);
    if (!font.IsValid())
        return;

    char text[sizeof info.text + 1] = {};
    std::memcpy(text, info.text, sizeof info.text);
    std::vector<std::string> lines = SplitLines(text);
    std::string longest;
    for (const std::string& line : lines)
        if (line.size() > longest.size())
            longest = line;
    const SIZE extent = font.MeasureText(GbkToUtf8(longest));
    const SIZE lineBox = font.MeasureText("Ag");

    SIZE shadowArea = m_view.client;
    if (shadowArea.cx <= 0 || shadowArea.cy <= 0)
        shadowArea = SIZE{dc.GetWidth(), dc.GetHeight()};
    TextBlockPainter painter(info, font, zoom, shadowArea);
    double running = extent.cx + (lf.lfItalic ? 3 : 0);
    long top = 0, lastTop = 0;
    dc.Paint([&](cairo_t* cr) {
        cairo_translate(cr, double(x), double(y));
        cairo_rotate(cr, info.nRot * M_PI / 180.0);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        for (const std::string& raw : lines) {
            LineLayout l;
            painter.Place(cr, GbkToUtf8(raw), running, l);
            if (info.nYYOffset > 0)
                painter.DrawShadow(cr, l, double(top));
            painter.DrawCharacters(cr, l, double(top));
            lastTop = top;
            top = long(info.nLineHeight * zoom + double(top + lineBox.cy));
        }
    });

    const long width = long(running), height = lastTop + extent.cy;
    int left = 0, layerTop = 0;
    layer->GetLeftTop(left, layerTop);
    layer->SetLeftTop(left, layerTop, int(width + 2), int(height + 2));

    PxImage* image = m_doc.pImage;
    if (m_doc.nToolMode == kToolText && image && image->GetNumLayers() > 0 && m_view.bTextPanelVisible &&
        index == image->GetSelLayerID() && m_view.pSelection)
        *m_view.pSelection = RECT{LONG(x - 1), LONG(y - 1), LONG(x + width + 1), LONG(y + height + 1)};
}

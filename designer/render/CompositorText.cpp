// The compositor's text blocks: lines drawn character by character with Pango on the canvas,
// rotated about the block's top-left corner, with a blurred shadow and an outlined border.
#include "CLayerCompositor.h"

#include "CTextBlocks.h"

#include "GbkText.h"
#include "GdiCanvas.h"
#include "GdiFont.h"
#include "PxImage.h"
#include "RectMath.h"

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

// The characters of a UTF-8 line as a person sees them, one string each: an emoji made of
// several code points (a flag, a skin tone, a variation selector, joined people) stays one.
std::vector<std::string> Characters(const std::string& utf8)
{
    std::vector<std::string> chars;
    if (g_utf8_validate(utf8.c_str(), gssize(utf8.size()), nullptr)) {
        const glong count = g_utf8_strlen(utf8.c_str(), gssize(utf8.size()));
        std::vector<PangoLogAttr> attrs(size_t(count) + 1);
        pango_get_log_attrs(utf8.c_str(), int(utf8.size()), -1, pango_language_get_default(), attrs.data(),
                            int(attrs.size()));
        const char* start = utf8.c_str();
        const char* p = start;
        for (glong i = 0; i < count; ++i) {
            const char* next = g_utf8_next_char(p);
            if (!attrs[size_t(i) + 1].is_cursor_position && i + 1 < count) {
                p = next;
                continue;
            }
            chars.emplace_back(start, size_t(next - start));
            start = p = next;
        }
        return chars;
    }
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

// Shows a character drawn from a colour font, which keeps its own colours whatever the source:
// drawn apart, it is laid over as the source's shape (a shadow follows the glyph as for any
// character) or in its colours at the source's opacity. Only the character's box is drawn apart.
void ShowColourCharacter(cairo_t* cr, PangoLayout* layout, double x, double y, bool asShape)
{
    double r = 0, g = 0, b = 0, alpha = 1;
    const bool solid = cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &alpha) == CAIRO_STATUS_SUCCESS;
    if (!asShape && (!solid || alpha >= 1.0)) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        return;
    }
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    cairo_save(cr);
    cairo_rectangle(cr, x + ink.x - 2, y + ink.y - 2, ink.width + 4, ink.height + 4);
    cairo_clip(cr);
    cairo_push_group(cr);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_pattern_t* glyph = cairo_pop_group(cr);
    if (asShape) {
        cairo_mask(cr, glyph);
    } else {
        cairo_set_source(cr, glyph);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(glyph);
    cairo_restore(cr);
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

// The whole device pixels around a user-space rectangle, with a pixel to spare on each side.
RECT DeviceBox(cairo_t* cr, const RECT& r)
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
    return RECT{LONG(std::floor(x0) - 1), LONG(std::floor(y0) - 1), LONG(std::ceil(x1) + 1), LONG(std::ceil(y1) + 1)};
}

// Clips to the device box around a user-space rectangle. Outside it the picture about to be
// painted is clear (a clear pixel painted over leaves the canvas exactly as it is), so only the
// cost changes; whole pixels keep the clip from blending at its edges.
void ClipToDeviceBox(cairo_t* cr, const RECT& r)
{
    const RECT box = DeviceBox(cr, r);
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    cairo_set_matrix(cr, &saved);
}

using Line = CTextBlocks::Line;
using Block = CTextBlocks::Block;

class TextBlockPainter {
public:
    explicit TextBlockPainter(const Block& block)
        : m_info(block.info), m_font(block.font), m_zoom(block.zoom), m_shadowArea(block.area)
    {
        const PangoFontDescription* desc = m_font.GetDescription();
        const double em = double(pango_font_description_get_size(desc)) / PANGO_SCALE;
        // The measuring and drawing of single characters pad each side by a sixth of the em.
        m_pad = em / 6.0;
    }

    // Places the characters of a line; widens the running width as the characters go. The
    // spacing pulls characters together by half the font's height, more than the padding of a
    // measured character at large sizes: a character is then moved right just enough that its
    // ink starts a pixel after the ink of the one before.
    void Place(cairo_t* cr, const std::string& line, double& running, Line& l) const
    {
        l.chars = Characters(line);
        const double step = (m_info.nTextJ - m_info.lfont.lfHeight / 2) * m_zoom;
        Ink previous;
        for (size_t i = 0; i < l.chars.size(); ++i) {
            l.measured.push_back(nullptr);
            Ink ink;
            l.width.push_back(Measure(cr, l.chars[i], l.chars[i] == " " ? nullptr : &l.measured.back(), &ink));
            l.colour.push_back(l.measured.back() && GdiFont::HasColourGlyphs(l.measured.back()));
            if (i == 0) {
                l.x.push_back(0.0);
            } else {
                double x = l.x[i - 1] + std::trunc(l.width[i - 1]) + step;
                if (previous.width > 0 && ink.width > 0)
                    x = std::max(x, std::ceil(l.x[i - 1] + previous.left + previous.width + 1.0 - ink.left));
                l.x.push_back(x);
                running = std::max(running, l.x[i] + l.width[i - 1]);
            }
            previous = ink;
        }
    }

    // The line's shadow drawn at a quarter of the view's size, and its ink.
    void MakeShadow(Line& l) const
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
        ShowCharacters(sc, l, double(l.top), m_pad, false, true);
        cairo_destroy(sc);
        l.shadow = small;
        l.shadowClear = !InkBox(small, l.ink);
    }

    void DrawShadow(cairo_t* cr, Line& l) const
    {
        if (!l.shadow)
            return;
        // Stretched straight (not turned), the picture is clear around its ink; only there is it
        // painted. A turned one is painted whole: its clipped painting may round differently.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const bool straight = m.xy == 0 && m.yx == 0;
        if (straight && l.shadowClear)
            return;   // clear everywhere: painting it leaves the canvas as it is
        if (straight && m.xx == 1 && m.yy == 1 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0) &&
            PaintStretched(cr, l, m))
            return;
        // Drawn at a quarter of the size and stretched back: the stretching blurs it.
        cairo_save(cr);
        cairo_scale(cr, 4.0, 4.0);
        if (straight)
            ClipToDeviceBox(cr, RECT{l.ink.left - 1, l.ink.top - 1, l.ink.right + 1, l.ink.bottom + 1});
        cairo_set_source_surface(cr, l.shadow, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    // Paints the shadow from its stretched copy, made on the first call: for a block at whole
    // device pixels the stretching samples the same points wherever the block lies, so the
    // copy holds exactly the colours the stretching would lay over the canvas there.
    static bool PaintStretched(cairo_t* cr, Line& l, const cairo_matrix_t& m)
    {
        const double ox = m.x0, oy = m.y0;
        if (!l.stretched) {
            cairo_save(cr);
            cairo_scale(cr, 4.0, 4.0);
            RECT box = DeviceBox(cr, RECT{l.ink.left - 1, l.ink.top - 1, l.ink.right + 1, l.ink.bottom + 1});
            cairo_restore(cr);
            OffsetRectBy(box, -LONG(ox), -LONG(oy));
            cairo_surface_t* copy =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(box.right - box.left), int(box.bottom - box.top));
            cairo_t* c = cairo_create(copy);
            cairo_translate(c, double(-box.left), double(-box.top));
            cairo_scale(c, 4.0, 4.0);
            cairo_set_source_surface(c, l.shadow, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_BILINEAR);
            cairo_paint(c);
            cairo_destroy(c);
            cairo_surface_flush(copy);
            if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(copy);
                return false;
            }
            l.stretched = copy;
            l.stretchedBox = box;
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, l.stretched, ox + double(l.stretchedBox.left), oy + double(l.stretchedBox.top));
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        return true;
    }

    void DrawCharacters(cairo_t* cr, Line& l) const
    {
        const double top = double(l.top);
        const int alpha = m_info.nAlpha;
        if (m_info.nBorder >= 1) {
            BorderPath(cr, l);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_set_line_width(cr, double(m_info.nBorder));
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            SetSource(cr, m_info.crBorder, alpha);
            cairo_stroke(cr);
        }
        SetSource(cr, m_info.fcolor, alpha);
        ShowCharacters(cr, l, top, m_pad, true, false);
    }

    // Makes the current path the outline of the line's characters for the border: the kept one
    // when the block's origin falls on the same device point (the path is kept in device space,
    // so it is exactly the one made anew there), else a new one, which is then kept.
    void BorderPath(cairo_t* cr, Line& l) const
    {
        double ox = 0, oy = 0;
        cairo_user_to_device(cr, &ox, &oy);
        const POINT at{LONG(std::lround(ox)), LONG(std::lround(oy))};
        const bool whole = ox == double(at.x) && oy == double(at.y);
        cairo_matrix_t userSpace;
        cairo_get_matrix(cr, &userSpace);
        cairo_new_path(cr);
        if (l.border && whole && at.x == l.borderAt.x && at.y == l.borderAt.y) {
            cairo_identity_matrix(cr);
            cairo_append_path(cr, l.border);
            cairo_set_matrix(cr, &userSpace);
            return;
        }
        const double shift = double(m_info.nBorder / 3);
        for (size_t i = 0; i < l.chars.size(); ++i) {
            PangoLayout* layout = LayoutOf(cr, l, i, true);
            cairo_move_to(cr, l.x[i] - shift + m_pad, double(l.top) - shift);
            pango_cairo_layout_path(cr, layout);
            g_object_unref(layout);
        }
        if (l.border)
            cairo_path_destroy(l.border);
        l.border = nullptr;
        if (!whole)
            return;
        cairo_identity_matrix(cr);
        cairo_path_t* kept = cairo_copy_path(cr);
        cairo_set_matrix(cr, &userSpace);
        if (kept->status == CAIRO_STATUS_SUCCESS) {
            l.border = kept;
            l.borderAt = at;
        } else {
            cairo_path_destroy(kept);
        }
    }

    // Lays the block's lines out on the canvas's context, with their shadows.
    void LayOut(cairo_t* cr, Block& block) const
    {
        char text[sizeof m_info.text + 1] = {};
        std::memcpy(text, m_info.text, sizeof m_info.text);
        block.running = block.extent.cx + (block.info.lfont.lfItalic ? 3 : 0);
        long top = 0;
        for (const std::string& raw : SplitLines(text)) {
            auto l = std::make_unique<Line>();
            l->top = top;
            Place(cr, GbkToUtf8(raw), block.running, *l);
            if (m_info.nYYOffset > 0)
                MakeShadow(*l);
            block.lastTop = top;
            top = long(m_info.nLineHeight * m_zoom + double(top + block.lineBox.cy));
            block.lines.push_back(std::move(l));
        }
        cairo_get_matrix(cr, &block.layoutsFor);
        block.laidOut = true;
    }

    // Brings the layouts kept from an earlier frame up to this frame's context. Pango lays a
    // layout out anew on every such update, so it is made only when the drawing matrix moved.
    static void Refresh(cairo_t* cr, Block& block)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const cairo_matrix_t& was = block.layoutsFor;
        if (m.xx == was.xx && m.yx == was.yx && m.xy == was.xy && m.yy == was.yy && m.x0 == was.x0 && m.y0 == was.y0)
            return;
        block.layoutsFor = m;
        for (const auto& l : block.lines)
            for (PangoLayout* layout : l->measured)
                if (layout)
                    pango_cairo_update_layout(cr, layout);
    }

private:
    // Where a character's ink lies across, from its layout's origin; width 0 without ink.
    struct Ink {
        double left = 0, width = 0;
    };

    // The measured width of a character; keeps its layout in *kept when given, and tells where
    // its ink lies (none for a blank).
    double Measure(cairo_t* cr, const std::string& ch, PangoLayout** kept, Ink* ink) const
    {
        PangoLayout* layout = m_font.CreateLayout(cr, ch == " " ? "," : ch);
        PangoRectangle inked, logical;
        pango_layout_get_extents(layout, &inked, &logical);
        if (ch != " ")
            *ink = Ink{double(inked.x) / PANGO_SCALE, double(inked.width) / PANGO_SCALE};
        const double width = double(logical.width) / PANGO_SCALE + 2 * m_pad;
        if (kept)
            *kept = layout;
        else
            g_object_unref(layout);
        return width;
    }

    // A reference to the layout of character i: the measured one on the block's own context,
    // else a new one.
    PangoLayout* LayoutOf(cairo_t* cr, const Line& l, size_t i, bool blockContext) const
    {
        if (blockContext && l.measured[i])
            return static_cast<PangoLayout*>(g_object_ref(l.measured[i]));
        return m_font.CreateLayout(cr, l.chars[i]);
    }

    // Shows the line's characters in the source; a shadow (asShape) takes the shape of a colour
    // character rather than its colours.
    void ShowCharacters(cairo_t* cr, const Line& l, double top, double pad, bool blockContext, bool asShape) const
    {
        for (size_t i = 0; i < l.chars.size(); ++i) {
            PangoLayout* layout = LayoutOf(cr, l, i, blockContext);
            if (l.colour[i]) {
                ShowColourCharacter(cr, layout, l.x[i] + pad, top, asShape);
            } else {
                cairo_move_to(cr, l.x[i] + pad, top);
                pango_cairo_show_layout(cr, layout);
            }
            g_object_unref(layout);
        }
    }

    const PxTextInfo& m_info;
    const GdiFont& m_font;
    double m_zoom;
    SIZE m_shadowArea;
    double m_pad = 0;
};

// A block of the layer's text at a zoom, its font and measures made, its lines not yet laid out;
// null when the font cannot be made.
std::unique_ptr<Block> NewBlock(const PxTextInfo& info, double zoom, SIZE shadowArea)
{
    LOGFONTA lf = info.lfont;
    lf.lfHeight = LONG(double(MulDiv(info.lfont.lfHeight, kScreenDpi, 72)) * zoom);
    auto block = std::make_unique<Block>(info, lf, zoom, shadowArea);
    if (!block->font.IsValid())
        return nullptr;
    char text[sizeof info.text + 1] = {};
    std::memcpy(text, info.text, sizeof info.text);
    std::string longest;
    for (const std::string& line : SplitLines(text))
        if (line.size() > longest.size())
            longest = line;
    block->extent = block->font.MeasureText(GbkToUtf8(longest));
    block->lineBox = block->font.MeasureText("Ag");
    return block;
}

}  // namespace

void CLayerCompositor::DrawTextBlock(long x, long y, GdiCanvas& dc, PxImage* layer, double zoom, int index,
                                     bool screen)
{
    if (!layer)
        return;
    const PxTextInfo& info = *layer->GetTextInfo();
    // A copy, a save or a merge draws the whole design: a window smaller than the text would
    // cut its shadow off.
    SIZE shadowArea = screen ? m_view.client : SIZE{};
    if (shadowArea.cx <= 0 || shadowArea.cy <= 0)
        shadowArea = SIZE{dc.GetWidth(), dc.GetHeight()};
    Block* kept = m_texts ? m_texts->Find(layer, info, zoom, shadowArea) : nullptr;
    std::unique_ptr<Block> fresh;
    if (!kept) {
        fresh = NewBlock(info, zoom, shadowArea);
        if (!fresh)
            return;
    }
    Block& block = kept ? *kept : *fresh;
    const TextBlockPainter painter(block);
    dc.Paint([&](cairo_t* cr) {
        cairo_translate(cr, double(x), double(y));
        cairo_rotate(cr, info.nRot * M_PI / 180.0);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        if (block.laidOut)
            TextBlockPainter::Refresh(cr, block);
        else
            painter.LayOut(cr, block);
        for (const auto& l : block.lines) {
            painter.DrawShadow(cr, *l);
            painter.DrawCharacters(cr, *l);
        }
    });
    if (fresh && m_texts)
        m_texts->Keep(layer, std::move(fresh));

    const long width = long(block.running), height = block.lastTop + block.extent.cy;
    int left = 0, layerTop = 0;
    layer->GetLeftTop(left, layerTop);
    layer->SetLeftTop(left, layerTop, int(width + 2), int(height + 2));

    PxImage* image = m_doc.pImage;
    if (m_doc.nToolMode == kToolText && image && image->GetNumLayers() > 0 && m_view.bTextPanelVisible &&
        index == image->GetSelLayerID() && m_view.pSelection)
        *m_view.pSelection = RECT{LONG(x - 1), LONG(y - 1), LONG(x + width + 1), LONG(y + height + 1)};
}

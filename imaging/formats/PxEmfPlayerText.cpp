// PxEmfPlayer's text: fonts made by the metafile and the strings it draws with them, laid out by
// Pango over the player's own canvas. Faces map to installed fonts by the same table as everywhere
// else. Pango and Cairo are opened at the first text drawn (PxLazyLibrary): no function of theirs
// is linked here, so that programs reading only pictures do not map them.
#include "PxEmfPlayer.h"
#include "PxEmfRecords.h"

#include "GdiFaceNames.h"
#include "PxLazyLibrary.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace emfrec;

constexpr size_t kLogFontAt = 12, kLogFontSize = 92, kFaceChars = 32;
constexpr uint32_t TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t ETO_OPAQUE = 2;
constexpr long kDefaultHeight = 16;   // logical units, for a font of height 0
constexpr uint32_t kMaxChars = 4096;




void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16LE code units as UTF-8 strings, one per unit that starts a character (a surrogate pair
// is one character; an unpaired surrogate becomes U+FFFD), so that each can take its own advance.
std::vector<std::string> Characters(const BYTE* p, size_t units)
{
    std::vector<std::string> chars;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = U16(p + 2 * i);
        std::string one;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && U16(p + 2 * i + 2) >= 0xDC00 &&
            U16(p + 2 * i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (U16(p + 2 * i + 2) - 0xDC00);
            AppendUtf8(one, c);
            chars.push_back(one);
            chars.push_back(std::string());   // the low half: no glyph of its own
            ++i;
            continue;
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(one, c);
        chars.push_back(one);
    }
    return chars;
}

// The functions of Pango, Cairo and GObject that text drawing uses, from the library's handle
// (which finds those of the libraries under it); null members when it cannot be opened.
struct TextApi {
    decltype(&cairo_image_surface_create_for_data) surfaceForData;
    decltype(&cairo_surface_destroy) surfaceDestroy;
    decltype(&cairo_surface_flush) surfaceFlush;
    decltype(&cairo_create) create;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_set_source_rgb) setSourceRgb;
    decltype(&cairo_rectangle) rectangle;
    decltype(&cairo_fill) fill;
    decltype(&cairo_translate) translate;
    decltype(&cairo_rotate) rotate;
    decltype(&cairo_move_to) moveTo;
    decltype(&pango_cairo_create_layout) createLayout;
    decltype(&pango_cairo_show_layout) showLayout;
    decltype(&pango_layout_set_font_description) setFontDescription;
    decltype(&pango_layout_set_text) setText;
    decltype(&pango_layout_get_size) getSize;
    decltype(&pango_layout_get_baseline) getBaseline;
    decltype(&pango_layout_get_context) getContext;
    decltype(&pango_context_get_metrics) getMetrics;
    decltype(&pango_font_metrics_get_ascent) metricsAscent;
    decltype(&pango_font_metrics_get_descent) metricsDescent;
    decltype(&pango_font_metrics_unref) metricsUnref;
    decltype(&pango_font_description_new) descNew;
    decltype(&pango_font_description_free) descFree;
    decltype(&pango_font_description_set_family) descSetFamily;
    decltype(&pango_font_description_set_weight) descSetWeight;
    decltype(&pango_font_description_set_style) descSetStyle;
    decltype(&pango_font_description_set_absolute_size) descSetAbsoluteSize;
    decltype(&g_object_unref) objectUnref;
    bool ok = false;
};

const TextApi& Text()
{
    static const TextApi api = [] {
        static const PxLazyLibrary so(TESVAN_PANGOCAIRO_SONAME);
        TextApi a{};
        a.ok = so.Resolve("cairo_image_surface_create_for_data", a.surfaceForData) &&
               so.Resolve("cairo_surface_destroy", a.surfaceDestroy) && so.Resolve("cairo_surface_flush", a.surfaceFlush) &&
               so.Resolve("cairo_create", a.create) && so.Resolve("cairo_destroy", a.destroy) &&
               so.Resolve("cairo_set_source_rgb", a.setSourceRgb) && so.Resolve("cairo_rectangle", a.rectangle) &&
               so.Resolve("cairo_fill", a.fill) && so.Resolve("cairo_translate", a.translate) &&
               so.Resolve("cairo_rotate", a.rotate) && so.Resolve("cairo_move_to", a.moveTo) &&
               so.Resolve("pango_cairo_create_layout", a.createLayout) &&
               so.Resolve("pango_cairo_show_layout", a.showLayout) &&
               so.Resolve("pango_layout_set_font_description", a.setFontDescription) &&
               so.Resolve("pango_layout_set_text", a.setText) && so.Resolve("pango_layout_get_size", a.getSize) &&
               so.Resolve("pango_layout_get_baseline", a.getBaseline) &&
               so.Resolve("pango_layout_get_context", a.getContext) &&
               so.Resolve("pango_context_get_metrics", a.getMetrics) &&
               so.Resolve("pango_font_metrics_get_ascent", a.metricsAscent) &&
               so.Resolve("pango_font_metrics_get_descent", a.metricsDescent) &&
               so.Resolve("pango_font_metrics_unref", a.metricsUnref) &&
               so.Resolve("pango_font_description_new", a.descNew) &&
               so.Resolve("pango_font_description_free", a.descFree) &&
               so.Resolve("pango_font_description_set_family", a.descSetFamily) &&
               so.Resolve("pango_font_description_set_weight", a.descSetWeight) &&
               so.Resolve("pango_font_description_set_style", a.descSetStyle) &&
               so.Resolve("pango_font_description_set_absolute_size", a.descSetAbsoluteSize) &&
               so.Resolve("g_object_unref", a.objectUnref);
        return a;
    }();
    return api;
}

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { Text().objectUnref(l); }
};
struct DescDeleter {
    void operator()(PangoFontDescription* d) const { Text().descFree(d); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const { Text().destroy(cr); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { Text().surfaceDestroy(s); }
};

// The family list for a face: its stand-in (or the face itself), then the CJK font as fallback.
std::string FamilyFor(const std::string& face)
{
    const char* known = KnownFamilyOfFace(face);
    std::string family = known ? known : face;
    return family == "WenQuanYi Zen Hei" ? family : family + ",WenQuanYi Zen Hei";
}

} // namespace

bool PxEmfPlayer::CreateFont(const BYTE* p, size_t size)
{
    if (size < kLogFontAt + kLogFontSize)
        return false;
    const uint32_t index = U32(p + 8);
    if (index >= 65536)
        return false;
    if (index >= m_objects.size())
        m_objects.resize(index + 1);
    const BYTE* lf = p + kLogFontAt;
    Font font;
    font.height = I32(lf);
    font.escapement = I32(lf + 8);
    font.weight = I32(lf + 16);
    font.italic = lf[20] != 0;
    size_t units = 0;
    while (units < kFaceChars && U16(lf + 28 + 2 * units) != 0)
        ++units;
    for (const std::string& c : Characters(lf + 28, units))
        font.face += c;
    Object& o = m_objects[index];
    o = Object{};
    o.kind = Object::FontObject;
    o.font = font;
    return true;
}

// EMR_EXTTEXTOUTW: the string at its reference point, aligned as the text alignment says, each
// character at the advance the record gives when it gives them.
bool PxEmfPlayer::TextOut(const BYTE* p, size_t size)
{
    if (size < 76)
        return false;
    POINT ref{I32(p + 36), I32(p + 40)};
    const uint32_t count = U32(p + 44), offString = U32(p + 48), options = U32(p + 52), offDx = U32(p + 72);
    if (count > kMaxChars || offString > size || size_t(count) * 2 > size - offString)
        return false;
    if (count > m_charsLeft || m_inPath)   // text outlines in a path are not drawn
        return true;
    m_charsLeft -= count;
    const bool haveDx = offDx != 0 && offDx <= size && size_t(count) * 4 <= size - offDx;
    const std::vector<std::string> chars = Characters(p + offString, count);
    if (m_state.textAlign & TA_UPDATECP)
        ref = m_state.current;

    const Font& f = m_state.font;
    const double scale = ScaleY();
    const double height = (f.height == 0 ? kDefaultHeight : std::labs(f.height)) * scale;
    if (height < 0.5 || height > 4 * kMaxSide)
        return true;
    const TextApi& api = Text();
    if (!api.ok)
        return true;   // no text engine here: the rest of the picture is still drawn
    std::unique_ptr<PangoFontDescription, DescDeleter> desc(api.descNew());
    api.descSetFamily(desc.get(), FamilyFor(f.face).c_str());
    api.descSetWeight(desc.get(), PangoWeight(std::clamp(f.weight ? f.weight : 400, 100L, 1000L)));
    api.descSetStyle(desc.get(), f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    api.descSetAbsoluteSize(desc.get(), height * PANGO_SCALE);

    const std::vector<BYTE> before = m_state.clip ? m_pixels : std::vector<BYTE>();
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(api.surfaceForData(
        m_pixels.data(), CAIRO_FORMAT_RGB24, int(m_width), int(m_height), int(m_width * 4)));
    std::unique_ptr<cairo_t, CairoDeleter> cr(api.create(surface.get()));
    std::unique_ptr<PangoLayout, LayoutDeleter> layout(api.createLayout(cr.get()));
    api.setFontDescription(layout.get(), desc.get());
    if (f.height > 0) {
        // A positive height is the cell's: ascent and descent together.
        PangoFontMetrics* m = api.getMetrics(api.getContext(layout.get()), desc.get(), nullptr);
        const double cell = double(api.metricsAscent(m) + api.metricsDescent(m)) / PANGO_SCALE;
        api.metricsUnref(m);
        if (cell > 0)
            api.descSetAbsoluteSize(desc.get(), height * height / cell * PANGO_SCALE);
        api.setFontDescription(layout.get(), desc.get());
    }

    // Each character's offset along the line, in canvas pixels.
    std::vector<double> at(chars.size() + 1, 0.0);
    const double unitX = std::fabs(MapF(1.0, 0.0).x - MapF(0.0, 0.0).x);
    std::string whole;
    for (size_t i = 0; i < chars.size(); ++i) {
        whole += chars[i];
        double advance;
        if (haveDx) {
            advance = I32(p + offDx + 4 * i) * unitX;
        } else {
            api.setText(layout.get(), chars[i].c_str(), -1);
            int w = 0, h = 0;
            api.getSize(layout.get(), &w, &h);
            advance = double(w) / PANGO_SCALE;
        }
        at[i + 1] = at[i] + advance;
    }
    api.setText(layout.get(), whole.c_str(), -1);
    int lw = 0, lh = 0;
    api.getSize(layout.get(), &lw, &lh);
    const double width = haveDx ? at.back() : double(lw) / PANGO_SCALE;
    const double lineHeight = double(lh) / PANGO_SCALE;
    const double baseline = double(api.getBaseline(layout.get())) / PANGO_SCALE;

    const PointF origin = Map(ref.x, ref.y);
    const uint32_t horizontal = m_state.textAlign & TA_CENTER, vertical = m_state.textAlign & TA_BASELINE;
    const double dx = horizontal == TA_CENTER ? -width / 2 : horizontal == TA_RIGHT ? -width : 0.0;
    const double dy = vertical == TA_BASELINE ? -baseline : vertical == TA_BOTTOM ? -lineHeight : 0.0;

    const RGBQUAD& b = m_state.backColour;
    api.setSourceRgb(cr.get(), b.rgbRed / 255.0, b.rgbGreen / 255.0, b.rgbBlue / 255.0);
    if (options & ETO_OPAQUE) {   // the record's own rectangle in the background colour
        const PointF r0 = Map(I32(p + 56), I32(p + 60)), r1 = Map(I32(p + 64), I32(p + 68));
        api.rectangle(cr.get(), std::min(r0.x, r1.x), std::min(r0.y, r1.y), std::fabs(r1.x - r0.x),
                        std::fabs(r1.y - r0.y));
        api.fill(cr.get());
    }
    api.translate(cr.get(), origin.x, origin.y);
    api.rotate(cr.get(), -f.escapement * M_PI / 1800.0);
    api.translate(cr.get(), dx, dy);
    if (m_state.opaqueBack) {   // the text's cell behind it
        api.rectangle(cr.get(), 0, 0, width, lineHeight);
        api.fill(cr.get());
    }
    const RGBQUAD& c = m_state.textColour;
    api.setSourceRgb(cr.get(), c.rgbRed / 255.0, c.rgbGreen / 255.0, c.rgbBlue / 255.0);
    if (haveDx) {
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].empty())
                continue;
            api.setText(layout.get(), chars[i].c_str(), -1);
            api.moveTo(cr.get(), at[i], 0);
            api.showLayout(cr.get(), layout.get());
        }
    } else {
        api.moveTo(cr.get(), 0, 0);
        api.showLayout(cr.get(), layout.get());
    }
    api.surfaceFlush(surface.get());
    RestoreOutsideClip(before);
    m_drew = true;
    if (m_state.textAlign & TA_UPDATECP)
        m_state.current.x += long(std::lround(width / std::max(unitX, 1e-9)));
    return true;
}

// Pixels outside the clip region back as they were before text drew over them.
void PxEmfPlayer::RestoreOutsideClip(const std::vector<BYTE>& before)
{
    if (!m_state.clip || before.size() != m_pixels.size())
        return;
    const std::vector<BYTE>& clip = *m_state.clip;
    for (size_t k = 0; k < clip.size(); ++k)
        if (!clip[k])
            std::memcpy(&m_pixels[k * 4], &before[k * 4], 4);
}

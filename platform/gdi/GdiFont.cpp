// GdiFont: LOGFONTA to Pango font description, face mapping, measuring and drawing text.
#include "GdiFont.h"

#include "GdiFaceNames.h"

#include "GbkText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature. Both paths set
// the same name, so the code below needs a single test.
#define TESVAN_GDI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESVAN_GDI_ASAN 1
#endif
#endif

#ifdef TESVAN_GDI_ASAN
// fontconfig keeps its font caches for the life of the process; sanitizer builds would
// otherwise report them as leaks of every program that draws text.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker calls this hook by its fixed name. Each line of the string is a pattern,
    // and leaks whose stack matches it are left out of the report.
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

constexpr long kDefaultEm = 16;   // pixels, for a LOGFONTA height of 0

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void SetFontOptions(PangoLayout* layout)
{
    // Grey anti-aliasing without hinting keeps glyph pixels the same on every surface.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    // The layout keeps results computed with the old options, and this call makes it lay the text
    // out again with the new ones.
    pango_layout_context_changed(layout);
    cairo_font_options_destroy(options);
}

// Em size in pixels for a GDI height: negative is the character height, positive the cell
// height (ascent + descent), which is found by measuring the font once.
double EmPixels(PangoFontDescription* desc, long height)
{
    if (height < 0)
        return double(-height);
    if (height == 0)
        return double(kDefaultEm);
    // The requested height is tried as the em size and the resulting cell is measured. If height
    // 20 gives a cell of 25, the em becomes 20 * 20 / 25 = 16. The trial size stays in desc, so
    // the caller must set the final one.
    pango_font_description_set_absolute_size(desc, double(height) * PANGO_SCALE);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
    double cell = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                  PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    return cell > 0 ? double(height) * double(height) / cell : double(height);
}

}  // namespace

namespace {

// Whether fontconfig has a font of that family (under any of the names the font carries).
bool IsInstalledFamily(const std::string& family)
{
    // Matching is slow, so each answer is kept for the life of the process, under a lock since
    // fonts may be created on several threads. Fonts installed later are not noticed for names
    // already asked about.
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(family);
    if (it != known.end())
        return it->second;
    bool found = false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig expects both substitutions to be done before a match is asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns the nearest font even when the family is absent, so a match proves
    // nothing until its names are compared with the one wanted.
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        // A font can carry several family names, for instance one per language, and any of them
        // counts.
        for (int i = 0; !found && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            found = Lower(reinterpret_cast<const char*>(name)) == Lower(family);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    known.emplace(family, found);
    return found;
}

}  // namespace

// The table is asked first, then fontconfig, and last comes a fallback chosen by script. The
// second value is false only for that fallback. A face from the table counts as matched without
// fontconfig being asked.
GdiFont::FaceMatch GdiFont::MatchFace(const std::string& faceIn)
{
    std::string face = faceIn;
    if (!face.empty() && face[0] == '@')   // vertical variants of Chinese faces
        face.erase(0, 1);
    if (const char* known = KnownFamilyOfFace(face))
        return {known, true};
    if (IsInstalledFamily(face))
        return {face, true};
    // No font of its kind here: a sans face of the script stands in.
    const bool nonAscii = std::any_of(face.begin(), face.end(), [](unsigned char c) { return c >= 0x80; });
    return {nonAscii ? kCjkFamily : "Liberation Sans", false};
}

// Pango reads the result as a list in order of preference. The CJK family is added so that Chinese
// characters in a Latin face find glyphs, and is not repeated when it is already the match.
std::string GdiFont::FamilyForFace(const std::string& face)
{
    std::string family = MatchFace(face).family;
    if (family != kCjkFamily)
        family += std::string(",") + kCjkFamily;
    return family;
}

GdiFont::GdiFont(const LOGFONTA& font)
{
    // A face name may fill the whole array without a terminating zero, so the search for the end
    // is bounded.
    size_t len = strnlen(font.lfFaceName, LF_FACESIZE);
    std::string face = GbkToUtf8(std::string_view(font.lfFaceName, len));
    PangoFontDescription* desc = pango_font_description_new();
    desc_.reset(desc, DescDeleter());
    pango_font_description_set_family(desc, FamilyForFace(face).c_str());
    // Zero or less means no preference and becomes 400. Other values are held within 100 to 1000,
    // so 50 becomes 100.
    long weight = font.lfWeight <= 0 ? 400 : std::clamp<long>(font.lfWeight, 100, 1000);
    pango_font_description_set_weight(desc, PangoWeight(weight));
    pango_font_description_set_style(desc, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    underline_ = font.lfUnderline != 0;
    strikeOut_ = font.lfStrikeOut != 0;
    long height = font.lfHeight;
    // A height out of range marks the font invalid and leaves the description without a size.
    valid_ = height >= -kMaxHeight && height <= kMaxHeight;
    // This must follow the family, weight and style, because a positive height is resolved by
    // measuring the font that they describe.
    if (valid_)
        pango_font_description_set_absolute_size(desc, EmPixels(desc, height) * PANGO_SCALE);
}

GdiFont GdiFont::DefaultGui()
{
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    return GdiFont(lf);
}

// The caller owns the returned layout and must release it with g_object_unref. Measuring, drawing
// and outlining all go through here, so their text is laid out alike.
PangoLayout* GdiFont::CreateLayout(cairo_t* cr, const std::string& text) const
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    SetFontOptions(layout);
    pango_layout_set_font_description(layout, desc_.get());
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    if (underline_ || strikeOut_) {
        // Attributes created without a range apply to the whole text. The layout takes its own
        // reference to the list, so the local one is dropped.
        PangoAttrList* attrs = pango_attr_list_new();
        if (underline_)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (strikeOut_)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    return layout;
}

SIZE GdiFont::MeasureText(const std::string& text) const
{
    // Nothing is drawn on this one-pixel surface. It only supplies the context that a layout
    // needs.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = CreateLayout(cr, text);
    PangoRectangle logical;
    // The logical extents are used and not the inked ones, so trailing spaces count and an empty
    // text still has the height of a line.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return SIZE{LONG(std::max(0, logical.x + logical.width)), LONG(std::max(0, logical.height))};
}

// The point (x, y) is the top left corner of the layout, not the baseline, and is logical because
// Paint has already applied the origin and the clip.
void GdiFont::DrawText(GdiCanvas& canvas, long x, long y, const std::string& text, COLORREF colour,
                       BYTE alpha) const
{
    canvas.Paint([&](cairo_t* cr) {
        PangoLayout* layout = CreateLayout(cr, text);
        cairo_set_source_rgba(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                              GetBValue(colour) / 255.0, alpha / 255.0);
        cairo_move_to(cr, double(x), double(y));
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    });
}

// Looks at the fonts chosen for the runs and not at single glyphs, so a plain digit taken from a
// colour font also answers true. A run without a font is passed over.
bool GdiFont::HasColourGlyphs(PangoLayout* layout)
{
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next)
        for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run; run = run->next) {
            PangoFont* font = static_cast<PangoGlyphItem*>(run->data)->item->analysis.font;
            hb_font_t* hb = font ? pango_font_get_hb_font(font) : nullptr;
            hb_face_t* face = hb ? hb_font_get_face(hb) : nullptr;
            if (face && (hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face)))
                return true;
        }
    return false;
}

void GdiFont::OutlineText(GdiCanvas& canvas, long x, long y, const std::string& text, double penWidth,
                          COLORREF colour, BYTE alpha) const
{
    if (penWidth <= 0)
        return;
    canvas.Paint([&](cairo_t* cr) {
        PangoLayout* layout = CreateLayout(cr, text);
        cairo_move_to(cr, double(x), double(y));
        // The glyph outlines are placed from the current point, so the move has to come first.
        pango_cairo_layout_path(cr, layout);
        // The stroke is centred on the outline: a width of 4 reaches 2 pixels outwards and 2
        // inwards over the glyph.
        cairo_set_line_width(cr, penWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                              GetBValue(colour) / 255.0, alpha / 255.0);
        cairo_stroke(cr);
        g_object_unref(layout);
    });
}

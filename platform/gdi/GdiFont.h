// A GDI font described by a LOGFONTA, realised with Pango and fontconfig: each Chinese face maps
// to an installed CJK font of the same kind (Song/Ming to a Ming serif, Kai to a brush face,
// Hei/YaHei to a sans), Arial/Times/Courier to the Liberation fonts; characters none of them has
// (emoji) come from fontconfig's fallback, the colour emoji font among them. Text is measured and
// drawn as UTF-8.
#pragma once

#include "GdiCanvas.h"
#include "WinTypes.h"

#include <pango/pangocairo.h>

#include <memory>
#include <string>

class GdiFont {
public:
    // Heights beyond this are refused, as GDI refuses fonts it cannot make.
    static constexpr long kMaxHeight = 8192;
    static constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";   // sans, and the fallback
    static constexpr const char* kMingFamily = "AR PL UMing CN";
    static constexpr const char* kKaiFamily = "AR PL UKai CN";

    // The face name is read as GBK bytes, the form in which records store it.
    explicit GdiFont(const LOGFONTA& font);
    // The stand-in for the stock DEFAULT_GUI_FONT.
    static GdiFont DefaultGui();

    bool IsValid() const { return valid_; }
    // The installed family that stands in for a face name (UTF-8); `matched` is false when the
    // face has no font of its kind here and a sans face stands in.
    struct FaceMatch {
        std::string family;
        bool matched = true;
    };
    static FaceMatch MatchFace(const std::string& face);
    // Family list for Pango of a face name (UTF-8); the CJK font always comes last as fallback.
    static std::string FamilyForFace(const std::string& face);
    const PangoFontDescription* GetDescription() const { return desc_.get(); }

    // A layout of a UTF-8 text on a Cairo context; lines break at CR LF, LF or CR.
    PangoLayout* CreateLayout(cairo_t* cr, const std::string& text) const;
    // Width of the longest line and height of all lines, as DrawText with DT_CALCRECT gives.
    SIZE MeasureText(const std::string& text) const;
    // Draws the text with its top-left corner at (x, y), anti-aliased.
    void DrawText(GdiCanvas& canvas, long x, long y, const std::string& text, COLORREF colour,
                  BYTE alpha = 255) const;
    // Whether any glyph of the layout comes from a colour font (emoji): such glyphs are drawn in
    // their own colours, whatever the source.
    static bool HasColourGlyphs(PangoLayout* layout);
    // Strokes the glyph outlines with a pen of the given width (text borders).
    void OutlineText(GdiCanvas& canvas, long x, long y, const std::string& text, double penWidth,
                     COLORREF colour, BYTE alpha = 255) const;

private:
    GdiFont() = default;
    struct DescDeleter {
        void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
    };
    std::shared_ptr<PangoFontDescription> desc_;
    bool underline_ = false;
    bool strikeOut_ = false;
    bool valid_ = false;
};

// The document's layers made from stored settings: the text watermark kept in an INI file, the
// face layer drawn from the outline points, and the soft circular mask of the circle effects.
#include "CLayerCompositor.h"
#include "CPictureDoc.h"
#include "GbkText.h"
#include "PxImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr const char* kWatermarkSection = "水印";

// An INI file read whole: section -> key -> value, spaces around names and values trimmed.
class IniReader {
public:
    bool Open(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::string line, section;
        bool first = true;
        while (std::getline(in, line)) {
            if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
            first = false;
            line = Trim(line);
            if (line.empty() || line[0] == ';' || line[0] == '#')
                continue;
            if (line.front() == '[' && line.back() == ']') {
                section = Trim(line.substr(1, line.size() - 2));
                continue;
            }
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                m_values[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
        }
        return true;
    }

    std::optional<std::string> Get(const std::string& section, const std::string& key) const
    {
        auto s = m_values.find(section);
        if (s == m_values.end())
            return std::nullopt;
        auto k = s->second.find(key);
        if (k == s->second.end())
            return std::nullopt;
        return k->second;
    }

    // Leaves the value as it was when the key is missing.
    void GetInt(const std::string& section, const std::string& key, int& value) const
    {
        if (auto v = Get(section, key))
            value = int(std::strtol(v->c_str(), nullptr, 10));
    }
    void GetString(const std::string& section, const std::string& key, std::string& value) const
    {
        if (auto v = Get(section, key))
            value = *v;
    }

private:
    static std::string Trim(const std::string& s)
    {
        const size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos)
            return {};
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    }

    std::map<std::string, std::map<std::string, std::string>> m_values;
};

std::string ReplaceLineMarks(std::string text)
{
    const std::string mark = "(*%)";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 2))
        text.replace(at, mark.size(), "\r\n");
    return text;
}

// A stored position at or past 20 pixels before the far edge moves to the middle of what is
// left; there is no lower bound.
int ClampWatermarkPosition(int value, long extent)
{
    const long limit = extent - 20;
    return value >= limit ? int(limit / 2) : value;
}

void SetFaceName(LOGFONTA& font, const std::string& utf8)
{
    const std::string gbk = Utf8ToGbk(utf8);
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    // A cut must not leave part of a character at the end.
    std::memcpy(font.lfFaceName, gbk.data(), GbkCutLength(gbk, sizeof font.lfFaceName - 1));
}

}  // namespace

CPictureDoc::WatermarkResult CPictureDoc::AddTextWatermark(const std::string& path, PxImage** added)
{
    if (added)
        *added = nullptr;
    IniReader ini;
    if (!ini.Open(path))
        return WatermarkResult::NoFile;
    if (!m_pImage)
        return WatermarkResult::NoPicture;
    PushUndo();
    if (!m_pImage->LayerCreate(-1)) {
        DropLastUndo();
        return WatermarkResult::NoPicture;
    }
    const long index = m_pImage->GetNumLayers() - 1;
    m_pImage->SetSelLayerID(index);
    PxImage* layer = m_pImage->GetLayer(index);
    PxTextInfo& t = *layer->GetTextInfo();
    PxImage::TextInfoSetText(t, "请输入");

    int x = 0, y = 0;
    ini.GetInt(kWatermarkSection, "X", x);
    ini.GetInt(kWatermarkSection, "Y", y);
    x = ClampWatermarkPosition(x, long(m_pImage->GetWidth()));
    y = ClampWatermarkPosition(y, long(m_pImage->GetHeight()));
    layer->SetLeftTop(x, y, 0, 0);
    if (m_fZoom == 0)
        m_fZoom = 1.0f;
    layer->SetShowZoom(m_fZoom);

    // The text and the face name share one string, as the file's writer expects.
    std::string text;
    ini.GetString(kWatermarkSection, "TEXT", text);
    text = ReplaceLineMarks(text);
    PxImage::TextInfoSetText(t, text);
    ini.GetString(kWatermarkSection, "lfFaceName", text);
    SetFaceName(t.lfont, text);

    // The integer keys share one variable: a missing key repeats the one before it.
    int v = 0;
    auto next = [&](const char* key) {
        ini.GetInt(kWatermarkSection, key, v);
        return v;
    };
    t.lfont.lfHeight = next("lfHeight");
    t.lfont.lfWeight = next("lfWeight") != 0 ? 700 : 100;
    t.lfont.lfUnderline = BYTE(next("lfUnderline"));
    t.lfont.lfItalic = BYTE(next("lfItalic"));
    t.nTextJ = next("nTextJ");
    t.align = 0;
    t.nRot = next("nRot");
    t.fcolor = COLORREF(next("fcolor"));
    t.nLineHeight = next("nLineHeight");
    t.nAlpha = next("nAlpha");
    t.nYYOffset = next("nYYOffset");
    t.nYYX = next("nYYX");
    t.nYYY = next("nYYY");
    t.nBorder = next("nBorder");
    t.crYY = COLORREF(next("crYY"));
    t.crBorder = COLORREF(next("crBorder"));
    if (added)
        *added = layer;
    return WatermarkResult::Added;
}

namespace {

// A transparent picture of the given size, 24 bits with an alpha of 0 everywhere, as PNG.
bool MakeBlankFace(long width, long height, PxImage& face)
{
    if (!face.Create(DWORD(width), DWORD(height), 24, PXIMAGE_FORMAT_PNG))
        return false;
    face.SetXDPI(96);
    face.SetYDPI(96);
    return face.AlphaCreate(0);
}

// Draws the closed cardinal curve through the points, outlined in `line` (width 1) and then
// filled in `fill` (even-odd), antialiased, onto the transparent face picture.
void DrawFaceCurve(PxImage& face, const POINT* points, int count, double tension, COLORREF line, COLORREF fill)
{
    const int w = int(face.GetWidth()), h = int(face.GetHeight());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    std::vector<double> bezier(size_t(2 * (3 * count + 1)));
    CLayerCompositor::ClosedCardinalToBezier(points, count, tension, bezier.data());
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_move_to(cr, bezier[0], bezier[1]);
    for (int i = 0; i < count; ++i) {
        const double* c = &bezier[size_t(2 + 6 * i)];
        cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    cairo_close_path(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, GetRValue(line) / 255.0, GetGValue(line) / 255.0, GetBValue(line) / 255.0);
    cairo_stroke_preserve(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0, GetBValue(fill) / 255.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const BYTE a = BYTE(p >> 24);
            if (a == 0)
                continue;
            // Cairo's pixels are premultiplied.
            auto un = [a](uint32_t c) { return BYTE(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
            RGBQUAD q{un(p & 0xFF), un((p >> 8) & 0xFF), un((p >> 16) & 0xFF), a};
            face.SetPixelColor(x, h - 1 - y, q, true);
        }
    }
    cairo_surface_destroy(surface);
}

}  // namespace

void CPictureDoc::AddFaceLayer(const PxImage& face)
{
    // The face is drawn on a picture of the canvas's size at the outline's own points: it is
    // laid over the canvas at its origin and natural size, so it lands where it was drawn. It
    // goes under the decorations added meanwhile, as the bottom layer.
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    PushUndo();
    if (!m_pImage->LayerCreate(0)) {
        DropLastUndo();
        return;
    }
    // The design frame stays on its own layer, one up now.
    const long frame = m_pImage->GetFrameLayer();
    if (frame >= 0)
        m_pImage->SetFrameLayer(frame + 1);
    PxImage* layer = m_pImage->GetLayer(0);
    layer->Copy(face);
    layer->SetLeftTop(0, 0, 0, 0);
    layer->SetShowZoom(m_fZoom == 0 ? 1.0f : m_fZoom);
    m_pImage->SetSelLayerID(0);
}

bool CPictureDoc::MakeOutlineLayer(const std::string& blankPath, const std::string& facePath)
{
    TimeOperation(0);
    if (!m_pImage || m_nOutlinePoints <= 2)
        return false;
    const int count = std::min(m_nOutlinePoints, int(MAX_OUTLINE_POINTS));
    const long w = long(m_pImage->GetWidth()), h = long(m_pImage->GetHeight());
    {
        PxImage blank;
        if (MakeBlankFace(w, h, blank))
            blank.Save(blankPath.c_str(), PXIMAGE_FORMAT_PNG);
    }
    PxImage face;
    if (MakeBlankFace(w, h, face)) {
        DrawFaceCurve(face, m_pOutlinePoints, count, float(m_nCurveTension * 0.01f), m_pImage->GetLineColor(),
                      m_pImage->GetFillColor());
        face.Save(facePath.c_str(), PXIMAGE_FORMAT_PNG);
        AddFaceLayer(face);
    }
    TimeOperation(1);
    m_nOutlinePoints = 0;
    // The placing ends as any other: the plain tool again.
    m_strLastPlaced.clear();
    m_nToolMode = TOOL_SELECT;
    UpdateViews(HINT_IMAGE_REPLACED);
    return true;
}

bool CPictureDoc::DrawSoftCircleMask(PxImage& mask, long width, long height, int cx, int cy, int radius,
                                     int softness)
{
    if (mask.IsValid())
        mask.Destroy(true);
    if (width <= 0 || height <= 0 || !mask.Create(DWORD(width), DWORD(height), 24))
        return false;
    const int R = radius + softness / 2;
    // Softness beyond the circle's reach has no sensible ramp: keep it within 0..R.
    const double soft = std::clamp(double(softness), 0.0, double(std::max(R, 0)));
    for (long y = 0; y < height; ++y) {
        BYTE* row = mask.GetBits(DWORD(height - 1 - y));
        for (long x = 0; x < width; ++x) {
            const double d = std::hypot(double(x - cx), double(y - cy));
            BYTE level = 0;
            if (R > 0 && d <= R) {
                if (d <= R - soft) {
                    level = 255;
                } else {
                    // The ramp's colour is blended over black with its own alpha.
                    const double f = (R - d) / soft;
                    level = BYTE(std::lround(255.0 * f * f));
                }
            }
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level;
        }
    }
    return true;
}

// The text watermark file's writer.
#include "TextWatermarkFile.h"

#include "SafeSave.h"


namespace {

constexpr const char* kSection = "水印";
constexpr const char* kLineMark = "(*%)";

// CR LF, and a CR or LF standing alone, each become one line mark.
std::string MarkLines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (c == '\r' || c == '\n')
            out += kLineMark;
        else
            out += c;
    }
    return out;
}

// Face names never hold line breaks of their own; one read from a file might.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

}  // namespace

std::string FormatTextWatermark(const TextWatermark& m)
{
    std::string s = std::string("[") + kSection + "]\n";
    auto item = [&s](const char* key, const std::string& value) { s += std::string(key) + "=" + value + "\n"; };
    auto number = [&item](const char* key, long long value) { item(key, std::to_string(value)); };
    number("X", m.x);
    number("Y", m.y);
    item("TEXT", MarkLines(m.text));
    item("lfFaceName", OneLine(m.faceName));
    number("lfHeight", m.height);
    number("lfWeight", m.bold ? 1 : 0);
    number("lfUnderline", m.underline ? 1 : 0);
    number("lfItalic", m.italic ? 1 : 0);
    number("nTextJ", m.spacing);
    number("nRot", m.rotation);
    number("fcolor", int32_t(m.colour));
    number("nLineHeight", m.lineHeight);
    number("nAlpha", m.alpha);
    number("nYYOffset", m.shadowOffset);
    // The shadow direction is always stored as down-right.
    number("nYYX", 1);
    number("nYYY", 1);
    number("nBorder", m.border);
    number("crYY", int32_t(m.shadowColour));
    number("crBorder", int32_t(m.borderColour));
    return s;
}

bool WriteTextWatermark(const std::string& path, const TextWatermark& mark)
{
    CSafeSave save(path);
    if (!save.IsOpen())
        return false;
    const std::string text = FormatTextWatermark(mark);
    return save.Write(text.data(), text.size()) && save.Commit();
}

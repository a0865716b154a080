// Text blocks: the defaults of a text record, its text as the program's UTF-8, and rendering a
// text into a picture of one flat colour whose alpha mask is the shape of the glyphs.
#include "PxImage.h"

#include "GbkText.h"
#include "GdiCanvas.h"
#include "GdiFont.h"

#include <cstring>

namespace {

constexpr char kDefaultText[] = "个性你的相片；生活因而精彩。";
constexpr char kErrTextTooLarge[] = "CreateFromText: the text is too large to render";

}  // namespace

void PxImage::InitTextInfo(PxTextInfo* info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
    TextInfoSetText(*info, kDefaultText);
    info->lfont.lfHeight = -36;
    info->lfont.lfWeight = 400;
    info->lfont.lfCharSet = 238;
    info->lfont.lfQuality = 2;
    std::strcpy(info->lfont.lfFaceName, "Arial");
    info->fcolor = 0xA0FFFF;
    info->align = 1;
    info->flag = 1;
    info->opaque = 1;
    info->bcolor = 0xA05000;
    info->b_opacity = 0.0f;
    info->b_outline = 0;
    info->b_round = 20;
}

std::string PxImage::TextInfoGetText(const PxTextInfo& info)
{
    return GbkToUtf8(std::string_view(info.text, strnlen(info.text, sizeof info.text)));
}

bool PxImage::TextInfoSetText(PxTextInfo& info, const std::string& utf8)
{
    std::string gbk = Utf8ToGbk(utf8);
    const bool whole = gbk.size() < sizeof info.text;
    // A cut must not split a character.
    const size_t n = whole ? gbk.size() : GbkCutLength(gbk, sizeof info.text - 1);
    std::memcpy(info.text, gbk.data(), n);
    std::memset(info.text + n, 0, sizeof info.text - n);
    return whole;
}

std::string PxImage::FaceNameUtf8(const LOGFONTA& font)
{
    return GbkToUtf8(std::string_view(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
}

int PxImage::CreateFromText(HDC, long, long, const char* text, RGBQUAD colour, const LOGFONTA* font,
                            bool createAlpha)
{
    GdiFont gdiFont = font ? GdiFont(*font) : GdiFont::DefaultGui();
    if (!gdiFont.IsValid())
        gdiFont = GdiFont::DefaultGui();
    // The text comes in the text record's own encoding, as the record stores it.
    const std::string utf8 = text ? GbkToUtf8(text) : "";
    const SIZE size = gdiFont.MeasureText(utf8);
    // The surface is wider than the text by its height, room for overhanging italics.
    GdiCanvas canvas(int(size.cx + size.cy), int(size.cy));
    if (!canvas.IsValid()) {
        SetLastError(kErrTextTooLarge);
        return 0;
    }
    gdiFont.DrawText(canvas, 0, 0, utf8, RGB(255, 255, 255));
    if (!CreateFromHBITMAP(&canvas))
        return 0;
    if (createAlpha)
        AlphaCreate(255);

    RGBQUAD clear = colour;
    clear.rgbReserved = 0;
    const long w = long(GetWidth()), h = long(GetHeight());
    for (long y = 0; y < h; ++y) {
        const BYTE* row = GetBits(DWORD(y));
        for (long x = 0; x < w; ++x)
            SetPixelColor(x, y, row[3 * x] ? colour : clear, true);
    }
    return 1;
}

// The colourise effect's colour picker.
#include "CColorSpaceDlg.h"
#include "CShadedButton.h"

#include "CTesvanView.h"
#include "EffectDialogPlace.h"
#include "EffectIds.h"
#include "PxImage.h"
#include "UserMessage.h"
#include "Utf8Text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(CColorSpaceDlg, wxDialog)
    EVT_LEFT_DOWN(CColorSpaceDlg::OnLeftDown)
    EVT_PAINT(CColorSpaceDlg::OnPaint)
    EVT_ERASE_BACKGROUND(CColorSpaceDlg::OnEraseBackground)
wxEND_EVENT_TABLE()

namespace {

COLORREF FromHsl(int hue, int saturation, int lightness)
{
    const RGBQUAD c = PxImage::HSLtoRGB(RGBQUAD{BYTE(lightness), BYTE(saturation), BYTE(hue), 0});
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

wxColour Colour(COLORREF c)
{
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A table drawn pixel by pixel into a bitmap.
wxBitmap TableBitmap(int width, int height, COLORREF (*colour)(int, int))
{
    wxImage image(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const COLORREF c = colour(x, y);
            image.SetRGB(x, y, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    return wxBitmap(image);
}

// The eyedropper: a slanted pipette whose tip, at the bottom left, is the hot spot.
wxCursor EyedropperCursor()
{
    wxImage image(32, 32);
    image.InitAlpha();
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            image.SetAlpha(x, y, 0);
    auto dot = [&](int x, int y, unsigned char v) {
        if (x >= 0 && x < 32 && y >= 0 && y < 32) {
            image.SetRGB(x, y, v, v, v);
            image.SetAlpha(x, y, 255);
        }
    };
    // The glass tube from the tip up to the bulb, outlined in black.
    for (int i = 2; i < 20; i++) {
        dot(i, 29 - i, 0);
        dot(i + 1, 29 - i, 255);
        dot(i + 2, 29 - i, 0);
    }
    dot(0, 31, 0);
    dot(1, 30, 0);
    // The bulb.
    for (int y = 2; y < 12; y++)
        for (int x = 20; x < 30; x++) {
            const int dx = x - 25, dy = y - 7;
            if (dx * dx + dy * dy <= 20)
                dot(x, y, dx * dx + dy * dy >= 12 ? 0 : 60);
        }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 31);
    return wxCursor(image);
}

}  // namespace

COLORREF CColorSpaceDlg::TableColour(int x, int y)
{
    // Hue across, from light at the top to dark at the bottom.
    return FromHsl(x * 255 / kTableWidth, 255, 224 - y * 192 / kTableHeight);
}

COLORREF CColorSpaceDlg::StripColour(int x, int y)
{
    // Greys from white to black above, pale tints below.
    if (y < kStripHeight / 2) {
        const int v = 255 - x * 255 / (kStripWidth - 1);
        return RGB(v, v, v);
    }
    return FromHsl(x * 255 / kStripWidth, 160, 200);
}

CColorSpaceDlg::CColorSpaceDlg(wxWindow* parent)
{
    Create(parent, IDD, U(kTitle), wxDefaultPosition, wxSize(273, 442), wxBORDER_SIMPLE | wxSTAY_ON_TOP);
    SetBackgroundColour(wxColour(EFFECT_BACK_GREY, EFFECT_BACK_GREY, EFFECT_BACK_GREY));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    int y = kStripTop + kStripHeight + 16;
    // The text has no spaces to wrap at: it is broken after its comma.
    auto* help = new wxStaticText(this, wxID_ANY, U("说明: 将鼠标移动到上方的颜色表单击左键,\n吸取色彩即可."),
                                  wxPoint(kStripLeft, y));
    y += help->GetSize().y + 10;
    m_pDarkTone = new wxRadioButton(this, IDC_DARK_TONE, U("深色调"), wxPoint(kStripLeft, y), wxDefaultSize,
                                    wxRB_GROUP);
    auto* light = new wxRadioButton(this, IDC_LIGHT_TONE, U("浅色调"), wxPoint(kStripLeft + 100, y));
    light->Hide();
    m_pDarkTone->SetValue(true);
    y += m_pDarkTone->GetSize().y + 14;
    auto* ok = new CShadedButton(this, wxID_OK, U("确定"), wxPoint(kStripLeft, y), wxSize(80, -1));
    auto* cancel = new CShadedButton(this, wxID_CANCEL, U("取消"), wxPoint(kStripLeft + 100, y), wxSize(80, -1));
    ok->SetIcon(CShadedButton::Art::Tick, CShadedButton::kIconRight);
    cancel->SetIcon(CShadedButton::Art::Cross, CShadedButton::kIconRight);
    SetEscapeId(wxID_CANCEL);
    // The eyedropper everywhere but over the two buttons.
    m_eyedropper = EyedropperCursor();
    SetCursor(m_eyedropper);
    ok->SetCursor(*wxSTANDARD_CURSOR);
    cancel->SetCursor(*wxSTANDARD_CURSOR);
}

int CColorSpaceDlg::ShowModal()
{
    PlaceEffectDialog(*this, m_rcPlace);
    return wxDialog::ShowModal();
}

void CColorSpaceDlg::OnLeftDown(wxMouseEvent& event)
{
    // The colour is the screen's, wherever the click lands: the tables or the grey around them.
    m_crPicked = ScreenPixelColour(ClientToScreen(event.GetPosition()));
    if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        PostUserMessage(main, WM_COLORIZE_PREVIEW, m_pDarkTone->GetValue() ? 1 : 0, intptr_t(m_crPicked));
    event.Skip();
}

void CColorSpaceDlg::OnEraseBackground(wxEraseEvent&)
{
    // The paint handler fills the whole client area.
}

void CColorSpaceDlg::OnPaint(wxPaintEvent&)
{
    static const wxBitmap table = TableBitmap(kTableWidth, kTableHeight, &TableColour);
    static const wxBitmap strip = TableBitmap(kStripWidth, kStripHeight, &StripColour);
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.DrawBitmap(table, kTableLeft, kTableTop);
    dc.DrawBitmap(strip, kStripLeft, kStripTop);
    dc.SetPen(wxPen(Colour(RGB(128, 128, 128))));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(kTableLeft - 1, kTableTop - 1, kTableWidth + 2, kTableHeight + 2);
    dc.DrawRectangle(kStripLeft - 1, kStripTop - 1, kStripWidth + 2, kStripHeight + 2);
}

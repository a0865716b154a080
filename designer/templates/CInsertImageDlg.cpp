// The insert-choice dialog and its pictures.
#include "CInsertImageDlg.h"

#include "CDialogBar.h"
#include "WrapText.h"

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

namespace {

// Offers the choice between automatic and manual insertion, with the backdrop and both button
// pictures drawn in code. The constructor draws the backdrop once, takes the window's size from it
// and sets the buttons and their texts at fixed places on it; OnPaint only copies the kept bitmap.
// The answer is the dialog's result: wxID_OK means automatic and wxID_CANCEL manual, so leaving by
// Esc or the close box counts as manual.
const wxColour kSeeThrough(0, 255, 0);

wxBitmap Background()
{
    wxBitmap bitmap(470, 250, 24);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, 470, 250), wxColour(246, 246, 246), wxColour(216, 222, 232), wxDOWN);
    dc.SetPen(wxPen(wxColour(150, 160, 175)));
    // With a filled brush the border's rectangle would paint over the gradient.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, 470, 250);
    dc.SetFont(wxFontInfo(11).Bold());
    dc.SetTextForeground(wxColour(40, 60, 100));
    dc.DrawText(wxString::FromUTF8("插入图像"), 20, 24);
    dc.SetPen(wxPen(wxColour(180, 188, 200)));
    dc.DrawLine(20, 56, 450, 56);
    return bitmap;
}

// Four pictures laid out in a frame, or one picture and the pointer that places it.
wxBitmap ButtonPicture(bool automatic)
{
    wxBitmap bitmap(60, 60, 24);
    wxMemoryDC dc(bitmap);
    // What stays in this colour, such as the corners outside the rounded frame, becomes
    // transparent through the mask below. Nothing visible may be drawn in exactly this green; the
    // green tile, (90,180,90), differs from it.
    dc.SetBackground(wxBrush(kSeeThrough));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(60, 80, 120), 2));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRoundedRectangle(2, 2, 56, 56, 6);
    if (automatic) {
        const wxColour tiles[] = {{220, 80, 60}, {70, 150, 220}, {90, 180, 90}, {240, 190, 60}};
        for (int i = 0; i < 4; ++i) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(tiles[i]));
            // Tiles of 20 pixels at a step of 22 leave gaps of 2: tile 3 starts at (31,31) and
            // ends inside the frame.
            dc.DrawRectangle(9 + (i % 2) * 22, 9 + (i / 2) * 22, 20, 20);
        }
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(70, 150, 220)));
        dc.DrawRectangle(9, 9, 30, 24);
        const wxPoint arrow[] = {{30, 28}, {30, 52}, {36, 46}, {41, 55}, {45, 53}, {40, 44}, {48, 44}};
        dc.SetPen(wxPen(*wxBLACK));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(7, arrow);
    }
    // The mask is made from the bitmap's pixels, so the bitmap must be out of the DC first.
    dc.SelectObject(wxNullBitmap);
    bitmap.SetMask(new wxMask(bitmap, kSeeThrough));
    return bitmap;
}

}  // namespace

wxBitmap CInsertImageDlg::MakeBitmap(int id)
{
    switch (id) {
    case IDB_BACKGROUND: return Background();
    case IDB_AUTOMATIC: return ButtonPicture(true);
    case IDB_MANUAL: return ButtonPicture(false);
    // An unknown id gives an invalid bitmap, which the caller can test with IsOk.
    default: return {};
    }
}

CInsertImageDlg::CInsertImageDlg(wxWindow* parent)
    : wxDialog(parent, IDD, wxString::FromUTF8("插入图像"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU)
{
    m_background = MakeBitmap(IDB_BACKGROUND);
    // OnPaint covers the whole client area, so the system need not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(m_background.GetWidth(), m_background.GetHeight());
    struct Choice {
        int id, bitmap, y;
        const char* tip;
        const char* text;
    };
    // The pictures are 60 high, so they take 80 to 140 and 167 to 227 of the 250 pixels. The texts
    // start at x 210 and, 240 wide, end at 450 like the backdrop's line.
    const Choice choices[] = {{wxID_OK, IDB_AUTOMATIC, 80, kAutomaticTip, kAutomaticText},
                              {wxID_CANCEL, IDB_MANUAL, 167, kManualTip, kManualText}};
    for (const Choice& c : choices) {
        auto* button = new wxBitmapButton(this, c.id, MakeBitmap(c.bitmap), wxPoint(136, c.y), wxDefaultSize,
                                          wxBORDER_NONE);
        button->SetToolTip(wxString::FromUTF8(c.tip));
        CDialogBar::SetAccessibleName(button, wxString::FromUTF8(c.tip));
        auto* label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(210, c.y + 10), wxSize(240, -1));
        SetWrappedLabel(*label, wxString::FromUTF8(c.text), 240);
    }
    // The buttons end the dialog with their ids; Esc and the close box give wxID_CANCEL.
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_PAINT, &CInsertImageDlg::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CInsertImageDlg::OnEraseBackground, this);
    CentreOnParent();
}

// Left empty and without Skip, so that no default erasing flickers before the paint.
void CInsertImageDlg::OnEraseBackground(wxEraseEvent&) {}

void CInsertImageDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(m_background, 0, 0);
}

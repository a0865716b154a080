// The new-picture dialog.
#include "CFileNewDlg.h"

#include "PxImage.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

wxBEGIN_EVENT_TABLE(CFileNewDlg, wxDialog)
    EVT_INIT_DIALOG(CFileNewDlg::OnInitDialog)
    EVT_PAINT(CFileNewDlg::OnPaint)
    EVT_LEFT_DOWN(CFileNewDlg::OnLeftDown)
wxEND_EVENT_TABLE()

namespace {

} // namespace

CFileNewDlg::CFileNewDlg(wxWindow* parent) : wxDialog(parent, IDD, U(kTitle))
{
    // The edits take digits only, as numeric edit boxes do.
    wxTextValidator digits(wxFILTER_DIGITS);
    // The control keeps its own clone of the validator, so the local one may end with the
    // constructor.
    m_pWidth = new wxTextCtrl(this, IDC_WIDTH, wxString(), wxDefaultPosition, wxSize(100, -1), 0, digits);
    m_pHeight = new wxTextCtrl(this, IDC_HEIGHT, wxString(), wxDefaultPosition, wxSize(100, -1), 0, digits);
    m_pBackgroundLabel = new wxStaticText(this, IDC_BACKGROUND_LABEL, U("背景色:"));

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, U("画布大小"));
    auto* grid = new wxFlexGridSizer(3, 8, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, U("宽度:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pWidth);
    grid->Add(new wxStaticText(this, wxID_ANY, U("像素")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, U("高度:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pHeight);
    grid->Add(new wxStaticText(this, wxID_ANY, U("像素")), 0, wxALIGN_CENTER_VERTICAL);
    box->Add(grid, 0, wxALL, 8);

    // The swatch is painted right of its label, in the room the spacer keeps.
    auto* background = new wxBoxSizer(wxHORIZONTAL);
    background->Add(m_pBackgroundLabel, 0, wxALIGN_CENTER_VERTICAL);
    // The swatch starts 10 pixels after the label and is 20 wider than it, so this room holds it
    // for labels up to 110 pixels wide.
    background->AddSpacer(140);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, U("确定"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 0, wxALL | wxEXPAND, 12);
    top->Add(background, 0, wxLEFT | wxRIGHT | wxTOP, 20);
    // The swatch reaches 30 pixels below its label; this gap keeps it off the buttons, as the
    // border of 20 above keeps it off the size box.
    top->AddSpacer(30);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

// The swatch lies right of its label by the label's width plus 20, grown 10 pixels to the
// left, up and right and 30 down.
void CFileNewDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // The label's place is known only after the constructor's layout, so the swatch is worked out
    // here. A label at x 20 that is 50 wide gives a swatch from x 80, 70 wide.
    wxRect label = m_pBackgroundLabel->GetRect();
    label.Offset(label.GetWidth() + 20, 0);
    m_rcSwatch = wxRect(label.GetLeft() - 10, label.GetTop() - 10, label.GetWidth() + 20, label.GetHeight() + 40);
    // Skipping lets the default handler run, which calls TransferDataToWindow; without it the
    // edits would open empty.
    event.Skip();
}

bool CFileNewDlg::TransferDataToWindow()
{
    m_pWidth->ChangeValue(wxString::Format("%ld", m_nWidth));
    m_pHeight->ChangeValue(wxString::Format("%ld", m_nHeight));
    return true;
}

// On failure the value stays untouched and the field gets the focus with its text selected, ready
// to be overtyped.
bool CFileNewDlg::ReadSize(wxTextCtrl* edit, long& value)
{
    long long number = 0;
    // Reading 64 bits catches numbers above 2147483647 before they are narrowed to long, which has
    // 32 bits on Windows. Empty text fails the conversion; zero passes here and is turned down by
    // SizeError.
    if (!edit->GetValue().ToLongLong(&number) || number < 0 || number > 2147483647LL) {
        wxMessageBox(U(kBadNumber), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    value = long(number);
    return true;
}

// Returns the message to show, or an empty string for a size that can be made. Zero is sorted out
// first, so the probe only sees positive sizes.
std::string CFileNewDlg::SizeError(long width, long height)
{
    if (width <= 0 || height <= 0)
        return "宽度和高度至少要 1 像素。";
    // The picture's header is made without its pixels: a size the library refuses leaves its
    // reason behind.
    PxImage probe;
    probe.Create(DWORD(width), DWORD(height), 24, PXIMAGE_FORMAT_PNG, false);
    if (probe.GetLastError()[0])
        return "画布 " + std::to_string(width) + " × " + std::to_string(height) +
               " 像素太大, 无法创建, 请输入小一些的宽度或高度。";
    return {};
}

// Runs when OK is pressed; returning false keeps the dialog open. The members change only after
// both numbers and their combination have passed, so a refused entry leaves the earlier size in
// place.
bool CFileNewDlg::TransferDataFromWindow()
{
    long width = 0, height = 0;
    // The second field is not read once the first has failed, so the user gets one message at a
    // time.
    if (!ReadSize(m_pWidth, width) || !ReadSize(m_pHeight, height))
        return false;
    // A size that cannot be made is said here, while the numbers can still be mended.
    if (const std::string error = SizeError(width, height); !error.empty()) {
        wxMessageBox(wxString::FromUTF8(error), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        // The focus goes to the field at fault: 0 × 50 picks the width, 50 × 0 the height, and a
        // size that is too large as a whole the width.
        wxTextCtrl* edit = width <= 0 ? m_pWidth : height <= 0 ? m_pHeight : m_pWidth;
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

void CFileNewDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Without a pen the rectangle has no outline and the chosen colour fills it to the edge.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground))));
    dc.DrawRectangle(m_rcSwatch);
}

// The colour dialog opens on the current colour, and cancelling it changes nothing. The repaint
// asked for at the end is what shows a new choice, since only OnPaint draws the swatch.
void CFileNewDlg::ChooseBackground()
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxColour chosen = dialog.GetColourData().GetColour();
    m_crBackground = RGB(chosen.Red(), chosen.Green(), chosen.Blue());
    Refresh();
}

void CFileNewDlg::OnLeftDown(wxMouseEvent& event)
{
    // The swatch is painted and not a control, so clicks are tested against the same rectangle
    // OnPaint fills; others go on to the default handling.
    if (m_rcSwatch.Contains(event.GetPosition()))
        ChooseBackground();
    else
        event.Skip();
}

// The resize dialog.
#include "CResizeDlg.h"
#include "CShadedButton.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

namespace {

// A size that a DWORD holds, truncated; false for anything else.
bool ToSize(double v, DWORD& out)
{
    // The bound is 2^32 because converting a double outside a DWORD's range is undefined; NaN and
    // infinity are turned away for the same reason. The fraction is dropped, so 1201.5 becomes
    // 1201, and out is left as it was on false.
    if (!std::isfinite(v) || v < 0 || v >= 4294967296.0)
        return false;
    out = DWORD(v);
    return true;
}

void SizeOf(WORD bpp, DWORD w, DWORD h, double& amount, const char*& unit)
{
    // Worked in double since the product can pass 32 bits. A 24-bit picture of 800 x 800 takes 3 *
    // 800 * 800 = 1920000 bytes, which is 1875 KB; being over 1000 it is shown as 1.83 MB.
    const double bytes = double(bpp / 8) * double(w) * double(h);
    amount = bytes / 1024;
    unit = "KB";
    if (amount > 1000) {
        amount /= 1024;
        unit = "MB";
    }
}

}  // namespace

wxBEGIN_EVENT_TABLE(CResizeDlg, wxDialog)
    EVT_TEXT(CResizeDlg::IDC_FACTOR, CResizeDlg::OnFactorChange)
    EVT_TEXT(CResizeDlg::IDC_WIDTH, CResizeDlg::OnWidthChange)
    EVT_TEXT(CResizeDlg::IDC_HEIGHT, CResizeDlg::OnHeightChange)
wxEND_EVENT_TABLE()

CResizeDlg::CResizeDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("调整大小"))
{
    m_pByFactor = new wxRadioButton(this, IDC_BY_FACTOR, U("缩放比率"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pFactor = new wxTextCtrl(this, IDC_FACTOR);
    m_pBySize = new wxRadioButton(this, IDC_BY_SIZE, U("像素长宽 Width x Height"));
    m_pWidth = new wxTextCtrl(this, IDC_WIDTH);
    m_pHeight = new wxTextCtrl(this, IDC_HEIGHT);
    m_pKeepRatio = new wxCheckBox(this, IDC_KEEP_RATIO, U("保持原始宽高比"));
    m_pMethod = new wxChoice(this, IDC_METHOD);
    // The row index is what m_nMethod returns, so the order of these names is part of the result.
    for (const char* item : {"Nearest neighbour", "Bilinear (pixel corner)", "Bilinear 2 (pixel center)",
                             "Bicubic (hard)", "Bicubic 2 (soft)", "BSpline (blur)", "Lanzcos (sharp)", "Hermite"})
        m_pMethod->Append(item);
    m_pInfo = new wxStaticText(this, IDC_SIZE_INFO, U("静态"), wxDefaultPosition, wxSize(380, -1));

    auto* factor = new wxBoxSizer(wxHORIZONTAL);
    factor->Add(new wxStaticText(this, wxID_ANY, U("倍数:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    factor->Add(m_pFactor, 1);
    auto* size = new wxBoxSizer(wxHORIZONTAL);
    size->Add(m_pWidth, 1);
    size->Add(new wxStaticText(this, wxID_ANY, "x"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    size->Add(m_pHeight, 1);
    auto* method = new wxBoxSizer(wxHORIZONTAL);
    method->Add(new wxStaticText(this, wxID_ANY, U("插值方法:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    method->Add(m_pMethod, 1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new CShadedButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pByFactor, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(factor, 0, wxALL | wxEXPAND, 10);
    top->Add(m_pBySize, 0, wxLEFT | wxRIGHT, 10);
    top->Add(size, 0, wxALL | wxEXPAND, 10);
    top->Add(m_pKeepRatio, 0, wxLEFT | wxRIGHT, 10);
    top->Add(method, 0, wxALL | wxEXPAND, 10);
    top->Add(m_pInfo, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

wxString CResizeDlg::SizeText(WORD bpp, DWORD srcWidth, DWORD srcHeight, bool withNew, DWORD width, DWORD height)
{
    double before = 0, after = 0;
    const char *unitBefore = "", *unitAfter = "";
    SizeOf(bpp, srcWidth, srcHeight, before, unitBefore);
    if (!withNew)
        return wxString::Format(U("原像素大小:%.2f %s"), before, unitBefore);
    SizeOf(bpp, width, height, after, unitAfter);
    return wxString::Format(U("原像素大小:%.2f %s 调整后像素大小:%.2f %s"), before, unitBefore, after, unitAfter);
}

bool CResizeDlg::TransferDataToWindow()
{
    m_strInfo = SizeText(m_nBpp, m_nSrcWidth, m_nSrcHeight, false, 0, 0);
    RefreshControls();
    m_pByFactor->SetValue(true);
    m_pMethod->SetSelection(2);
    m_pKeepRatio->SetValue(true);
    return true;
}

bool CResizeDlg::TransferDataFromWindow()
{
    m_nMethod = m_pMethod->GetSelection();
    m_nMode = m_pByFactor->GetValue() ? 1 : 0;
    // All three edits must parse whichever mode is chosen, so a bad height also blocks a resize by
    // factor.
    if (!ReadEdits(false))
        return false;
    // A picture of no pixels is no size: said, not left to do nothing.
    const bool empty = m_nMode == 1 ? m_fFactor == 0 || m_nWidth == 0 || m_nHeight == 0 : m_nWidth == 0 || m_nHeight == 0;
    // In factor mode the pixel sizes are tested too, because a small factor can truncate to
    // nothing: 0.001 of 800 pixels gives 0.8, stored as 0.
    if (empty) {
        wxMessageBox(U("新的宽度和高度都必须大于 0，请输入更大的数字。"), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        (m_nMode == 1 ? m_pFactor : m_nWidth == 0 ? m_pWidth : m_pHeight)->SetFocus();
        return false;
    }
    return true;
}

bool CResizeDlg::ReadEdits(bool quiet)
{
    double factor = 0;
    unsigned long width = 0, height = 0;
    wxTextCtrl* bad = nullptr;
    // The trims work on the copy GetValue returns, so the box keeps its spaces. ToCDouble expects
    // a decimal point whatever the locale, and the 0xFFFFFFFF test matters where unsigned long is
    // 64 bits wide. The first bad edit in this order is the one reported.
    if (!m_pFactor->GetValue().Trim().Trim(false).ToCDouble(&factor) || !std::isfinite(factor))
        bad = m_pFactor;
    else if (!m_pWidth->GetValue().Trim().Trim(false).ToULong(&width) || width > 0xFFFFFFFFul)
        bad = m_pWidth;
    else if (!m_pHeight->GetValue().Trim().Trim(false).ToULong(&height) || height > 0xFFFFFFFFul)
        bad = m_pHeight;
    if (bad) {
        if (!quiet) {
            wxMessageBox(U("请输入一个数字。"), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
            bad->SetFocus();
        }
        return false;
    }
    // Stored only after all three parsed, so a failed read leaves the earlier fields whole.
    m_fFactor = float(factor);
    m_nWidth = DWORD(width);
    m_nHeight = DWORD(height);
    return true;
}

void CResizeDlg::RefreshControls()
{
    const wxString factor = wxString::Format("%g", double(m_fFactor));
    const wxString width = wxString::Format("%u", unsigned(m_nWidth));
    const wxString height = wxString::Format("%u", unsigned(m_nHeight));
    // Only edits whose text differs change, so that typing "1.50" is not rewritten as "1.5".
    double shown = 0;
    // Compared as float because m_fFactor is one: 0.1 read as a double would differ from the
    // stored value, and the text would be replaced while being typed.
    if (!m_pFactor->GetValue().ToCDouble(&shown) || float(shown) != m_fFactor)
        m_pFactor->ChangeValue(factor);
    if (m_pWidth->GetValue() != width)
        m_pWidth->ChangeValue(width);
    if (m_pHeight->GetValue() != height)
        m_pHeight->ChangeValue(height);
    m_pInfo->SetLabel(m_strInfo);
}

void CResizeDlg::SelectMode(bool byFactor)
{
    (byFactor ? m_pByFactor : m_pBySize)->SetValue(true);
}

void CResizeDlg::OnFactorChange(wxCommandEvent&)
{
    const wxString text = m_pFactor->GetValue();
    // "1." and "1.50" are on their way to a number: no recalculation yet.
    const bool typing = text.EndsWith(".") || (text.Contains(".") && text.EndsWith("0"));
    if (!text.empty() && !typing && ReadEdits(true)) {
        // A negative factor scales by its magnitude, while m_fFactor keeps the sign.
        const double factor = std::fabs(double(m_fFactor));
        DWORD w = 0, h = 0;
        // Both sizes must fit before either is stored, so the fields do not end up with half a
        // result. A factor of 1.5 on 801 x 600 gives 1201 x 900.
        if (ToSize(float(factor) * float(m_nSrcWidth), w) && ToSize(float(factor) * float(m_nSrcHeight), h)) {
            m_nWidth = w;
            m_nHeight = h;
            m_strInfo = SizeText(m_nBpp, m_nSrcWidth, m_nSrcHeight, true, m_nWidth, m_nHeight);
            RefreshControls();
        }
    }
    // Typing here picks the factor mode even when the text could not be used.
    SelectMode(true);
}

void CResizeDlg::OnWidthChange(wxCommandEvent&)
{
    // m_fRatio is width over height, and the test above zero keeps it from being a zero divisor:
    // at 1.5 a width of 900 gives a height of 600. With the box unticked nothing is read here;
    // TransferDataFromWindow collects the edits later.
    if (m_pKeepRatio->GetValue() && m_fRatio > 0 && ReadEdits(true)) {
        DWORD h = 0;
        if (ToSize(float(m_nWidth) / m_fRatio, h)) {
            m_nHeight = h;
            m_strInfo = SizeText(m_nBpp, m_nSrcWidth, m_nSrcHeight, true, m_nWidth, m_nHeight);
            RefreshControls();
        }
    }
    SelectMode(false);
}

void CResizeDlg::OnHeightChange(wxCommandEvent&)
{
    // The reverse of OnWidthChange: at a ratio of 1.5 a height of 601 gives 901.5, cut to 901.
    // RefreshControls fills in the width without an event, so the two handlers do not set each
    // other off.
    if (m_pKeepRatio->GetValue() && m_fRatio > 0 && ReadEdits(true)) {
        DWORD w = 0;
        if (ToSize(m_fRatio * float(m_nHeight), w)) {
            m_nWidth = w;
            m_strInfo = SizeText(m_nBpp, m_nSrcWidth, m_nSrcHeight, true, m_nWidth, m_nHeight);
            RefreshControls();
        }
    }
    SelectMode(false);
}

// The new-picture dialog "新建文档": canvas width and height in pixels and the background
// colour, chosen by a click on the swatch. The opener reads the fields after OK.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

class CFileNewDlg : public wxDialog {
public:
    enum { IDD = 176, IDC_WIDTH = 1042, IDC_HEIGHT = 1043, IDC_BACKGROUND_LABEL = 1205 };
    static constexpr const char* kTitle = "新建文档";
    static constexpr const char* kBadNumber = "请输入一个介于 0 和 2147483647 之间的整数。";

    explicit CFileNewDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    // False (the dialog stays open, having said why) when a size is not a whole number of
    // 0 .. 2147483647 or names a picture that cannot be made.
    bool TransferDataFromWindow() override;

    // Why a picture of this size cannot be made, in the user's words; empty when it can.
    static std::string SizeError(long width, long height);

    // Opens the colour chooser for the swatch; on OK its colour becomes the background.
    void ChooseBackground();

    wxRect m_rcSwatch;                         // client coordinates
    COLORREF m_crBackground = RGB(255, 255, 255);
    long m_nWidth = 800;
    long m_nHeight = 800;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    bool ReadSize(wxTextCtrl* edit, long& value);

    wxTextCtrl* m_pWidth;
    wxTextCtrl* m_pHeight;
    wxWindow* m_pBackgroundLabel;

    wxDECLARE_EVENT_TABLE();
};

// The choice shown when more than one picture is picked for inserting: insert them
// automatically (up to four, laid out with a border) or place the first one by hand. The
// dialog only returns the choice: wxID_OK automatic, wxID_CANCEL (also Esc and the close box)
// manual.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

class CInsertImageDlg : public wxDialog {
public:
    enum { IDD = 413, IDB_BACKGROUND = 411, IDB_AUTOMATIC = 412, IDB_MANUAL = 410 };
    static constexpr const char* kAutomaticTip = "自动插入图片并自动排版";
    static constexpr const char* kManualTip = "手动操作:单击左键插入,并手动调整位置与大小";
    static constexpr const char* kAutomaticText = "自动插入所选图片(最多为四张),自动排版并添加边框模板.";
    static constexpr const char* kManualText = "手动插入所选图片(单张):单击左键即可插入. ";

    explicit CInsertImageDlg(wxWindow* parent);

    // Our pictures for the dialog: the background (its size is the dialog's) and the two
    // buttons, whose pure green is see-through.
    static wxBitmap MakeBitmap(int id);

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_background;
};

// The splash window of the picture designer's start: it shows "welcome.bmp" of the program
// folder, sized to the picture and centred on the screen.
#pragma once

#include "CDlgEx.h"

#include <wx/bitmap.h>
#include <wx/image.h>

class CWelcomeDlg : public CDlgEx {
public:
    explicit CWelcomeDlg(wxWindow* pParent = nullptr);

    static constexpr const char* kPictureName = "welcome.bmp";
    static constexpr const char* kMissingFileText = "程序文件丢失,请重新安装!";

    // Where the splash goes on a screen of the given size: centred, truncating.
    static wxPoint PlaceOnScreen(const wxSize& picture, const wxSize& screen);

    bool HasPicture() const { return m_bitmap.IsOk(); }

protected:
    // Loads the picture and places the window; without a readable picture it reports the
    // missing program file and refuses, which ends the start.
    bool OnInitDialog() override;

private:
    wxImage LoadPicture() const;
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_bitmap;
    wxString m_strFileName = kPictureName;

    wxDECLARE_EVENT_TABLE();
};

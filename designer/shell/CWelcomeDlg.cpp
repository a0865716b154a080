// The splash window.
#include "CWelcomeDlg.h"

#include "AppGlobals.h"
#include "DataFolder.h"
#include "FatalMessage.h"
#include "PxImage.h"
#include "ShellIds.h"
#include "WxImageBridge.h"

#include <wx/frame.h>
#include <wx/dcclient.h>
#include <wx/display.h>

// Shows one picture in a borderless window of the same size. OnInitDialog loads the picture, tries
// once more after restoring the installed copy, and only then sizes and places the window; OnPaint
// draws the bitmap kept from there.
wxBEGIN_EVENT_TABLE(CWelcomeDlg, CDlgEx)
    EVT_ERASE_BACKGROUND(CWelcomeDlg::OnEraseBackground)
    EVT_PAINT(CWelcomeDlg::OnPaint)
wxEND_EVENT_TABLE()

CWelcomeDlg::CWelcomeDlg(wxWindow* pParent) : CDlgEx(IDD_SPLASH, pParent)
{
    m_nTemplateStyle = wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;
    m_templateSize = wxSize(429, 309);
}

wxPoint CWelcomeDlg::PlaceOnScreen(const wxSize& picture, const wxSize& screen)
{
    // A 429 x 309 picture on a 1920 x 1080 screen goes to (745, 385), the halves being dropped.
    return wxPoint((screen.x - picture.x) / 2, (screen.y - picture.y) / 2);
}

wxImage CWelcomeDlg::LoadPicture() const
{
    PxImage picture((g_strAppFolder + kPictureName).c_str(), PXIMAGE_FORMAT_BMP);
    return ToWxImage(picture);
}

bool CWelcomeDlg::OnInitDialog()
{
    wxImage image = LoadPicture();
    // A damaged copy in the user's data folder is replaced by the installed one before the
    // start gives up.
    if (!image.IsOk() && DataFolder::RestoreShipped(DataFolder::ShippedFolder(), g_strAppFolder, kPictureName))
        image = LoadPicture();
    if (!image.IsOk()) {
        ReportMissingProgramFile(this, wxString::FromUTF8(kMissingFileText));
        return false;
    }
    m_bitmap = wxBitmap(image);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxSize size = m_bitmap.GetSize();
    wxRect screen = wxDisplay(0u).GetGeometry();
    // PlaceOnScreen counts from the screen's own corner, so the display's offset on the desktop is
    // added.
    SetSize(wxRect(PlaceOnScreen(size, screen.GetSize()) + screen.GetTopLeft(), size));
    return true;
}

// Not skipping the event suppresses the erase, which would flicker under a picture that fills the
// window.
void CWelcomeDlg::OnEraseBackground(wxEraseEvent&)
{
}

void CWelcomeDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0, false);
}

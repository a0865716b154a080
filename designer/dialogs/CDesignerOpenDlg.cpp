// The designer's open dialog.
#include "CDesignerOpenDlg.h"

#include "AppGlobals.h"
#include "LayeredPreview.h"

// The arguments go to the base dialog unchanged; the layered preview and the program folder are
// then set before the caller can show it.
CDesignerOpenDlg::CDesignerOpenDlg(wxWindow* parent, bool open, const std::string& defaultExt,
                                   const std::string& fileName, long style, const std::string& filter,
                                   const std::string& title)
    : CShowPicOpenDlg(parent, open, defaultExt, fileName, style, filter, title)
{
    SetPreviewProvider(&DesignerPicturePreview());
    m_strProgramFolder = g_strAppFolder;
}

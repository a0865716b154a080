// The open dialog with preview as the designer's commands use it: layered designs previewed,
// and the program folder's samples opened without touching the remembered folders.
#pragma once

#include "CShowPicOpenDlg.h"

class CDesignerOpenDlg : public CShowPicOpenDlg {
public:
    CDesignerOpenDlg(wxWindow* parent, bool open, const std::string& defaultExt, const std::string& fileName,
                     long style, const std::string& filter, const std::string& title = std::string());
};

// The small modeless window shown while a photo frame is being made: its one button saves the
// frame pieces placed on the picture it was opened for as a frame file; closing it, or closing
// that picture, ends frame making.
#pragma once

#include "DocRef.h"
#include "WinTypes.h"

#include <wx/dialog.h>

#include <string>

class CTesvanDoc;

class CTvkSaveDlg : public wxDialog {
public:
    enum { IDD = 409 };
    static constexpr const char* kCaption = "制作相框";
    static constexpr const char* kSaveText = "保存为相框";
    static constexpr const char* kFilter = "Tesvan 相框模版 (.tvk)|*.tvk||";

    explicit CTvkSaveDlg(wxWindow* parent);

    // Starts frame making for the active document: hides the resource pane, lays the mask over
    // the top of the main frame and shows a new dialog at (3, 180). The dialog deletes itself.
    static CTvkSaveDlg* OpenFrameMaking();

    // The button: saves the frame and closes, or stays when no file was written.
    void OnSaveFrame();
    // Esc and the close box.
    void OnCancel();
    // Ends frame making: closes the mask, shows the resource pane again and returns the
    // dialog's document (null when it has closed) to the select tool.
    CTesvanDoc* CloseFrameMaking();

    BYTE m_bShowPaneOnClose = 1;

private:
    bool AskPath(std::string& path);
    void EndFrameDialog();

    DocRef m_doc;
    DocWatch m_watch{[this](CPictureDoc* doc) {
        if (doc && m_doc.Is(doc)) {
            CloseFrameMaking();
            EndFrameDialog();
        }
    }};
};

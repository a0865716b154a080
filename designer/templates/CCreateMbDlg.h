// The template-making panel: page "制套版" of the resource pane. Its path tools draw photo
// placeholders on the active document, its buttons order the layers, put a photo into the
// selected placeholder or empty it again, and add a placeholder over the whole picture. It
// keeps no document state of its own.
#pragma once

#include <wx/panel.h>

class CTesvanDoc;
class wxTextCtrl;
class wxToggleButton;

class CCreateMbDlg : public wxPanel {
public:
    enum {
        IDC_PATH_SELECT = 1169,
        IDC_PATH_RECT = 1165,
        IDC_PATH_ROUNDRECT = 1172,
        IDC_PATH_ELLIPSE = 1167,
        IDC_PATH_POLYGON = 1168,
        IDC_CORNER_RADIUS = 1170,
        IDC_LAYER_TO_TOP = 1032,
        IDC_LAYER_UP = 1030,
        IDC_LAYER_DOWN = 1031,
        IDC_LAYER_TO_BOTTOM = 1033,
        IDC_IMPORT_PHOTO = 1034,
        IDC_DELETE_PHOTO = 1035,
        IDC_AUTO_TEMPLATE = 1036,
    };

    CCreateMbDlg() = default;
    bool Create(wxWindow* parent, int id);

    // "删除相片": the selected placeholder of the document loses its photo and keeps its path;
    // false when the selected layer is no filled placeholder.
    static bool EmptySelectedPlaceholder(CTesvanDoc* doc);
    // "自动创建模板": a rectangle placeholder over the whole picture; false without a picture.
    static bool AddWholePicturePlaceholder(CTesvanDoc* doc);

private:
    void OnPathTool(wxCommandEvent& event);
    void OnCornerRadius(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void CheckOnly(int id);

    wxToggleButton* m_pTools[5] = {};
    wxTextCtrl* m_pRadius = nullptr;
};

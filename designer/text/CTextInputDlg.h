// The text panel: the tool window of text layers. It shows the settings of one text layer and
// writes every change straight into that layer, so the picture follows as the user types; it
// steps from text layer to text layer and keeps the text watermark. Made once by the main frame,
// hidden, and shown by the text tool.
#pragma once

#include "CColorTableDlg.h"
#include "WinTypes.h"

#include <wx/dialog.h>

#include <map>
#include <string>

class CTesvanView;
class PxImage;
struct PxTextInfo;
class wxBitmapButton;
class wxBitmapToggleButton;
class wxComboBox;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

class CTextInputDlg : public wxDialog, public CColorTableOwner {
public:
    enum { IDD = 220 };
    enum {
        IDC_PREV_LAYER = 1030, IDC_NEXT_LAYER = 1031, IDC_FACE = 1033, IDC_BOLD = 1034,
        IDC_UNDERLINE = 1035, IDC_ITALIC = 1036, IDC_TEXT_COLOR = 1037, IDC_SIZE = 1038,
        IDC_LEADING = 1039, IDC_SPACING = 1040, IDC_ALIGN_LEFT = 1041, IDC_SIZE_SPIN = 1042,
        IDC_ALIGN_CENTER = 1043, IDC_ALIGN_RIGHT = 1044, IDC_LEADING_SPIN = 1045, IDC_SPACING_SPIN = 1046,
        IDC_TEXT = 1047, IDC_TOP = 1048, IDC_TOP_SPIN = 1049, IDC_LEFT = 1050, IDC_LEFT_SPIN = 1051,
        IDC_OPACITY = 1052, IDC_OPACITY_SPIN = 1053, IDC_BORDER = 1054, IDC_BORDER_SPIN = 1055,
        IDC_SHADOW_OFFSET = 1056, IDC_SHADOW_OFFSET_SPIN = 1057, IDC_ROTATION = 1058,
        IDC_BORDER_COLOR = 1059, IDC_SHADOW_COLOR = 1060, IDC_ROTATION_SPIN = 1061,
        IDC_DIRECTION_FIRST = 1062, IDC_DIRECTION_LAST = 1069,
        IDC_SAVE_WATERMARK = 1204, IDC_ADD_WATERMARK = 1205
    };
    // The colour kinds of the swatches and of SetLayerColor.
    enum { COLOR_TEXT = 1, COLOR_BORDER = 2, COLOR_SHADOW = 3 };

    static constexpr const char* kTitle = "输入文字";
    static constexpr const char* kTextTooLong = "超出文字长度范围,最大小1024个字节";
    static constexpr const char* kWatermarkSaved = "保存成功!";
    static constexpr const char* kWatermarkFile = "文字水印.ini";
    static constexpr const char* kFaceFallback = "本机无此字体,以无衬线体显示";
    static constexpr size_t kMaxTextBytes = 1024;

    CTextInputDlg() = default;
    ~CTextInputDlg() override;
    // Made hidden at the right edge of the screen; the text tool reaches it from then on.
    bool Create(wxWindow* parent, int id);

    // Fills the panel from the bound layer (when a layer and a view are bound) and puts the
    // whole text, selected, under the keyboard.
    void LoadTextLayer();
    void OnPrevTextLayer();
    void OnNextTextLayer();
    // kind 1 text, 2 outline, 3 shadow colour of the bound layer; any other kind does nothing.
    void SetLayerColor(COLORREF colour, int kind) override;
    // Binds the panel to a view and one of its text layers, loads the layer and shows the panel.
    void ShowForLayer(CTesvanView* view, PxImage* layer);
    // The layer was moved in the view: the place fields show where it is now when the panel is
    // bound to it.
    void FollowLayerPlace(CTesvanView* view, PxImage* layer);
    // The text command: a hidden panel binds to the view, steps to its next text layer when the
    // picture has layers, and shows.
    void ShowForView(CTesvanView* view);
    // The view came to the front: a shown panel edits its selected text layer, else hides.
    void FollowShownView(CTesvanView* view);
    // The view's picture was replaced (undo, redo), or its layer went: the panel edits the text
    // layer now at its layer's place, else hides.
    void FollowReplacedPicture(CTesvanView* view);
    // The bound view and layer while they still exist, else null.
    CTesvanView* BoundView() const;
    PxImage* BoundLayer() const;

    CTesvanView* m_pView = nullptr;
    PxImage* m_pLayer = nullptr;
    // Where the bound layer stood among the picture's layers when last seen.
    long m_nLayerIndex = -1;
    // Where the panel is shown: the screen's right edge.
    wxPoint m_edgePlace;
    // The layer and undo level of the panel's last undo step: a run of edits to one layer is
    // one step, until another step comes between.
    const PxImage* m_pStepLayer = nullptr;
    int m_nStepLevel = -1;

    // Mirrors of the controls.
    std::string m_strText;                  // UTF-8, lines separated by CR LF as the layer keeps them
    std::string m_strFaceName = "宋体";     // UTF-8
    int m_nSize = 12;
    int m_nLeading = 0;
    int m_nSpacing = 0;
    int m_nTop = 0;
    int m_nLeft = 0;
    int m_nOpacity = 255;
    int m_nBorder = 0;
    int m_nShadowOffset = 1;
    int m_nRotation = 0;                    // shows the negative of the layer's nRot
    int m_nShadowX = 1, m_nShadowY = 1;     // the last direction button clicked
    COLORREF m_crText = RGB(255, 0, 0);
    COLORREF m_crBorder = RGB(0, 0, 255);
    COLORREF m_crShadow = RGB(0, 0, 0);

    // Whether the style or direction toggle button of the id is pressed.
    bool IsToggled(int id) const;

private:
    struct NumberField {
        int edit, spin, min, max;
        int CTextInputDlg::*member;
    };
    static const NumberField kNumberFields[];

    void CreateControls();
    wxSizer* CreateTopRows();
    wxSizer* CreateFontRows();
    wxSizer* CreateNumberRow(const char* label, int edit, int spin);
    wxSizer* CreateEffectRows();
    wxSizer* CreateDirectionGrid();
    void FillFaceList();
    // The next text layer above (+1) or below (-1) the selected one becomes the bound layer.
    void StepToTextLayer(int step);
    void PlaceAtScreenEdge();
    void KeepEdgePlace();
    // Asks for the edge place again once the window manager has put the window on the screen.
    static int OnMapped(struct _GtkWidget* widget, union _GdkEvent* event, void* panel);
    void InstallHooks();
    void ShowOnTop();
    static const NumberField* FieldOfEdit(int edit);
    static const NumberField* FieldOfSpin(int spin);

    // The bound layer locked against the document's jobs; null when nothing may be written.
    class LayerEdit;
    void RedrawView();
    void CopyFromLayer(const PxImage& layer);
    void TransferToControls();
    void ShowFaceMatch();
    void UpdateSwatches();
    void CheckAlignment(int alignment);
    COLORREF& SwatchColour(int kind);

    void OnText(wxCommandEvent& event);
    void OnNumber(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnFace(wxCommandEvent& event);
    void OnStyle(wxCommandEvent& event);
    void OnAlign(wxCommandEvent& event);
    void OnDirection(wxCommandEvent& event);
    void OnSwatch(wxCommandEvent& event);
    void OnSaveWatermark(wxCommandEvent& event);
    void OnAddWatermark(wxCommandEvent& event);
    void OnPrev(wxCommandEvent&) { OnPrevTextLayer(); }
    void OnNext(wxCommandEvent&) { OnNextTextLayer(); }
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnOK();
    void OnCancel();
    // The text the user typed, cut to the record's length; false when it had to be cut.
    bool TakeText();
    // Puts the cut text into the control and says that it was cut.
    void ShowCutText();
    // The colour dialog for one swatch: true with the colour chosen, false when cancelled
    // (`colour` then holds where the dialog ended).
    bool RunColourDialog(int kind, COLORREF& colour);

    wxTextCtrl* m_pText = nullptr;
    bool m_bCutPending = false;
    wxComboBox* m_pFace = nullptr;
    wxStaticText* m_pFaceNote = nullptr;
    std::map<int, wxTextCtrl*> m_numbers;
    std::map<int, wxSpinButton*> m_spins;
    std::map<int, wxBitmapToggleButton*> m_toggles;
    std::map<int, wxBitmapButton*> m_swatches;

    wxDECLARE_EVENT_TABLE();
};

// The one text panel, made by the main frame.
extern CTextInputDlg* g_pTextInputDlg;

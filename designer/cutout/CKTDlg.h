// The cut-out editor: a resizable window that removes the background of one picture. It
// works on the canvas's private copy; only 保 存 writes the result back into the document's
// layer or picture, or into a PNG or JPEG file when there is no document. Key-out runs change
// the working copy on worker threads; the UI ignores editing input until they are done.
#pragma once

#include "CutoutPreset.h"
#include "CutoutUndo.h"
#include "DocRef.h"
#include "WinTypes.h"

#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CColorSliderWnd;
class CKTView;
class CTesvanDoc;
class CUserMessageEvent;
class PxImage;
class SliderBoth;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxImageList;
class wxListCtrl;
class wxPanel;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

// The editor's message that opens the alpha steps panel after a manual run.
constexpr unsigned WM_KT_ALPHA_STEPS = 1545;

// The settings one key-out run uses, read from the controls on the UI thread before it starts.
struct KeyOutSettings {
    unsigned char red = 0, green = 0, blue = 255;
    long keyHue = 240, hueLow = 220, hueHigh = 260;
    long satLow = 0, satHigh = 100, valLow = 0, valHigh = 100;
    long strengthLow = 100, strengthHigh = 200;
    long softening = 2;
    // Where the key was picked (rows from the top, corners inclusive) while the key is still the
    // colour picked there: a light or dark key then takes only the ground those pixels reach.
    bool picked = false;
    long pickLeft = 0, pickTop = 0, pickRight = 0, pickBottom = 0;
};

// Runs the key-out on the picture: white, light-grey and near-black keys match every hue
// without greying; other keys keep to the hue range and grey the matched pixels. A light or
// dark key picked on the picture takes only the ground connected to the pick: matching every
// hue, it would reach pale (or dark) goods too, which a product shot's ground never touches
// without an edge between.
void KeyOutPicture(PxImage& picture, const KeyOutSettings& settings);

class CKTDlg : public wxFrame {
public:
    static constexpr size_t kMaxGrabs = 20;
    static constexpr int kThumbSize = 60;

    CKTDlg();
    ~CKTDlg() override;

    // The layer command's opener: the selected layer (0..count-1) or else the whole picture.
    static CKTDlg* OpenForDocument(CTesvanDoc* doc, int layer);
    // Opens the editor on a picture it then owns, with no document.
    static CKTDlg* OpenForPicture(std::unique_ptr<PxImage> picture);

    // The document being edited and whether the source is one of its layers (else its whole
    // picture). The reference reads null once the document closed; the editor then keeps its
    // cut and saves it into a file.
    DocRef m_doc;
    bool m_bEditLayer = false;

    CKTView* GetCanvas() const { return m_pCanvas; }

    // ---- Key colour and ranges ----
    // Stores the key colour and moves the hue slider to its hue, its marks spread around it.
    void SetKeyColor(COLORREF colour, int hue);
    // The pixels the key colour was just picked from (rows from the top, corners inclusive);
    // forgotten when the key changes any other way.
    void SetPickArea(long left, long top, long right, long bottom);
    KeyOutSettings ReadSettings() const;
    bool IsAutoChecked() const;
    // A rectangle pick whose largest colour distance lies above the strength range's start
    // moves the range up to start there.
    void RaiseStrength(double distance);
    // Hue, saturation and value ranges gathered by picks and line samples: low/high each.
    int m_sampleRange[6] = {0, 0, 0, 0, 0, 0};
    void ApplySampleRanges();
    // Strength presets 小 (0), 中 (1), 大 (2).
    void SetStrengthPreset(int which);
    void OnCanvasRightClick();
    void SetStatusTexts(const wxString& colour, const wxString& hsv);

    // ---- Runs ----
    void OnRun();
    void StartSingleColorRun();
    void RunIfAuto();
    bool IsRunning() const { return m_nRunning > 0; }
    void OnThresholdReleased();
    // A 清除域值 clean-up is at work off the UI thread.
    bool IsThresholdPending() const { return m_bThresholdPending; }
    void OnLayerTransparency();
    void OpenAlphaSteps();

    // ---- Undo, alpha backup, selections ----
    void PushUndo();
    void Undo();
    void Redo();
    void OnRestore();
    bool CanUndo() const { return m_undo.CanUndo(); }
    bool CanRedo() const { return m_undo.CanRedo(); }
    void SaveAlphaBackup();
    const std::vector<BYTE>& AlphaBackup() const { return m_alphaBackup; }
    // 删除 (0, inside), 删除选区外 (0, outside), 选区还原 (255, inside), feathered by the softening.
    void SelectionToAlpha(BYTE level, bool outside);

    // ---- Detail grabs ----
    // Copies the selected part into a new grab; false when there is none to copy or 20 exist.
    bool GrabDetail();
    void DeleteGrab(long item);
    size_t GetGrabCount() const { return m_grabs.size(); }

    // ---- Presets ----
    static std::string PresetFolder();
    static std::string DefaultPresetPath();
    void FillPresetList(const std::string& folder);
    // Applies the preset file; a file that cannot be read loads the default preset instead.
    bool ReadPreset(const std::string& path);
    bool WritePreset(const std::string& path) const;
    void LoadDefaultPreset();
    void OnPresetSelected();
    void OnSavePreset();
    CutoutPreset CurrentPreset() const;

    // ---- Saving ----
    // Writes the working picture: ".jpg" flattened over the background colour, else PNG with
    // alpha; false with the reason in `error`.
    bool SaveToFile(const std::string& path, std::string* error = nullptr);
    // Writes the result back into the document, adds the grabs as layers and closes the editor;
    // false, changing nothing, when the document or the edited layer is gone.
    bool SaveToDocument();
    // The save dialog and the file: the editor closes once the file is written, and stays open
    // with its cut when the dialog is cancelled or the file cannot be written (it says why).
    bool SaveAsFile();
    // The layer or picture the result goes back into; null without a document, or once the
    // document closed or the picture no longer holds the layer.
    PxImage* Target() const;
    // Saves into the document, or into a file when there is none (any more); false when
    // nothing was written (the file dialog cancelled, the file not writable).
    bool SaveNow();

    // ---- Closing ----
    static constexpr const char* kUnsavedQuestion = "抠图编辑器中的抠图还没有保存。\n要保存吗?";
    static constexpr const char* kCloseAfterRunNote = "正在抠图, 完成后关闭编辑器";
    // Something was changed since the editor opened (and not yet saved).
    bool HasUnsavedWork() const { return m_bChanged; }
    // The program is about to end: unsaved work is asked about (是 saves it, 否 drops it);
    // false when the program must stay (取消, or a save not done).
    bool AskProgramClosing();

    LayerRef m_source;                          // the document's layer being edited
    std::unique_ptr<PxImage> m_pOwnedSource;    // the picture opened without a document
    unsigned long m_crBackground = 0xFFFFFF;

private:
    void BuildControls();
    void AddToolButtons(class wxSizer* sizer, wxWindow* parent);
    wxTextCtrl* AddRange(class wxSizer* sizer, wxWindow* parent, const char* caption, int sliderId, int lowId,
                         int highId, int max, long low, long high, wxTextCtrl** highOut, SliderBoth** sliderOut);
    wxSlider* AddTrackbar(class wxSizer* sizer, wxWindow* parent, const char* caption, int id, int min, int max,
                          int value);
    void SetRange(int which, int low, int high);
    void ApplyPreset(const CutoutPreset& preset);
    void SetBrushSize(long size);
    void UpdateUndoButtons();
    void RedrawSwatch();
    void ShowMaximized();
    void ChooseBackground();
    void OnTrackbar(int id);
    void OnCharHook(wxKeyEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCancel();
    // 是, 否 or 取消 about the unsaved work.
    int AskAboutWork();
    void OnAlphaStepsMessage(CUserMessageEvent& event);
    void RunFinished(bool manual);
    void StartRun(bool manual);
    void StartThresholdJob(const PxImage& working);
    static std::vector<BYTE> ThresholdAlpha(long width, long height, const std::vector<BYTE>& alpha,
                                            const std::vector<BYTE>& selection, long amount, long radius);
    void ThresholdDone(int job, const std::vector<BYTE>& result);
    void DropThresholdJob();
    void SaveIfAsked();
    void RebuildGrabList();
    void OnDocClosing(class CPictureDoc* doc);

    CKTView* m_pCanvas = nullptr;
    std::vector<std::pair<wxToggleButton*, int>> m_toolButtons, m_viewButtons;
    wxCheckBox* m_pAuto = nullptr;
    wxCheckBox* m_pUseBackground = nullptr;
    wxTextCtrl* m_pSatLow = nullptr;
    wxTextCtrl* m_pSatHigh = nullptr;
    wxTextCtrl* m_pValLow = nullptr;
    wxTextCtrl* m_pValHigh = nullptr;
    wxTextCtrl* m_pStrengthLow = nullptr;
    wxTextCtrl* m_pStrengthHigh = nullptr;
    SliderBoth* m_pSatSlider = nullptr;
    SliderBoth* m_pValSlider = nullptr;
    SliderBoth* m_pStrengthSlider = nullptr;
    CColorSliderWnd* m_pHueSlider = nullptr;
    wxSlider* m_pSize = nullptr;
    wxSlider* m_pSoften = nullptr;
    wxSlider* m_pThreshold = nullptr;
    wxSlider* m_pLayerAlpha = nullptr;
    wxButton* m_pUndoButton = nullptr;
    wxButton* m_pRedoButton = nullptr;
    wxChoice* m_pPresets = nullptr;
    wxPanel* m_pSwatch = nullptr;
    wxListCtrl* m_pGrabList = nullptr;
    std::unique_ptr<wxImageList> m_pThumbs;
    wxStaticText* m_pColourText = nullptr;
    wxStaticText* m_pHsvText = nullptr;

    short m_keyRed = 0, m_keyGreen = 0, m_keyBlue = 255;
    KeyOutSettings m_pick;               // only its pick fields are used
    // What key-out runs change besides the picture, shared with their workers: the editor may
    // go while runs are on, and they end on their own.
    struct RunShare {
        std::mutex step;                    // serialises runs
        CutoutUndo undo;
        std::vector<BYTE> alphaBackup;
        std::unique_ptr<PxImage> picture;   // the working copy, once the editor went mid-run
    };
    std::shared_ptr<RunShare> m_runs = std::make_shared<RunShare>();
    CutoutUndo& m_undo = m_runs->undo;
    std::vector<BYTE>& m_alphaBackup = m_runs->alphaBackup;
    std::vector<std::unique_ptr<PxImage>> m_grabs;
    long m_nLastDeletedGrab = -1;
    bool m_bReadingDefault = false;
    int m_lastTrackbarId = 0, m_nLastTrackbarValue = -1;
    std::chrono::steady_clock::time_point m_lastTrackbarTime;

    int m_nRunning = 0;                  // runs started whose progress window has not closed yet
    bool m_bHadDocument = false;         // opened on a document (which may have closed since)
    int m_nThresholdJob = 0;             // the latest clean-up; older results are dropped
    bool m_bThresholdPending = false;
    bool m_bSaveAsked = false;           // 保 存 was pressed while work ran; it saves when that lands
    bool m_bCloseAsked = false;          // closed while a run worked; it closes when that ends
    bool m_bChanged = false;             // work not saved yet
    std::vector<BYTE> m_thresholdBase;   // the alpha the pending clean-up began from
    std::shared_ptr<std::atomic<bool>> m_thresholdToken;  // closes the clean-up's progress window
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // results for a gone editor drop
    DocWatch m_watch{[this](CPictureDoc* doc) { OnDocClosing(doc); }, [this] { return AskProgramClosing(); }};
};

// Points the document's cut-out hook at the editor.
void InstallCutoutEditorHook();

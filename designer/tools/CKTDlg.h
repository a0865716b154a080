// The cut-out editor: a resizable window that removes the background of one picture. It
// works on the canvas's private copy; only 保 存 writes the result back into the document's
// layer or picture, or into a PNG or JPEG file when there is no document. Key-out runs change
// the working copy on worker threads; the UI ignores editing input until they are done.
#pragma once

#include <wx/frame.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CKTView;
class CTesvanDoc;
class PxImage;
class wxCheckBox;
class wxTextCtrl;

// The settings one key-out run uses, read from the controls on the UI thread before it starts.
struct KeyOutSettings {
    unsigned char red = 0, green = 0, blue = 255;
    long keyHue = 240, hueLow = 220, hueHigh = 260;
    long satLow = 0, satHigh = 100, valLow = 0, valHigh = 100;
    long strengthLow = 100, strengthHigh = 200;
    long softening = 2;
};

// Runs the key-out on the picture: white, light-grey and near-black keys match every hue
// without greying; other keys keep to the hue range and grey the matched pixels.
void KeyOutPicture(PxImage& picture, const KeyOutSettings& settings);

class CKTDlg : public wxFrame {
public:
    CKTDlg();
    ~CKTDlg() override;

    // The layer command's opener: the selected layer (0..count-1) or else the whole picture.
    static CKTDlg* OpenForDocument(CTesvanDoc* doc, int layer);
    // Opens the editor on a picture it then owns, with no document.
    static CKTDlg* OpenForPicture(std::unique_ptr<PxImage> picture);

    CTesvanDoc* m_pDoc = nullptr;
    bool m_bEditLayer = false;

    CKTView* GetCanvas() const { return m_pCanvas; }
    // Stores the key colour and spreads the hue range 20 degrees around its hue.
    void SetKeyColor(unsigned char r, unsigned char g, unsigned char b);
    KeyOutSettings ReadSettings() const;
    // Starts a colour-range run (button 抠   图).
    void OnRun();
    bool IsRunning() const { return m_nRunning > 0; }
    // Writes the working picture: ".jpg" flattened over the background colour, else PNG with alpha.
    bool SaveToFile(const std::string& path);
    // Writes the result back into the document and closes the editor.
    void SaveToDocument();
    // The default preset in the data folder: read when the editor opens (a broken one is
    // refused with a message), written when a result is saved into a document.
    static std::string DefaultPresetPath();
    void LoadDefaultPreset();
    void WriteDefaultPreset();

    PxImage* m_pSource = nullptr;               // the document's layer or picture, when a document
    std::unique_ptr<PxImage> m_pOwnedSource;    // the picture opened without a document
    unsigned long m_crBackground = 0xFFFFFF;

private:
    void BuildControls();
    wxTextCtrl* AddRangeEdits(class wxSizer* sizer, const char* caption, int lowId, int highId, long low, long high,
                              wxTextCtrl** high_out);
    void OnSave(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void RunFinished();

    CKTView* m_pCanvas = nullptr;
    wxCheckBox* m_pAuto = nullptr;
    wxTextCtrl* m_pSatLow = nullptr;
    wxTextCtrl* m_pSatHigh = nullptr;
    wxTextCtrl* m_pValLow = nullptr;
    wxTextCtrl* m_pValHigh = nullptr;
    wxTextCtrl* m_pStrengthLow = nullptr;
    wxTextCtrl* m_pStrengthHigh = nullptr;
    short m_keyRed = 0, m_keyGreen = 0, m_keyBlue = 255;
    long m_hueKey = 240, m_hueLow = 220, m_hueHigh = 260;
    std::mutex m_ktStep;                 // serialises runs
    std::vector<std::thread> m_workers;  // joined when the editor goes
    int m_nRunning = 0;                  // runs started whose progress window has not closed yet
};

// Points the document's cut-out hook at the editor.
void InstallCutoutEditorHook();

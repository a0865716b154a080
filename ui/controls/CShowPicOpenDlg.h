// The file dialog of every command that picks a picture or a layered document: the toolkit's
// file chooser with a preview area below its controls that shows the selected file as a
// thumbnail and a label with the file's size and the picture's size. It remembers the last
// folder of each opening road ("kind") under "lastPath%d". What a file looks like comes from the
// preview provider the program gives it.
#pragma once

#include "PicturePreview.h"

#include <functional>
#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/filedlg.h>

class CShowPicOpenDlg : public wxFileDialog {
public:
    enum { IDD = 235, IDC_LABEL = 1052 };
    static constexpr int kDefaultKind = 88;

    // filter in the "text|patterns|...||" form; style as wxFileDialog's (wxFD_MULTIPLE ...); a
    // file name with a folder also starts the dialog there.
    // An empty title reads 打开 or 另存为.
    CShowPicOpenDlg(wxWindow* parent, bool open, const std::string& defaultExt, const std::string& fileName,
                    long style, const std::string& filter, const std::string& title = std::string());

    // Runs the dialog, starting in the kind's remembered folder unless the start folder lies in
    // the program folder, and remembers the chosen folder after OK. wxID_OK or wxID_CANCEL.
    int DoModal();

    ~CShowPicOpenDlg() override;

    // The selection changed: a new preview and label, or none. The picture is read by a
    // worker, one at a time; a preview whose file is no longer the selected one is dropped.
    void OnFileNameChange(const std::string& path);
    // Called when the preview and label changed.
    std::function<void()> m_onPreviewChanged;

    int m_nKind = kDefaultKind;
    std::string m_strStartFolder;   // empty when the opener gives none
    // A start folder inside this one (the program's own samples) is used as it is and no
    // folder is remembered for it; empty: none.
    std::string m_strProgramFolder;

    // The provider outlives the dialog; without one the dialog shows no previews.
    void SetPreviewProvider(const PreviewProvider* provider) { m_pProvider = provider; }

    // What the preview area shows.
    const wxBitmap& GetPreview() const { return m_preview; }
    const std::string& GetLabelText() const { return m_strLabel; }
    const std::string& GetPreviewedPath() const { return m_strPreviewed; }
    // The value name of a kind and the folder it gives: empty when unset, two characters or
    // fewer, or not a readable folder (then the home folder is used).
    static std::string KindValueName(int kind);
    static std::string RememberedFolder(int kind);

private:
    static wxWindow* CreatePreviewArea(wxWindow* parent);
    // The folder of the (first) chosen file.
    std::string ChosenFolder() const;

    struct PreviewWork;
    void ApplyPreview(const std::string& path, PicturePreview::Outcome outcome, PicturePreview& preview);
    static void ReadPreviews(std::shared_ptr<PreviewWork> work);

    const PreviewProvider* m_pProvider = nullptr;
    std::shared_ptr<PreviewWork> m_work;
    wxBitmap m_preview;
    std::string m_strLabel;
    std::string m_strPreviewed;
};

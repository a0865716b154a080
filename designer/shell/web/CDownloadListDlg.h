// The list of the site archives and resource files being fetched: one row per download with its state, its
// progress and a cancel while it waits or downloads, and why it failed when it did. Modeless;
// it goes away by itself when every archive came in well, and stays while a row tells of a
// failure or of refused entries, until the user closes it. Rows are kept until then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxStaticText;
class wxBoxSizer;
class wxScrolledWindow;

namespace SiteArchive {
struct DownloadResult;
struct UnpackResult;
}

class CDownloadListDlg : public wxDialog {
public:
    explicit CDownloadListDlg(wxWindow* parent);

    // A new row "name：等待下载"; returns its number, which stays the row's.
    int Add(const std::string& name);
    void SetStarted(int row);
    void SetProgress(int row, uint64_t received, uint64_t total);
    // The download is over: the row can no longer be cancelled.
    void SetUnpacking(int row);
    // `files` found to open; `refused` describes entries left out (empty when none).
    void SetOpening(int row, size_t files, const std::string& refused = {});
    // Plain files (not an archive) are all stored.
    void SetStored(int row);
    void SetFailed(int row, const std::string& reason);
    void SetCancelled(int row);

    // Asked for by a row's 取消 (the row's number).
    std::function<void(int)> m_onCancel;

    // The user's words for a failed download or unpacking; empty when nothing went wrong.
    static std::string DownloadFailure(const SiteArchive::DownloadResult& result);
    static std::string UnpackFailure(const SiteArchive::UnpackResult& result);
    // The user's words for entries that were left out; empty when none were.
    static std::string RefusedEntries(const SiteArchive::UnpackResult& result);

    // The text of a row (for whoever reads the window).
    std::string GetRowText(int row) const;

private:
    struct Row {
        int id = 0;
        std::string name;
        std::string text;   // as shown, before wrapping
        wxStaticText* label = nullptr;
        wxGauge* gauge = nullptr;
        wxButton* cancel = nullptr;
        wxBoxSizer* bar = nullptr;
        bool finished = false;
        bool needsReading = false;   // failed, or entries refused: the list stays up for it
    };

    Row* Find(int id);
    void SetText(int row, const std::string& state);
    void Finish(int row, bool needsReading);
    // The user closed the list: the rows that ended go with it.
    void CloseList();
    void Relayout();

    std::vector<Row> m_rows;
    int m_nLastId = 0;
    wxScrolledWindow* m_pRows = nullptr;
    wxButton* m_pClose = nullptr;
    wxBoxSizer* m_pRowSizer = nullptr;
};

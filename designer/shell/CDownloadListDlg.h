// The list of the site archives being fetched: one row per archive with its state and
// progress, and why it failed when it did. Modeless; it goes away by itself when every
// archive came in well, and stays with a failed one until the user closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxGauge;
class wxStaticText;
class wxBoxSizer;

namespace SiteArchive {
struct DownloadResult;
struct UnpackResult;
}

class CDownloadListDlg : public wxDialog {
public:
    explicit CDownloadListDlg(wxWindow* parent);

    // A new row "name：等待下载"; returns its number, which stays the row's. Rows of an earlier, finished round are
    // dropped first.
    int Add(const std::string& name);
    void SetStarted(int row);
    void SetProgress(int row, uint64_t received, uint64_t total);
    void SetOpening(int row, size_t files);
    void SetFailed(int row, const std::string& reason);

    // The user's words for a failed download or unpacking; empty when nothing went wrong.
    static std::string DownloadFailure(const SiteArchive::DownloadResult& result);
    static std::string UnpackFailure(const SiteArchive::UnpackResult& result);

    // The text of a row (for whoever reads the window).
    std::string GetRowText(int row) const;

private:
    struct Row {
        int id = 0;
        std::string name;
        wxStaticText* label = nullptr;
        wxGauge* gauge = nullptr;
        bool finished = false;
        bool failed = false;
    };

    Row* Find(int id);
    void SetText(int row, const std::string& state);
    void Finish(int row, bool failed);
    void Relayout();

    std::vector<Row> m_rows;
    int m_nLastId = 0;
    wxBoxSizer* m_pRowSizer = nullptr;
};

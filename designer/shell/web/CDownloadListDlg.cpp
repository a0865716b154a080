// The window that lists the downloads from the site.
#include "CDownloadListDlg.h"

#include <algorithm>

#include "FailureText.h"
#include "SiteArchive.h"
#include "WorkAreaFit.h"
#include "WrapText.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>

namespace {

// Shows each download as a row of label, gauge and cancel button, addressed by the number Add
// gives out. The state setters look the row up by that number, rewrite its text through SetText
// and, when the download ends, pass it to Finish. Finish closes the list once every row has ended
// well, or brings a hidden list back for a row that must be read. CloseList hides the window and
// drops only ended rows, so running downloads keep reporting to theirs. Calls with a dropped
// number have no effect.
constexpr int kRowWidth = 420;
constexpr int kMargin = 8;

// Counts 1024 * 1024 bytes to the megabyte, with one decimal: 1572864 bytes give "1.5 MB".
std::string Megabytes(uint64_t bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

CDownloadListDlg::CDownloadListDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("下载"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The rows scroll once they fill the screen; 关闭 stays below them.
    m_pRows = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    m_pRows->SetScrollRate(0, 10);
    m_pRowSizer = new wxBoxSizer(wxVERTICAL);
    m_pRows->SetSizer(m_pRowSizer);
    column->Add(m_pRows, 1, wxEXPAND | wxALL, kMargin);
    m_pClose = new wxButton(this, wxID_CLOSE, wxString::FromUTF8("关闭"));
    m_pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseList(); });
    column->Add(m_pClose, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kMargin);
    SetSizer(column);
    // Closing only hides: the frame keeps the window for the next archive.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseList(); });
}

int CDownloadListDlg::Add(const std::string& name)
{
    Row row;
    // Numbers start at 1 and are not handed out again when rows are dropped, so a late report
    // cannot reach another download's row.
    row.id = ++m_nLastId;
    row.name = name;
    // A row's text is wrapped to the row's width, never cut: all of a failure's cause is read.
    row.label = new wxStaticText(m_pRows, wxID_ANY, wxEmptyString);
    row.gauge = new wxGauge(m_pRows, wxID_ANY, 100, wxDefaultPosition, wxSize(kRowWidth, 12));
    row.cancel = new wxButton(m_pRows, wxID_ANY, wxString::FromUTF8("取消"), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT);
    // The handler keeps the number, not the row: this Row is a local that is copied into m_rows,
    // where its place can change.
    const int id = row.id;
    row.cancel->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) {
        // The click only passes the request on; the row stays as it is until SetCancelled or
        // another end state is reported.
        if (m_onCancel)
            m_onCancel(id);
    });
    row.bar = new wxBoxSizer(wxHORIZONTAL);
    row.bar->Add(row.gauge, 1, wxALIGN_CENTER_VERTICAL);
    row.bar->Add(row.cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    m_pRowSizer->Add(row.label, 0, wxEXPAND | wxTOP, 4);
    m_pRowSizer->Add(row.bar, 0, wxEXPAND | wxTOP, 2);
    // The row must be in m_rows before SetText, which finds it there by number.
    m_rows.push_back(row);
    SetText(row.id, "等待下载");
    Relayout();
    if (!IsShown())
        Show();
    return row.id;
}

void CDownloadListDlg::SetStarted(int row)
{
    SetText(row, "正在下载");
}

// The pointer leads into m_rows and is good only until the vector changes. Add may move the rows
// and CloseList, which Finish can call, replaces them, so callers touch the row before Finish and
// not after.
CDownloadListDlg::Row* CDownloadListDlg::Find(int id)
{
    for (Row& row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

void CDownloadListDlg::SetProgress(int row, uint64_t received, uint64_t total)
{
    Row* r = Find(row);
    if (!r || r->finished)
        return;
    // A total of 0 means the size is unknown, so the gauge only pulses. Otherwise 3 MB of 4 MB
    // gives 75, and the limit of 100 holds the gauge in range if more arrives than was announced.
    if (total > 0) {
        int percent = int(std::min<uint64_t>(received * 100 / total, 100));
        r->gauge->SetValue(percent);
        SetText(row, "正在下载 " + std::to_string(percent) + "%（" + Megabytes(received) + " / " + Megabytes(total) + "）");
    } else {
        r->gauge->Pulse();
        SetText(row, "正在下载（" + Megabytes(received) + "）");
    }
}

// The row is not finished yet: it still waits for SetOpening or SetFailed, and until then it keeps
// the list from closing by itself.
void CDownloadListDlg::SetUnpacking(int row)
{
    Row* r = Find(row);
    if (!r || r->finished)
        return;
    r->cancel->Hide();
    r->gauge->SetValue(100);
    SetText(row, "已下载，正在解开");
    Relayout();
}

void CDownloadListDlg::SetOpening(int row, size_t files, const std::string& refused)
{
    Row* r = Find(row);
    if (!r)
        return;
    // Nothing to open counts as a failure even if the archive unpacked, and the refused entries
    // then become part of the reason.
    if (files == 0) {
        SetFailed(row, refused.empty() ? "压缩包里没有能打开的图片或文档" : "没有能打开的文件；" + refused);
        return;
    }
    r->gauge->SetValue(100);
    std::string text = "已下载，打开 " + std::to_string(files) + " 个文件";
    SetText(row, refused.empty() ? text : text + "；" + refused);
    // Refused entries keep the list up although the other files open.
    Finish(row, !refused.empty());
}

void CDownloadListDlg::SetStored(int row)
{
    Row* r = Find(row);
    if (!r)
        return;
    r->gauge->SetValue(100);
    SetText(row, "已下载");
    Finish(row, false);
}

void CDownloadListDlg::SetFailed(int row, const std::string& reason)
{
    if (!Find(row))
        return;
    SetText(row, "失败：" + reason);
    Finish(row, true);
}

// A cancelled row needs no reading, so it does not hold the list open.
void CDownloadListDlg::SetCancelled(int row)
{
    if (!Find(row))
        return;
    SetText(row, "已取消");
    Finish(row, false);
}

std::string CDownloadListDlg::GetRowText(int row) const
{
    for (const Row& r : m_rows)
        if (r.id == row)
            return r.text;
    return {};
}

void CDownloadListDlg::SetText(int row, const std::string& state)
{
    Row* r = Find(row);
    if (!r)
        return;
    r->text = r->name + "：" + state;
    // The name comes from the site: shown as it is, never as mnemonics.
    const int lines = r->label->GetLabel().Freq('\n');
    // Doubling each & keeps it visible in the label, while r->text stays unescaped and unwrapped
    // for GetRowText. Line breaks are counted before and after, so that frequent progress reports
    // lay the window out again only when the row's height changes.
    SetWrappedLabel(*r->label, wxControl::EscapeMnemonics(wxString::FromUTF8(r->text)), kRowWidth);
    if (r->label->GetLabel().Freq('\n') != lines)
        Relayout();   // the row took more or fewer lines
}

void CDownloadListDlg::Finish(int row, bool needsReading)
{
    Row* r = Find(row);
    if (!r)
        return;
    r->finished = true;
    r->needsReading = needsReading;
    r->cancel->Hide();
    Relayout();
    bool allWell = true;
    // Every row counts, not just this one: with one row done and another still loading the list
    // stays, and one failed row holds it until the user closes it.
    for (const Row& each : m_rows)
        allWell = allWell && each.finished && !each.needsReading;
    if (allWell)
        CloseList();
    else if (needsReading && !IsShown())
        Show();
}

void CDownloadListDlg::CloseList()
{
    Hide();
    std::vector<Row> kept;
    for (Row& row : m_rows) {
        if (!row.finished) {
            kept.push_back(row);
            continue;
        }
        // Detach takes the label out of the sizer without destroying it, so the window has to be
        // destroyed separately.
        m_pRowSizer->Detach(row.label);
        m_pRowSizer->Remove(row.bar);   // deletes the sizer; its windows are destroyed below
        row.label->Destroy();
        row.gauge->Destroy();
        row.cancel->Destroy();
    }
    m_rows = kept;
    Relayout();
}

void CDownloadListDlg::Relayout()
{
    // The rows take what they need, at most what the screen's work area leaves beside the
    // caption and 关闭; beyond that they scroll. Laid out again even when the size stays.
    m_pRows->SetMinSize(wxDefaultSize);
    m_pRows->SetVirtualSize(wxDefaultSize);
    // Measured after the old limits are cleared, so the list can shrink again when rows go or hide
    // their cancel buttons.
    const wxSize rows = m_pRowSizer->GetMinSize();
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pRows);
    const wxRect area = WorkAreaFit::WorkAreaOf(this);
    const int frame = std::max(0, GetSize().y - GetClientSize().y);
    const int others = m_pClose->GetBestSize().y + 3 * kMargin;   // the margins and 关闭
    // With a work area 1040 high, a frame of 30 and others of 58, the rows get up to 952 pixels;
    // at least 40 are kept on a very low screen.
    const int room = std::max(40, area.height - frame - others);
    m_pRows->SetMinSize(wxSize(rows.x + scrollBar, std::min(rows.y, room)));
    m_pRows->FitInside();
    GetSizer()->SetSizeHints(this);
    Fit();
    Layout();
    // Repeated because Fit and Layout may have changed the pane's size since the first call.
    m_pRows->FitInside();
    WorkAreaFit::FitNow(this);
}

std::string CDownloadListDlg::DownloadFailure(const SiteArchive::DownloadResult& result)
{
    if (result.ok)
        return {};
    if (result.cancelled)
        return "下载已取消";
    // The order matters: 404 has its own words and must be tested before the general case from 400
    // up. Only results without such a status are judged by their error text.
    if (result.httpStatus == 404)
        return "网站上没有这个文件（HTTP 404）";
    if (result.httpStatus >= 400)
        return "网站拒绝了下载（HTTP " + std::to_string(result.httpStatus) + "）";
    const std::string cause = ChineseFailure(result.error);
    // The tests search the original English error, not its translation, so they depend on its
    // wording. An error that matches none of them is reported as a connection problem.
    if (result.error.find("larger than") != std::string::npos)
        return "文件太大，未下载（" + cause + "）";
    if (result.error.find("written") != std::string::npos || result.error.find("folder") != std::string::npos)
        return "文件无法保存（" + cause + "）";
    return "网站连接不上或没有回答（" + cause + "）";
}

std::string CDownloadListDlg::UnpackFailure(const SiteArchive::UnpackResult& result)
{
    return result.ok ? std::string() : "压缩包无法解开（" + ChineseFailure(result.error) + "）";
}

std::string CDownloadListDlg::RefusedEntries(const SiteArchive::UnpackResult& result)
{
    if (result.refused.empty())
        return {};
    // Each entry reads "name: reason"; the name is what the user knows.
    const std::string& first = result.refused.front();
    // The last ": " is the one before the reason, so "a: b.txt: bad type" gives "a: b.txt".
    // Without a separator, substr takes the whole entry.
    size_t colon = first.rfind(": ");
    std::string text = std::to_string(result.refused.size()) + " 个文件因路径或类型不安全未解出："
                       + first.substr(0, colon);
    if (result.refused.size() > 1)
        text += " 等";
    return text;
}

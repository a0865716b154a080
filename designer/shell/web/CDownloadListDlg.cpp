// The window that lists the downloads from the site.
#include "CDownloadListDlg.h"

#include "FailureText.h"
#include "SiteArchive.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kRowWidth = 420;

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
    m_pRowSizer = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pRowSizer, 1, wxEXPAND | wxALL, 8);
    auto* close = new wxButton(this, wxID_CLOSE, wxString::FromUTF8("关闭"));
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseList(); });
    column->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(column);
    // Closing only hides: the frame keeps the window for the next archive.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseList(); });
}

int CDownloadListDlg::Add(const std::string& name)
{
    Row row;
    row.id = ++m_nLastId;
    row.name = name;
    row.label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kRowWidth, -1),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    row.gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(kRowWidth, 12));
    row.cancel = new wxButton(this, wxID_ANY, wxString::FromUTF8("取消"), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT);
    const int id = row.id;
    row.cancel->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) {
        if (m_onCancel)
            m_onCancel(id);
    });
    row.bar = new wxBoxSizer(wxHORIZONTAL);
    row.bar->Add(row.gauge, 1, wxALIGN_CENTER_VERTICAL);
    row.bar->Add(row.cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    m_pRowSizer->Add(row.label, 0, wxEXPAND | wxTOP, 4);
    m_pRowSizer->Add(row.bar, 0, wxEXPAND | wxTOP, 2);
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
    if (total > 0) {
        int percent = int(std::min<uint64_t>(received * 100 / total, 100));
        r->gauge->SetValue(percent);
        SetText(row, "正在下载 " + std::to_string(percent) + "%（" + Megabytes(received) + " / " + Megabytes(total) + "）");
    } else {
        r->gauge->Pulse();
        SetText(row, "正在下载（" + Megabytes(received) + "）");
    }
}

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
    if (files == 0) {
        SetFailed(row, refused.empty() ? "压缩包里没有能打开的图片或文档" : "没有能打开的文件；" + refused);
        return;
    }
    r->gauge->SetValue(100);
    std::string text = "已下载，打开 " + std::to_string(files) + " 个文件";
    SetText(row, refused.empty() ? text : text + "；" + refused);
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
            return r.label->GetLabel().utf8_string();
    return {};
}

void CDownloadListDlg::SetText(int row, const std::string& state)
{
    Row* r = Find(row);
    if (!r)
        return;
    // The name comes from the site: shown as it is, never as mnemonics.
    r->label->SetLabel(wxControl::EscapeMnemonics(wxString::FromUTF8(r->name + "：" + state)));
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
    // The window's size may stay the same while its rows change: laid out again either way.
    GetSizer()->SetSizeHints(this);
    Fit();
    Layout();
}

std::string CDownloadListDlg::DownloadFailure(const SiteArchive::DownloadResult& result)
{
    if (result.ok)
        return {};
    if (result.cancelled)
        return "下载已取消";
    if (result.httpStatus == 404)
        return "网站上没有这个文件（HTTP 404）";
    if (result.httpStatus >= 400)
        return "网站拒绝了下载（HTTP " + std::to_string(result.httpStatus) + "）";
    const std::string cause = ChineseFailure(result.error);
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
    size_t colon = first.rfind(": ");
    std::string text = std::to_string(result.refused.size()) + " 个文件因路径或类型不安全未解出："
                       + first.substr(0, colon);
    if (result.refused.size() > 1)
        text += " 等";
    return text;
}

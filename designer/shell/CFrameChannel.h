// The main frame's side of the other programs: its channel endpoint and the commands read
// there (a picture to insert, a file to open, a site archive to fetch and open).
#pragma once

#include "WorkerThreads.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/timer.h>

class CDownloadListDlg;
class CMainFrame;
class ChannelEndpoint;
class GLibEndpointWatch;
namespace SiteArchive {
class DownloadJob;
struct ArchivePlace;
}

class CFrameChannel {
public:
    // Publishes the frame's window on the channel; null (and a line on standard error) when
    // the endpoint cannot be opened, and the frame then runs without it.
    static std::unique_ptr<CFrameChannel> Start(CMainFrame* frame);
    ~CFrameChannel();

    // The commands, checked in this order: "insert|", "open|", an address ending in "rar" or
    // "zip". Command words match in any case; paths keep theirs.
    enum class Kind { None, Insert, Open, Archive };
    struct Command {
        Kind kind = Kind::None;
        std::string argument;
    };
    static Command Parse(const std::string& text);

    // Hands files to the designer already running on this display (opened there as a
    // command's "open|" is, in their order); those it took leave the list. True when it took
    // them all.
    static bool HandToRunning(std::vector<std::string>& paths);

    // Listens on the socket the browser's frame lives in as well: the browser addresses the
    // window it was started in.
    bool ListenOnBrowserSocket(uint64_t socketId);

    // Files fetched for the materials pane, in turn with the archives (see
    // CShellServices::QueueDownload).
    void FetchFiles(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                    std::function<void(bool ok)> done);

    // The timer that opens what an archive held.
    static constexpr int kOpenTimerId = 168;

private:
    explicit CFrameChannel(CMainFrame* frame);
    int64_t OnCopyData(const std::string& text);
    void InsertPicture(const std::string& path);
    void OpenFile(const std::string& path);
    // Archives are fetched one after the other; a request during a download waits its turn.
    void FetchArchive(const std::string& address);
    void StartNextArchive();
    // Starts the first of a row's files; the next one follows when it is stored.
    void StartNextFile();
    void OnFileStored(int row);
    // Redraws a row's bar from the download's worker, once per step of it.
    std::function<void(uint64_t, uint64_t)> RowProgress(int row);
    void OnArchiveFailed(int row, const std::string& reason);
    // A row's 取消: a waiting archive leaves the queue, a running download stops (its partial
    // file goes with it).
    void CancelArchive(int row);
    void OnArchiveCancelled(int row);
    // A download ended without its files: the files' owner hears so.
    void EndFetch();
    // Worker side: unpacks when asked, scans, and hands the found files to the channel through
    // its link (the channel may be gone by then).
    static void ScanArchive(CFrameChannel* self, const std::shared_ptr<CWorkerLink>& link,
                            const SiteArchive::ArchivePlace& place, bool unpack, int row);
    // `failure`: the archive could not be unpacked; `refused`: entries left out of it.
    void OpenFound(const std::vector<std::string>& files, int row, const std::string& failure,
                   const std::string& refused);
    // Opens what the archives held once no batch is running (a batch start stops a running one).
    void OnOpenTimer();
    CDownloadListDlg* DownloadList();

    // An archive, or plain files (`files` set, no `place`) that are stored and handed to `done`.
    struct PendingArchive {
        std::shared_ptr<SiteArchive::ArchivePlace> place;
        bool fetchAgain = false;   // Ctrl held: download even when the archive is here
        int row = 0;
        std::vector<std::pair<std::string, std::string>> files;   // (address, local path)
        std::function<void(bool ok)> done;
    };
    CMainFrame* m_pFrame;
    uint64_t m_windowId = 0;
    std::unique_ptr<ChannelEndpoint> m_pEndpoint;
    std::unique_ptr<GLibEndpointWatch> m_pWatch;
    std::unique_ptr<ChannelEndpoint> m_pSocketEndpoint;
    std::unique_ptr<GLibEndpointWatch> m_pSocketWatch;
    std::unique_ptr<SiteArchive::DownloadJob> m_pDownload;
    bool m_bFetching = false;
    int m_nFetchingRow = 0;
    PendingArchive m_files;   // the plain files being fetched; those still to come
    std::deque<PendingArchive> m_queue;
    std::vector<std::string> m_toOpen;
    CDownloadListDlg* m_pDownloadList = nullptr;
    // What the download, the scan and the channel's commands post to the frame goes through it.
    std::shared_ptr<CWorkerLink> m_link = std::make_shared<CWorkerLink>();
    wxTimer m_openTimer;
};

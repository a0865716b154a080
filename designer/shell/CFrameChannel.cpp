// The main frame's endpoint on the channel and the commands other programs send it.
#include "CFrameChannel.h"

#include "AppGlobals.h"
#include "CDownloadListDlg.h"
#include "CStepProDlg.h"
#include "CMainFrame.h"
#include "CTesvanDoc.h"
#include "ChannelEndpoint.h"
#include "CopyDataChannel.h"
#include "GLibEndpointWatch.h"
#include "ModalDialogs.h"
#include "SiteArchive.h"
#include "SiteHosts.h"
#include "WindowRegistry.h"
#include "WorkerThreads.h"

#include <cstdio>
#include <filesystem>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/utils.h>

namespace {

// Receives text commands from other programs through an endpoint registered under the main
// window's X11 id and turns them into placed pictures, opened files or fetched archives. Insert
// and open commands are posted to run after the answer and wait for open dialogs. Archives and
// file groups share one queue: StartNextArchive takes an entry and sets m_bFetching, a worker does
// the slow part, and its result comes back through m_link to a handler that clears the flag and
// starts the next entry. Pictures found in archives gather in m_toOpen until the timer gives them
// to the frame as one batch.
constexpr const char* kSocketClass = "TesvanBrowserSocket";
constexpr const char* kFrameClass = "TesvanMainFrame";
// Serves both as the pause before found pictures open and as the retry interval while another
// batch runs.
constexpr int kOpenDelayMs = 500;

// Byte-wise ASCII lower case: positions stay those of the original text.
std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Removes every occurrence of `word` from `text`, finding them in its lower-case twin.
std::string RemoveWord(const std::string& text, const std::string& lower, const std::string& word)
{
    // Both strings must have the same length, as positions found in one cut the other, and the
    // word must not be empty or the search would not advance. "Open|/a/B.png" without "open|"
    // gives "/a/B.png", its case kept.
    std::string kept;
    size_t from = 0;
    for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, from)) {
        kept += text.substr(from, at - from);
        from = at + word.size();
    }
    return kept + text.substr(from);
}

// Gives 0 when the window has no X11 id, which Start takes as a failure.
uint64_t WindowIdOf(wxWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    if (!widget)
        return 0;
    // Realizing creates the GDK window even if the frame has not been shown yet; without it there
    // would be no id to read.
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Under another GDK backend, such as Wayland, the window has no X11 id to ask for.
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
        return 0;
    return gdk_x11_window_get_xid(gdk);
}

} // namespace

// The timer's events go to the frame, not to this object, which is why Start binds their handler
// there under the same id.
CFrameChannel::CFrameChannel(CMainFrame* frame) : m_pFrame(frame), m_openTimer(frame, kOpenTimerId)
{
}

// The frame goes without waiting for a download or a scan at work: nothing of theirs reaches it
// any more, a download is told to stop and is waited for by a worker of its own, and the
// program's end joins what is left.
CFrameChannel::~CFrameChannel()
{
    m_link->Cut();
    // Each watch was built on a reference to its endpoint, so it goes before the endpoint does.
    m_pSocketWatch.reset();
    m_pSocketEndpoint.reset();
    m_pWatch.reset();
    m_pEndpoint.reset();
    if (m_pDownload) {
        m_pDownload->Cancel();
        std::shared_ptr<SiteArchive::DownloadJob> download = std::move(m_pDownload);
        WorkerThreads::Start([download]() mutable { download.reset(); });
    }
    m_openTimer.Stop();
}

// Gives null when the window has no X11 id or the endpoint cannot open, so the caller must manage
// without a channel.
std::unique_ptr<CFrameChannel> CFrameChannel::Start(CMainFrame* frame)
{
    std::unique_ptr<CFrameChannel> channel(new CFrameChannel(frame));
    channel->m_windowId = WindowIdOf(frame);
    if (!channel->m_windowId) {
        std::fprintf(stderr, "Tesvan: the main window has no X11 id; other programs cannot reach it\n");
        return nullptr;
    }
    WindowRecord record;
    record.id = channel->m_windowId;
    record.windowClass = kFrameClass;
    record.title = CMainFrame::kTitle;
    // The handlers keep this plain pointer; it stays valid when the unique_ptr is returned,
    // because moving that does not move the object.
    CFrameChannel* self = channel.get();
    channel->m_pEndpoint = std::make_unique<ChannelEndpoint>();
    bool opened = channel->m_pEndpoint->Open(record, [self](const ChannelMessage& message) -> int64_t {
        if (message.command == ChannelCommand::CopyData)
            return self->OnCopyData(message.Text());
        // Zero tells the sender the message was not taken; HandToRunning reads it as a failure.
        return 0;
    });
    if (!opened) {
        std::fprintf(stderr, "Tesvan: %s\n", channel->m_pEndpoint->GetLastError().c_str());
        return nullptr;
    }
    channel->m_pWatch = std::make_unique<GLibEndpointWatch>(*channel->m_pEndpoint);
    frame->Bind(wxEVT_TIMER, [self](wxTimerEvent&) { self->OnOpenTimer(); }, kOpenTimerId);
    return channel;
}

// The words count wherever they stand in the text, and insert is tested before open.
// "insert|/tmp/A.PNG" gives Insert with "/tmp/A.PNG", while "/res/Set.ZIP" gives Archive with the
// lower-case "/res/set.zip".
CFrameChannel::Command CFrameChannel::Parse(const std::string& text)
{
    const std::string lower = AsciiLower(text);
    if (lower.find("insert|") != std::string::npos)
        return {Kind::Insert, RemoveWord(text, lower, "insert|")};
    if (lower.find("open|") != std::string::npos)
        return {Kind::Open, RemoveWord(text, lower, "open|")};
    // A shorter text would make size() - 3 wrap round and substr throw.
    if (lower.size() >= 3) {
        std::string ending = lower.substr(lower.size() - 3);
        if (ending == "rar" || ending == "zip")
            return {Kind::Archive, lower};
    }
    return {};
}

// The sender waits for the answer, so the work runs after it on the user-interface thread.
bool CFrameChannel::HandToRunning(std::vector<std::string>& paths)
{
    // Each accepted path leaves the list, so after a false the caller still holds those not handed
    // over: of three with the second refused, two remain. Without a running designer the answer is
    // true just for an empty list.
    auto frame = WindowRegistry::FindWindow(kFrameClass, "");
    if (!frame)
        return paths.empty();
    while (!paths.empty()) {
        int64_t result = 0;
        // A designer still starting answers late; a send given up too soon would be sent
        // again, and its file opened twice.
        if (!CopyDataChannel::Send(frame->id, ChannelMessage::CopyData("open|" + paths.front()), &result, 60000) ||
            !result)
            return false;
        paths.erase(paths.begin());
    }
    return true;
}

// The answer 1 means the command was accepted, not that it succeeded: an archive whose address is
// refused also gets it, and the reason appears in the download list.
int64_t CFrameChannel::OnCopyData(const std::string& text)
{
    Command command = Parse(text);
    // A file opened or a picture placed while a dialog of the designer is up would change the
    // picture under the dialog, which goes on working on what it was opened for: it waits.
    auto later = [this, what = command.argument](auto work) {
        // Posting lets the answer go out first. The link is checked again inside, because the
        // frame may have gone while the work waited for a dialog to close.
        m_link->Post([this, link = m_link, work, what] {
            const bool now = ModalDialogs::WhenNoneOpen(m_pFrame, [link, work] {
                if (!link->StopAsked())
                    work();
            });
            if (!now)
                std::fprintf(stderr, "Tesvan: %s waits until the dialogs on show are closed\n", what.c_str());
        });
    };
    switch (command.kind) {
    case Kind::Insert:
        later([this, path = command.argument] { InsertPicture(path); });
        return 1;
    case Kind::Open:
        later([this, path = command.argument] { OpenFile(path); });
        return 1;
    case Kind::Archive:
        m_pFrame->OnBrowserReport();
        FetchArchive(command.argument);
        return 1;
    default:
        return 0;
    }
}

// A picture without an active view is dropped.
void CFrameChannel::InsertPicture(const std::string& path)
{
    // The browser child is left open in this case, as the return comes before it is closed.
    CTesvanDoc* doc = m_pFrame->GetActiveDoc();
    if (!doc)
        return;
    doc->PlacePicture(path, 50, 50, -1, TRUE, 0, 0, 0);
    m_pFrame->CloseBrowserChild();
}

void CFrameChannel::OpenFile(const std::string& path)
{
    m_pFrame->OnBatchOpenFile(path);
    m_pFrame->CloseBrowserChild();
}

bool CFrameChannel::ListenOnBrowserSocket(uint64_t socketId)
{
    // A second call changes nothing, even with another id: the first endpoint stays.
    if (m_pSocketEndpoint)
        return true;
    WindowRecord record;
    record.id = socketId;
    record.parent = m_windowId;
    record.windowClass = kSocketClass;
    record.title = CMainFrame::kTitle;
    // Kept in a local until it has opened, so a failure leaves the member empty and a later call
    // can try again.
    auto endpoint = std::make_unique<ChannelEndpoint>();
    bool opened = endpoint->Open(record, [this](const ChannelMessage& message) -> int64_t {
        if (message.command == ChannelCommand::CopyData)
            return OnCopyData(message.Text());
        return 0;
    });
    if (!opened) {
        std::fprintf(stderr, "Tesvan: %s\n", endpoint->GetLastError().c_str());
        return false;
    }
    m_pSocketEndpoint = std::move(endpoint);
    m_pSocketWatch = std::make_unique<GLibEndpointWatch>(*m_pSocketEndpoint);
    return true;
}

// Archives come only from the maker's site: a relative address is made absolute on its root.
// The download and the unpacking run on a worker, one archive at a time; the list window shows
// each with its progress and, when it fails, why.
void CFrameChannel::FetchArchive(const std::string& address)
{
    // For "/res/a.zip" the leading slash goes, leaving "res/a.zip" to locate and "a.zip" as the
    // row's name; a text without a slash is its own name.
    std::string text = address;
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    auto place = std::make_shared<SiteArchive::ArchivePlace>();
    std::string name = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
    std::string error;
    if (!SiteArchive::Locate(text, SiteHosts::GetWebRoot(), g_strAppFolder + "temp",
                             SiteArchive::NameRule::WithoutLastExtension, *place, &error)) {
        std::fprintf(stderr, "Tesvan: archive refused: %s\n", error.c_str());
        if (CDownloadListDlg* list = DownloadList())
            list->SetFailed(list->Add(name), "地址不是网站上的压缩包（" + error + "）");
        return;
    }
    PendingArchive pending;
    pending.place = place;
    // Ctrl is read when the command arrives, not when its turn comes; held down, it has the
    // archive downloaded even if a copy is on disk.
    pending.fetchAgain = wxGetKeyState(WXK_CONTROL);
    if (CDownloadListDlg* list = DownloadList())
        pending.row = list->Add(name);
    m_queue.push_back(pending);
    StartNextArchive();
}

// Made on first need. The handlers of results test the member instead of calling this, so a late
// result does not bring up a new list.
CDownloadListDlg* CFrameChannel::DownloadList()
{
    if (!m_pDownloadList) {
        m_pDownloadList = new CDownloadListDlg(m_pFrame);
        m_pDownloadList->m_onCancel = [this](int row) { CancelArchive(row); };
    }
    return m_pDownloadList;
}

// The entry's place stays null, which is how StartNextArchive tells a file group from an archive.
// The list of files must not be empty, and done gets true once all are stored, or false after a
// cancel or the first failure.
void CFrameChannel::FetchFiles(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& files,
                              std::function<void(bool ok)> done)
{
    PendingArchive pending;
    pending.files = files;
    pending.done = std::move(done);
    if (CDownloadListDlg* list = DownloadList())
        pending.row = list->Add(name);
    m_queue.push_back(std::move(pending));
    StartNextArchive();
}

std::function<void(uint64_t, uint64_t)> CFrameChannel::RowProgress(int row)
{
    // Shared, so that copies of the returned function remember the same last step; starting at -1
    // lets the first report through.
    auto shown = std::make_shared<std::atomic<int>>(-1);
    return [this, link = m_link, row, shown](uint64_t received, uint64_t total) {
        // A step of the bar (or of 256 KB when the size is unknown) is worth a redraw.
        int step = total > 0 ? int(received * 100 / total) : int(received >> 18);
        if (shown->exchange(step) == step)
            return;
        link->Post([this, row, received, total] {
            if (m_pDownloadList)
                m_pDownloadList->SetProgress(row, received, total);
        });
    };
}

void CFrameChannel::StartNextArchive()
{
    // Called after every addition and every end, so it must do nothing while an entry is at work;
    // the handler that ends that entry calls it again.
    if (m_bFetching || m_queue.empty())
        return;
    PendingArchive next = m_queue.front();
    m_queue.pop_front();
    m_bFetching = true;
    const int row = next.row;
    m_nFetchingRow = row;
    if (!next.place) {
        m_files = std::move(next);
        if (m_pDownloadList)
            m_pDownloadList->SetStarted(row);
        StartNextFile();
        return;
    }
    auto place = next.place;
    m_pFrame->m_strArchivePath = place->archivePath;
    std::error_code ec;
    // An archive already on disk is not unpacked again: its folder is just searched for pictures.
    // With the error code, a failed check counts as absent and leads to a download instead of an
    // exception.
    if (std::filesystem::exists(place->archivePath, ec) && !next.fetchAgain) {
        WorkerThreads::Start([this, link = m_link, place, row] { ScanArchive(this, link, *place, false, row); });
        return;
    }
    if (m_pDownloadList)
        m_pDownloadList->SetStarted(row);
    SiteArchive::DownloadRequest request;
    request.url = place->downloadUrl;
    request.path = place->archivePath;
    m_pDownload = std::make_unique<SiteArchive::DownloadJob>(
        request, RowProgress(row), [this, link = m_link, place, row](const SiteArchive::DownloadResult& result) {
            // The callback does not touch the list itself; each outcome is posted, so the window
            // is changed on its own thread and not after the link is cut.
            if (result.cancelled) {
                link->Post([this, row] { OnArchiveCancelled(row); });
                return;
            }
            if (!result.ok) {
                std::fprintf(stderr, "Tesvan: archive not downloaded: %s\n", result.error.c_str());
                std::string reason = CDownloadListDlg::DownloadFailure(result);
                link->Post([this, row, reason] { OnArchiveFailed(row, reason); });
                return;
            }
            link->Post([this, row] {
                if (m_pDownloadList)
                    m_pDownloadList->SetUnpacking(row);
            });
            // The frame went meanwhile: nobody opens what the archive holds.
            if (!link->StopAsked())
                ScanArchive(this, link, *place, true, row);
        });
}

void CFrameChannel::StartNextFile()
{
    const int row = m_files.row;
    // A copy of the pair, since the entry is erased from m_files once stored while the callback
    // still needs the address.
    const auto [address, path] = m_files.files.front();
    SiteArchive::DownloadRequest request;
    request.url = address;
    request.path = path;
    // At most 64 MiB, or 67108864 bytes, for each file of a group.
    request.maxBytes = 64ull << 20;
    m_pDownload = std::make_unique<SiteArchive::DownloadJob>(
        request, RowProgress(row), [this, link = m_link, row, address](const SiteArchive::DownloadResult& result) {
            if (!result.ok && !result.cancelled)
                std::fprintf(stderr, "Tesvan: %s not downloaded: %s\n", address.c_str(), result.error.c_str());
            const std::string reason = CDownloadListDlg::DownloadFailure(result);
            link->Post([this, row, result, reason] {
                if (result.cancelled)
                    OnArchiveCancelled(row);
                else if (!result.ok)
                    OnArchiveFailed(row, reason);
                else
                    OnFileStored(row);
            });
        });
}

void CFrameChannel::OnFileStored(int row)
{
    // The front entry is the file just stored; the row stays busy until the group is empty.
    m_files.files.erase(m_files.files.begin());
    if (!m_files.files.empty()) {
        StartNextFile();
        return;
    }
    m_bFetching = false;
    m_pDownload.reset();
    if (m_pDownloadList)
        m_pDownloadList->SetStored(row);
    // Taken out and m_files cleared before the next start, which may fill m_files with another
    // group.
    auto done = std::move(m_files.done);
    m_files = PendingArchive();
    // The next row starts first: applying the files may ask the user something.
    StartNextArchive();
    if (done)
        done(true);
}

// A waiting row leaves the queue at once and its done gets false; a row that is neither waiting
// nor downloading is ignored.
void CFrameChannel::CancelArchive(int row)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->row == row) {
            // Moved out first, because erasing the entry destroys it, and called last, because it
            // may add to the queue being searched.
            auto done = std::move(it->done);
            m_queue.erase(it);
            if (m_pDownloadList)
                m_pDownloadList->SetCancelled(row);
            if (done)
                done(false);
            return;
        }
    }
    // The download's end reports the cancel, once its partial file is removed.
    if (m_bFetching && m_nFetchingRow == row && m_pDownload)
        m_pDownload->Cancel();
}

void CFrameChannel::OnArchiveCancelled(int row)
{
    // The fetch must be ended first, or StartNextArchive would find the flag still set and the
    // queue would stand still.
    EndFetch();
    if (m_pDownloadList)
        m_pDownloadList->SetCancelled(row);
    StartNextArchive();
}

void CFrameChannel::OnArchiveFailed(int row, const std::string& reason)
{
    EndFetch();
    if (m_pDownloadList)
        m_pDownloadList->SetFailed(row, reason);
    StartNextArchive();
}

void CFrameChannel::EndFetch()
{
    // The flag and m_files are reset before done is called, so a callback that queues more files
    // finds the channel idle. For an archive m_files is empty and there is no callback to run.
    m_bFetching = false;
    m_pDownload.reset();
    auto done = std::move(m_files.done);
    m_files = PendingArchive();
    if (done)
        done(false);
}

// Runs on a worker, so self is not used here but only passed on to the posted step, which the link
// drops once cut.
void CFrameChannel::ScanArchive(CFrameChannel* self, const std::shared_ptr<CWorkerLink>& link,
                                const SiteArchive::ArchivePlace& place, bool unpack, int row)
{
    std::string failure, refused;
    if (unpack) {
        SiteArchive::UnpackResult unpacked = SiteArchive::Unpack(place.archivePath, place.targetFolder);
        for (const std::string& entry : unpacked.refused)
            std::fprintf(stderr, "Tesvan: archive entry left out: %s\n", entry.c_str());
        if (!unpacked.ok)
            std::fprintf(stderr, "Tesvan: archive not unpacked: %s\n", unpacked.error.c_str());
        failure = CDownloadListDlg::UnpackFailure(unpacked);
        refused = CDownloadListDlg::RefusedEntries(unpacked);
    }
    // Searched even after a failed unpacking, so pictures that did come out are still opened while
    // the row shows the failure.
    std::vector<std::string> found = SiteArchive::FindPictureFiles(place.targetFolder);
    link->Post([self, found, row, failure, refused] { self->OpenFound(found, row, failure, refused); });
}

void CFrameChannel::OpenFound(const std::vector<std::string>& files, int row, const std::string& failure,
                              const std::string& refused)
{
    // Reached both after a download and for an archive already on disk; in the second case there
    // is no job to release.
    m_bFetching = false;
    m_pDownload.reset();
    if (m_pDownloadList) {
        if (!failure.empty())
            m_pDownloadList->SetFailed(row, failure + (refused.empty() ? "" : "；" + refused));
        else
            m_pDownloadList->SetOpening(row, files.size(), refused);
    }
    // Archives that finish close together add to one list. A running timer is not restarted, so a
    // later archive does not hold back the pictures of an earlier one.
    m_toOpen.insert(m_toOpen.end(), files.begin(), files.end());
    if (!m_toOpen.empty() && !m_openTimer.IsRunning())
        m_openTimer.StartOnce(kOpenDelayMs);
    StartNextArchive();
}

void CFrameChannel::OnOpenTimer()
{
    if (m_toOpen.empty())
        return;
    // The files stay in m_toOpen and are tried again after the same delay, joined by what other
    // archives bring meanwhile.
    if (g_bBatchRunning) {
        m_openTimer.StartOnce(kOpenDelayMs);
        return;
    }
    std::string list;
    // Two files "a.png" and "b.png" become "a.png,b.png".
    for (const std::string& file : m_toOpen)
        list += (list.empty() ? "" : ",") + file;
    // Emptied before the batch starts, so files found while it runs begin a new list and these are
    // not opened twice.
    m_toOpen.clear();
    // Must be set before StartBatchOpen, which is given no list as an argument.
    m_pFrame->m_strOpenList = list;
    m_pFrame->StartBatchOpen();
}

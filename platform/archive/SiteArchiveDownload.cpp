// Downloading a site archive over libcurl into a file that appears only when complete.
#include "SiteArchive.h"
#include "UrlText.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SiteArchive {

namespace {

// libcurl's global setup must come before its first handle, and several workers may start
// together; call_once makes the later ones wait until it is finished.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by Download and its two callbacks, which run inside curl_easy_perform on the same thread,
// so the plain fields need no lock; only cancel is set from elsewhere. The flags keep the reason
// for a stop, since libcurl itself reports just a failed write or an abort.
struct Transfer {
    FILE* file = nullptr;
    uint64_t bytes = 0;
    uint64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const ProgressFn* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

// Returning a count other than the one offered makes libcurl fail the transfer. The limit is
// tested before writing, so the file never grows past it: with a limit of 100 and 90 bytes held, a
// block of 10 is written and one of 11 ends the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (t->bytes + bytes > t->maxBytes) {
        t->tooLarge = true;
        return 0;   // ends the transfer
    }
    if (fwrite(data, 1, bytes, t->file) != bytes) {
        t->writeFailed = true;
        return 0;
    }
    t->bytes += bytes;
    return bytes;
}

// libcurl also calls this while no data arrives, so a cancel is noticed during a stall too. A
// nonzero return aborts the transfer. The total is 0 while the size is unknown.
int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    if (t->progress && *t->progress)
        (*t->progress)(uint64_t(std::max<curl_off_t>(received, 0)), uint64_t(std::max<curl_off_t>(total, 0)));
    return 0;
}

DownloadResult Failed(const std::string& text)
{
    DownloadResult result;
    result.error = text;
    return result;
}

} // namespace

// Every failure after the temporary file is opened runs down to the common end, where the file is
// closed and then either renamed or removed. The result's error is settled there as well.
DownloadResult Download(const DownloadRequest& request, const ProgressFn& progress,
                        const std::atomic<bool>* cancel)
{
    if (request.url.empty() || request.path.empty())
        return Failed("no address or no file to download to");
    std::error_code ec;
    fs::path target(request.path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Failed("the folder " + target.parent_path().string() + " cannot be made: " + ec.message());

    // Written under a name of its own beside the target, renamed over it when complete.
    std::string temp = request.path + ".part-XXXXXX";
    // mkstemp fills in the X's in place and creates a file that did not exist, so two downloads to
    // one path do not share a part file. Being in the target's folder, it can be renamed without
    // copying.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return Failed("the file " + request.path + " cannot be written");
    Transfer transfer;
    transfer.file = fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor must be closed by hand; afterwards fclose does it.
    if (!transfer.file) {
        close(fd);
        unlink(temp.c_str());
        return Failed("the file " + request.path + " cannot be written");
    }
    transfer.maxBytes = request.maxBytes;
    transfer.progress = &progress;
    transfer.cancel = cancel;

    InitCurlOnce();
    CURL* curl = curl_easy_init();
    DownloadResult result;
    // Starts as a failure, so that having no session can never pass for a finished download.
    CURLcode code = CURLE_FAILED_INIT;
    if (curl) {
        // libcurl writes here during the transfer, so the buffer must outlive curl_easy_perform.
        // It starts empty to show whether a detailed message came.
        char errorText[CURL_ERROR_SIZE] = "";
        const std::string url = UrlText::ForRequest(request.url);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
        // An address from a page may name only the site's own kind of transfer.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Keeps libcurl from using signals for its timeouts, which would be unsound with downloads
        // on worker threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Turns answers of 400 and above into errors; otherwise the site's error page would be
        // saved as the archive.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
        // Together with the next option: under one byte a second for the stall time ends the
        // transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stallTimeoutSeconds);
        // This works on a size the site announces; WriteBody enforces the limit when none is
        // given.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        // Progress calls are off by default, and without them cancel would not be seen either.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
        if (code != CURLE_OK)
            result.error = *errorText ? errorText : curl_easy_strerror(code);
        curl_easy_cleanup(curl);
    } else {
        result.error = "no internet session";
    }
    // Buffered data may reach the disk only now, so a full disk can first show as a failed close.
    bool closed = fclose(transfer.file) == 0;

    result.bytes = transfer.bytes;
    result.cancelled = transfer.cancelled;
    // The specific reasons replace libcurl's general text. A stop by WriteBody leaves only a write
    // error in code, so the flag is asked too; a limit of 512 << 20 bytes reads "512 MB".
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        result.error = "the archive is larger than " + std::to_string(request.maxBytes >> 20) + " MB";
    else if (transfer.writeFailed || (code == CURLE_OK && !closed))
        result.error = "the file " + request.path + " could not be written";
    else if (transfer.cancelled)
        result.error = "cancelled";
    result.ok = code == CURLE_OK && closed && !transfer.writeFailed;
    // The rename replaces an older file in one step, and until then that file is untouched.
    if (result.ok && rename(temp.c_str(), request.path.c_str()) != 0) {
        result.ok = false;
        result.error = "the file " + request.path + " could not be written";
    }
    if (!result.ok)
        unlink(temp.c_str());
    else
        result.error.clear();
    return result;
}

// The worker owns the request and both callbacks, and uses the job itself only for its two flags.
// m_done is set before done runs, so IsDone is already true inside it, and no member is touched
// afterwards.
DownloadJob::DownloadJob(DownloadRequest request, ProgressFn progress, DoneFn done)
{
    m_worker = std::thread([this, request = std::move(request), progress = std::move(progress),
                            done = std::move(done)] {
        DownloadResult result = Download(request, progress, &m_cancel);
        m_done = true;
        if (done)
            done(result);
    });
}

DownloadJob::~DownloadJob()
{
    // Set before the join, so the wait lasts only until the transfer next looks at the flag.
    m_cancel = true;
    if (!m_worker.joinable())
        return;
    // A thread cannot join itself, and destroying a std::thread that is still joinable would
    // terminate the program.
    if (m_worker.get_id() == std::this_thread::get_id())
        m_worker.detach();   // destroyed from its own callback: the worker ends by itself
    else
        m_worker.join();
}

} // namespace SiteArchive

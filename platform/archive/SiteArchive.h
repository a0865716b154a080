// The site-archive road of the picture designer and the template editor: a site's archive
// address becomes a place under the data folder's "temp/", the archive is downloaded there,
// unpacked in-process into a folder of its own, and the folder is scanned for what the
// program opens (pictures and layered documents, or templates).
//
// Everything here is free of windows and may run on any thread. A download never blocks a
// window: DownloadJob runs it on a worker and reports through callbacks on that worker, which
// the caller hands over to its user-interface thread (CallAfter or the like).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace SiteArchive {

// ---- Where an archive goes -------------------------------------------------------------

// How the archive's own folder is named from its file name: the picture designer drops the
// dot and the three-letter extension at the end; the template editor drops every "." and
// extension in the name.
enum class NameRule { WithoutLastExtension, WithoutEveryExtension };

struct ArchivePlace {
    std::string downloadUrl;    // the full address to fetch
    std::string relativePath;   // below the temp folder, '/'-separated: "a/b/pack/pack.rar"
    std::string archivePath;    // tempFolder + "/" + relativePath
    std::string targetFolder;   // the archive's own folder: archivePath up to its last '/'
};

// The place of an archive reported by the browser. `address` is the report's text, lower
// case, ending in "rar" or "zip", relative to the site or starting with `siteRoot` (the web
// host's root address with its trailing '/'). `tempFolder` is the data folder's "temp"
// folder. False (with the reason) for an address that would leave the temp folder ("..")
// or names no archive.
bool Locate(const std::string& address, const std::string& siteRoot, const std::string& tempFolder,
            NameRule rule, ArchivePlace& place, std::string* error = nullptr);

// ---- Download ----------------------------------------------------------------------------

struct DownloadRequest {
    std::string url;                     // http or https only (redirects too)
    std::string path;                    // the file to write; its folders are made
    std::string agent = "Tesvan";
    long connectTimeoutMs = 10000;
    long stallTimeoutSeconds = 30;       // ends a transfer that sends nothing for this long
    long totalTimeoutMs = 30 * 60 * 1000;
    uint64_t maxBytes = 512ull << 20;    // a larger answer is refused
};

struct DownloadResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;   // why not, for the user
    long httpStatus = 0;
    uint64_t bytes = 0;
};

// Bytes received so far, and the whole size when the site told it (else 0).
using ProgressFn = std::function<void(uint64_t received, uint64_t total)>;

// Downloads on the calling thread. The file appears only complete: it is written under a
// temporary name beside `path` and renamed over it at the end; a failure leaves no file and
// keeps an older one. Setting `cancel` ends the transfer early.
DownloadResult Download(const DownloadRequest& request, const ProgressFn& progress = {},
                        const std::atomic<bool>* cancel = nullptr);

// A download on a worker thread of its own. `progress` and `done` run on that worker;
// `done` runs exactly once. Destroying the job cancels the transfer and waits for the worker
// (destroying it from inside its own callbacks only lets the worker finish on its own).
class DownloadJob {
public:
    using DoneFn = std::function<void(const DownloadResult&)>;
    DownloadJob(DownloadRequest request, ProgressFn progress, DoneFn done);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    void Cancel() { m_cancel = true; }
    bool IsDone() const { return m_done; }

private:
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_done { false };
    std::thread m_worker;
};

// ---- Unpacking ---------------------------------------------------------------------------

struct UnpackLimits {
    uint64_t maxTotalBytes = 512ull << 20;   // all unpacked contents together
    size_t maxEntries = 20000;
};

struct UnpackResult {
    bool ok = false;                      // read to its end and within its limits
    std::string error;                    // why not; nothing of the archive is left then
    std::vector<std::string> written;     // files written, full paths, in archive order
    std::vector<std::string> refused;     // entries left out: "name: reason"
    uint64_t bytesWritten = 0;
};

// Unpacks a zip or rar archive into `targetFolder` (made when missing), keeping its folders;
// existing files are replaced. Names come out in UTF-8 (names stored in the Chinese code
// page are converted). An entry whose path or link would leave the folder (absolute, "..",
// a symbolic link pointing out, a hard link to outside), a device or other special file, or
// one written through a link, is left out and listed in `refused`. An archive that passes a
// limit is refused as a whole: what this run wrote is removed again, and at most the limit's
// bytes were written before.
UnpackResult Unpack(const std::string& archivePath, const std::string& targetFolder,
                    const UnpackLimits& limits = {});

// ---- Scans of the unpacked folder ------------------------------------------------------

// The picture designer's scan: every regular file below `folder` (depth first, in the order
// the folder lists them) whose name ends, in any case, in "gif", "tvt", "jpg", "tvc", "tvk"
// or "png" (the last three characters: "x.jpeg" is not one).
std::vector<std::string> FindPictureFiles(const std::string& folder);

// The template editor's scan: files whose extension (the text after the last '.', none when
// the only '.' starts the name) is "htm", "html" or "pqt", in any case.
std::vector<std::string> FindTemplateFiles(const std::string& folder);

// The walk behind both: `byExtension` compares the extension, else the name's last
// characters; `endings` are lower case.
std::vector<std::string> FindFiles(const std::string& folder, const std::vector<std::string>& endings,
                                   bool byExtension);

} // namespace SiteArchive

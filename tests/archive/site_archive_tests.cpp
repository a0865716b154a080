// The site-archive road: places of archives under the temp folder, downloads from a site on
// 127.0.0.1, unpacking of archives made by zip and of hand-made hostile ones, and the scans.
#include "SiteArchive.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SiteArchive;

// Tests that touch the disk work in a TempFolder and follow the road a caller takes: Locate turns
// an address into a place, Download fetches the place's URL to its archive path, and Unpack writes
// the contents into a target folder that the scans then search. Results are checked against the
// disk as well as against the returned structs, because a result could claim success while leaving
// stray files behind. The helpers build source files and archives through the shell or a Python
// script. Site runs a server as a child process, so the served folder has to exist before a Site
// is constructed, and its port has to be checked before use.
extern char** environ;

namespace {

// Reads in binary so that archive bytes compare exactly. A file that cannot be opened gives an
// empty string and no error, so a comparison with non-empty content also proves that the file
// exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // An ofstream does not create folders, so the parents come first. The stream below is a
    // temporary, closed at the end of its statement, so the bytes are written before the next
    // step, such as zip, reads them.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file and folder below `folder`, relative, '/'-separated.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // Errors go into ec and are not thrown. A missing folder therefore ends the loop before its
    // first pass and gives an empty set, so an empty listing alone does not prove that the folder
    // exists.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// A set drops the order of the paths, so tests do not depend on the order in which a scan walks
// the folders. fs::canonical throws when the folder does not exist, so this is called only after
// an unpack has made it.
std::set<std::string> Relative(const std::vector<std::string>& paths, const std::string& folder)
{
    std::set<std::string> names;
    for (const std::string& p : paths)
        names.insert(fs::relative(p, fs::canonical(folder)).string());
    return names;
}

// The result is the wait status from system, not the exit code: 0 means the command ended well,
// while an exit code of 1 shows up as 256 on Linux. Compare it with 0 only.
int Shell(const std::string& command)
{
    return system(command.c_str());
}

// Nothing is special to the shell between single quotes except the quote itself, which is written
// by closing the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'.
// Names with blanks or backslashes pass through unchanged.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Hand-made zips (see make_archives.py).
void MakeZip(const std::vector<std::string>& arguments)
{
    std::string command = "/usr/bin/python3 " + Quote(TESVAN_MAKE_ARCHIVES);
    for (const std::string& a : arguments)
        command += " " + Quote(a);
    // A fatal assertion returns only from this helper, so the calling test runs on after a failure
    // here. It also needs a function that returns void.
    ASSERT_EQ(Shell(command), 0) << command;
}

// The test site on 127.0.0.1: a folder served by the browser tests' server.
class Site {
public:
    // Starts the server with its standard output on a pipe and blocks until a port number arrives
    // on it. If the pipe cannot be made or the output ends without a number, the port stays 0,
    // which is why tests assert Port() > 0 first.
    explicit Site(const std::string& root)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The log lies one level above the served folder, so it is not among the files served. The
        // ".." resolves only when root already exists.
        std::string log = root + "/../site.log";
        const char* argv[] = { "/usr/bin/python3", TESVAN_SITE_SERVER, root.c_str(), log.c_str(), nullptr };
        // posix_spawn does not search PATH, so argv[0] has to be a full path. The cast is needed
        // because the interface takes char* const[].
        posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before the read below. While it is open the
        // pipe never reaches its end, and a server that died without printing a port would leave
        // fscanf waiting forever.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        if (f && fscanf(f, "%d", &m_port) != 1)
            m_port = 0;
        if (f)
            fclose(f);
    }
    ~Site()
    {
        // The guard matters: m_pid is still -1 when the constructor returned early, and kill with
        // -1 signals every process the user may signal. Waiting afterwards reaps the child, and
        // because tests declare the Site after the TempFolder, the server has ended before its
        // folder is removed.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace

TEST(SiteArchivePlace, GivesEachArchiveAFolderOfItsOwnBelowTheTempFolder)
{
    const std::string root = "http://site.example/", temp = "/data/temp";
    struct Case {
        std::string address;
        NameRule rule;
        std::string url, relative;
    };
    // The archive goes into a folder named after itself, so "a/b/pack.rar" lies at
    // "a/b/pack/pack.rar". The two rules differ only for names with several extensions:
    // "a.zip.zip" gives the folder "a.zip" under one and "a" under the other. An address that
    // already starts with the root is not given it twice, and "//./" stays in the URL but is
    // folded away in the local path.
    const Case cases[] = {
        { "/a/b/pack.rar", NameRule::WithoutLastExtension, root + "a/b/pack.rar", "a/b/pack/pack.rar" },
        { "/qsqs/upload/a1.rar", NameRule::WithoutEveryExtension, root + "qsqs/upload/a1.rar", "qsqs/upload/a1/a1.rar" },
        { root + "x/y.zip", NameRule::WithoutLastExtension, root + "x/y.zip", "x/y/y.zip" },
        { "pack.zip", NameRule::WithoutLastExtension, root + "pack.zip", "pack/pack.zip" },
        { "/d/a.zip.zip", NameRule::WithoutLastExtension, root + "d/a.zip.zip", "d/a.zip/a.zip.zip" },
        { "/d/a.zip.zip", NameRule::WithoutEveryExtension, root + "d/a.zip.zip", "d/a/a.zip.zip" },
        { "/a//./b/pack.rar", NameRule::WithoutLastExtension, root + "a//./b/pack.rar", "a/b/pack/pack.rar" },
    };
    for (const Case& c : cases) {
        ArchivePlace place;
        std::string error;
        ASSERT_TRUE(Locate(c.address, root, temp, c.rule, place, &error)) << c.address << ": " << error;
        EXPECT_EQ(place.downloadUrl, c.url) << c.address;
        EXPECT_EQ(place.relativePath, c.relative) << c.address;
        EXPECT_EQ(place.archivePath, temp + "/" + c.relative) << c.address;
        // The target folder is the one that holds the archive, so unpacked files come to lie
        // beside the archive itself.
        EXPECT_EQ(place.targetFolder, place.archivePath.substr(0, place.archivePath.rfind('/'))) << c.address;
    }
    // Addresses from a page that would leave the temp folder, or name no archive.
    for (const std::string address : { "/../../etc/x.zip", "/a/../../../x.rar", "/a/.zip", "zip" }) {
        // "/a/.zip" has nothing before its extension to name a folder by, and "zip" has no
        // extension at all.
        ArchivePlace place;
        std::string error;
        EXPECT_FALSE(Locate(address, root, temp, NameRule::WithoutLastExtension, place, &error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

TEST(SiteArchiveUnpack, AZipWithChineseAndBlankNamesUnpacksAndIsScanned)
{
    TempFolder folder;
    const std::string source = folder / "source", archive = folder / "素材 包.zip", target = folder / "temp/素材 包";
    // The names cover the edges of both scans: an upper-case ".JPG" counts as a picture, and so
    // does ".tvc", while ".jpeg" does not. "模板/.htm" is left out of the templates because nothing
    // stands before its dot.
    const std::map<std::string, std::string> files = {
        { "图片 一.JPG", "jpeg bytes" },
        { "素材 包/背景 图.png", "png bytes" },
        { "素材 包/深层/设计.tvc", "layered" },
        { "说明 文件.txt", "text" },
        { "照片.jpeg", "not listed: four letters" },
        { "模板/首页.html", "<html></html>" },
        { "模板/.htm", "no extension" },
    };
    for (const auto& [name, bytes] : files)
        WriteFile(source + "/" + name, bytes);
    // Changing into the source folder first keeps its path out of the archive, so entry names
    // start below it.
    ASSERT_EQ(Shell("cd " + Quote(source) + " && zip -qr " + Quote(archive) + " ."), 0);

    UnpackResult result = Unpack(archive, target);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.refused.empty());
    // zip -r stores entries for folders as well, yet written has to match the seven files alone.
    EXPECT_EQ(result.written.size(), files.size());
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadFile(target + "/" + name), bytes) << name;

    EXPECT_EQ(Relative(FindPictureFiles(target), target),
              (std::set<std::string> { "图片 一.JPG", "素材 包/背景 图.png", "素材 包/深层/设计.tvc" }));
    EXPECT_EQ(Relative(FindTemplateFiles(target), target), (std::set<std::string> { "模板/首页.html" }));

    // Unpacked again over itself (the template editor's second request): the same files.
    UnpackResult again = Unpack(archive, target);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(ReadFile(target + "/图片 一.JPG"), "jpeg bytes");
}

TEST(SiteArchiveUnpack, NamesInTheChineseCodePageComeOutInUtf8)
{
    TempFolder folder;
    const std::string archive = folder / "gbk.zip", target = folder / "out";
    // The entry name is asked for in GBK, while the check below opens the same name in UTF-8, so
    // the test passes only if Unpack converts it.
    MakeZip({ "entries", archive, "图片/背景.jpg@gbk=picture" });
    UnpackResult result = Unpack(archive, target);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadFile(target + "/图片/背景.jpg"), "picture");
}

TEST(SiteArchiveUnpack, EntriesThatLeaveTheFolderWriteNothingOutsideAndAreReported)
{
    TempFolder folder;
    const std::string archive = folder / "hostile.zip", outside = folder / "outside",
                      target = folder / "temp/pack";
    fs::create_directories(outside);
    // This folder exists beforehand so that the link "in" has a real target inside the pack.
    fs::create_directories(target + "/sub");
    // Order counts here: the link "in" comes before "in/through.txt", so that entry would be
    // written through a link already on disk. From temp/pack, "../../outside" climbs two levels
    // and reaches the outside folder made above.
    MakeZip({ "entries", archive,
              "../escaped.txt=x",
              "a/../../escaped2.txt=x",
              "..\\escaped3.txt=x",
              outside + "/absolute.txt=x",
              "link:out=../../outside",
              "link:abs=" + outside,
              "link:in=sub",
              "in/through.txt=x",
              "good/kept.txt=kept" });
    UnpackResult result = Unpack(archive, target);
    // Refused entries do not fail the unpack; ok stays true and the good entries are kept.
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(Listing(outside).empty()) << "something was written outside";
    EXPECT_EQ(Listing(folder.Path()).count("escaped.txt") + Listing(folder.Path()).count("temp/escaped2.txt"), 0u);
    EXPECT_EQ(ReadFile(target + "/good/kept.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(target + "/in")) << "a link inside the folder is kept";

    std::string refused;
    for (const std::string& r : result.refused)
        refused += r + "\n";
    for (const std::string name : { "../escaped.txt", "a/../../escaped2.txt", "escaped3.txt", "absolute.txt",
                                    "out:", "abs:", "in/through.txt" })
        EXPECT_NE(refused.find(name), std::string::npos) << name << " not reported in\n" << refused;
    // Of the nine entries seven are refused. The other two are the link "in", which is kept but
    // not listed in written, and good/kept.txt.
    EXPECT_EQ(result.refused.size(), 7u) << refused;
    EXPECT_EQ(result.written, std::vector<std::string> { fs::canonical(target).string() + "/good/kept.txt" });
}

// Links that stay inside one by one but lead out through each other, in either order of
// writing; the system's own resolution of every link left must end inside the folder.
TEST(SiteArchiveUnpack, ChainedLinksLeaveNoLinkLeadingOut)
{
    TempFolder folder;
    // In the first case s1 leads to pack itself. Read as text, "s1/.." is just d, but followed on
    // disk it goes from pack to its parent. The second case reaches the same place in the other
    // order: "x/.." looks harmless until x is written as a link to "..", so checking each link
    // only when it is written is not enough.
    const std::vector<std::vector<std::string>> cases = {
        { "link:d/s1=..", "link:d/s2=s1/..", "d/kept.txt=kept" },
        { "link:d/s1=x/..", "link:d/x=..", "d/kept.txt=kept" },
        { "link:d/s1=s2", "link:d/s2=s1", "d/kept.txt=kept" },   // a loop leads nowhere
    };
    int n = 0;
    for (const auto& entries : cases) {
        const std::string archive = folder / ("chain" + std::to_string(++n) + ".zip");
        const std::string target = folder / ("temp" + std::to_string(n) + "/pack");
        std::vector<std::string> make { "entries", archive };
        make.insert(make.end(), entries.begin(), entries.end());
        MakeZip(make);
        UnpackResult result = Unpack(archive, target);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(ReadFile(target + "/d/kept.txt"), "kept");
        EXPECT_FALSE(result.refused.empty()) << entries[1];
        const fs::path root = fs::canonical(target);
        for (const std::string& name : Listing(target)) {
            fs::path path = root / name;
            if (!fs::is_symlink(path))
                continue;
            std::error_code ec;
            fs::path resolved = fs::weakly_canonical(path, ec);
            std::string inside = resolved.string();
            EXPECT_TRUE(!ec && (inside.rfind(root.string() + "/", 0) == 0 || inside == root.string()))
                << name << " -> " << resolved << " leads out (" << entries[1] << ")";
        }
    }
}

TEST(SiteArchiveUnpack, ArchivesPastTheirBoundsAreRefusedAndLeaveNothing)
{
    TempFolder folder;
    struct Case {
        std::vector<std::string> make;
        UnpackLimits limits;
    };
    UnpackLimits small;
    // This is 2 MiB. The second archive states 1000 bytes, well under the bound, so its 8 MB can
    // be caught only by counting the bytes as they are unpacked.
    small.maxTotalBytes = 2 << 20;
    UnpackLimits few;
    few.maxEntries = 20;
    const Case cases[] = {
        { { "bomb", "1024" }, UnpackLimits() },   // 1 GB of zeros, stated in the archive
        { { "lying", "8" }, small },             // 8 MB that the archive calls 1000 bytes
        { { "many", "50" }, few },
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string archive = folder / ("case" + std::to_string(++n) + ".zip");
        std::string target = folder / ("target" + std::to_string(n));
        std::vector<std::string> make = c.make;
        // The script takes the archive path after its mode word, so { "many", "50" } becomes {
        // "many", archive, "50" }.
        make.insert(make.begin() + 1, archive);
        MakeZip(make);
        // A file that was in the target before has to survive: a failed unpack removes what it
        // wrote, not the whole folder.
        WriteFile(target + "/before.txt", "the user's");
        UnpackResult result = Unpack(archive, target, c.limits);
        EXPECT_FALSE(result.ok) << c.make[0];
        EXPECT_FALSE(result.error.empty()) << c.make[0];
        EXPECT_LE(result.bytesWritten, c.limits.maxTotalBytes) << c.make[0];
        EXPECT_TRUE(result.written.empty()) << c.make[0];
        EXPECT_EQ(Listing(target), std::set<std::string> { "before.txt" }) << c.make[0] << ": " << result.error;
    }
}

TEST(SiteArchiveDownload, TheRoadFromAnAddressToThePicturesFound)
{
    TempFolder folder;
    const std::string site = folder / "site";
    const std::string source = folder / "source";
    WriteFile(source + "/封面 图.jpg", std::string(300000, 'j'));
    WriteFile(source + "/layers/设计.tvc", "layered");
    // zip does not create the folder its archive goes into, and the server needs its root in place
    // when it starts.
    fs::create_directories(site + "/qsqs/upload");
    ASSERT_EQ(Shell("cd " + Quote(source) + " && zip -qr " + Quote(site + "/qsqs/upload/pack.zip") + " ."), 0);
    Site server(site);
    ASSERT_GT(server.Port(), 0);

    ArchivePlace place;
    // Nothing has created data/temp yet, so Download has to make the folders down to
    // qsqs/upload/pack on its own.
    ASSERT_TRUE(Locate("/qsqs/upload/pack.zip", server.Root(), folder / "data/temp", NameRule::WithoutLastExtension,
                       place));
    DownloadRequest request;
    request.url = place.downloadUrl;
    request.path = place.archivePath;
    uint64_t lastReceived = 0;
    DownloadResult result = Download(request, [&](uint64_t received, uint64_t) { lastReceived = received; });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(ReadFile(place.archivePath), ReadFile(site + "/qsqs/upload/pack.zip"));
    // The last progress report has to carry the full size; otherwise a progress display would stop
    // short of the end.
    EXPECT_EQ(lastReceived, result.bytes);
    EXPECT_EQ(Listing(place.targetFolder), std::set<std::string> { "pack.zip" }) << "no temporary file is left";

    UnpackResult unpacked = Unpack(place.archivePath, place.targetFolder);
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    EXPECT_EQ(Relative(FindPictureFiles(place.targetFolder), place.targetFolder),
              (std::set<std::string> { "封面 图.jpg", "layers/设计.tvc" }));
}

TEST(SiteArchiveDownload, AJobReportsFromItsWorkerAndFailuresLeaveNoFile)
{
    TempFolder folder;
    const std::string site = folder / "site";
    WriteFile(site + "/big.zip", std::string(3 << 20, 'z'));
    Site server(site);
    ASSERT_GT(server.Port(), 0);

    // The job: its result comes through the callback, on the job's own thread.
    std::promise<std::pair<DownloadResult, std::thread::id>> finished;
    DownloadRequest request;
    request.url = server.Root() + "big.zip";
    request.path = folder / "got/big.zip";
    {
        // The callback refers to the promise, which is declared outside this block so that it
        // outlives the job. It may set the value only once, since a second set_value would throw.
        DownloadJob job(request, {}, [&](const DownloadResult& r) { finished.set_value({ r, std::this_thread::get_id() }); });
        auto future = finished.get_future();
        // The wait is bounded so that a callback that never comes fails the test instead of
        // hanging it.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        auto [result, thread] = future.get();
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_NE(thread, std::this_thread::get_id());
        // The future becomes ready inside the callback, so this may run before the callback has
        // returned. The job therefore has to count as done before it calls back.
        EXPECT_TRUE(job.IsDone());
    }
    EXPECT_EQ(fs::file_size(request.path), 3u << 20);

    // Failures: the file that was there stays as it was, and nothing new appears.
    struct Case {
        std::string url;
        uint64_t maxBytes;
        const char* what;
    };
    const Case cases[] = {
        { server.Root() + "missing.zip", 512u << 20, "an address the site does not have" },
        { server.Root() + "big.zip", 1u << 20, "an archive over the size bound" },
        { "file:///etc/hostname", 512u << 20, "a local file" },
        { "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/big.zip", 512u << 20, "another protocol" },
    };
    WriteFile(folder / "kept/pack.zip", "older");
    for (const Case& c : cases) {
        DownloadRequest failing;
        failing.url = c.url;
        failing.path = folder / "kept/pack.zip";
        failing.maxBytes = c.maxBytes;
        DownloadResult r = Download(failing);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(ReadFile(failing.path), "older") << c.what;
        EXPECT_EQ(Listing(folder / "kept"), std::set<std::string> { "pack.zip" }) << c.what;
    }

    // Cancelled: ended early, no file.
    std::atomic<bool> cancel { false };
    DownloadRequest cancelled;
    cancelled.url = server.Root() + "big.zip";
    cancelled.path = folder / "cancelled/big.zip";
    // The first progress report sets the flag, so the cancel arrives while the transfer is under
    // way and not before it starts.
    DownloadResult r = Download(cancelled, [&](uint64_t, uint64_t) { cancel = true; }, &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(cancelled.path));
    EXPECT_TRUE(Listing(folder / "cancelled").empty());
}

// Saving through a temporary file: the stream behaves as a plain file, the old file stays until
// the new one is whole, our own leftovers go, and a folder that takes no new file is written in
// place when the caller allows it.
#include "PxImage.h"
#include "SafeSave.h"
#include "support/TempFolder.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void MakeOld(const std::string& path)
{
    struct utimbuf t = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    utime(path.c_str(), &t);
}

// Writes, seeks back, reads and overwrites as the TIFF and JPEG 2000 writers do.
bool WriteWithSeeks(CSafeSave& save)
{
    FILE* fp = save.Stream();
    if (std::fputs("hello world", fp) < 0 || std::ftell(fp) != 11 || std::fseek(fp, 0, SEEK_SET) != 0)
        return false;
    char head[6] = {};
    if (std::fread(head, 1, 5, fp) != 5 || std::strcmp(head, "hello") != 0)
        return false;
    if (std::fseek(fp, 6, SEEK_SET) != 0 || std::fputc('W', fp) == EOF || std::fseek(fp, 0, SEEK_END) != 0)
        return false;
    return std::ftell(fp) == 11 && std::fputs("!", fp) >= 0;
}

// Runs the body as an ordinary user (root writes into any folder); its result is the exit status.
template <class Body>
int AsOrdinaryUser(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

TEST(SafeSave, StreamSeeksAndReadsBackAndTheTargetChangesOnlyAtCommit)
{
    TempFolder folder;
    const std::string target = folder / "picture.tif";
    WriteFile(target, "old");
    {
        CSafeSave save(target);
        ASSERT_TRUE(save.IsOpen()) << save.GetLastError();
        ASSERT_TRUE(WriteWithSeeks(save));
        ASSERT_TRUE(save.CheckStream());
        EXPECT_EQ(ReadFile(target), "old");
        ASSERT_TRUE(save.Commit()) << save.GetLastError();
    }
    EXPECT_EQ(ReadFile(target), "hello World!");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"picture.tif"});

    // Not committed: the old file stays and the temporary file goes.
    {
        CSafeSave save(target);
        ASSERT_TRUE(WriteWithSeeks(save));
    }
    EXPECT_EQ(ReadFile(target), "hello World!");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"picture.tif"});
}

TEST(SafeSave, RemovesOnlyOurOwnLeftoversThatNoSaveHolds)
{
    TempFolder folder;
    const std::string left = ".tesvan-save-0123abcd.tmp", fresh = ".tesvan-save-0123abce.tmp",
                      held = ".tesvan-save-0123abcf.tmp", notHex = ".tesvan-save-0123abcz.tmp",
                      other = "notes.tmp", longer = ".tesvan-save-0123abcd0.tmp";
    for (const std::string& name : {left, fresh, held, notHex, other, longer}) {
        WriteFile(folder / name, "x");
        if (name != fresh)
            MakeOld(folder / name);
    }
    // A folder and a link of our kind of name are never ours to remove.
    std::filesystem::create_directory(folder / ".tesvan-save-00000000.tmp");
    std::filesystem::create_symlink("notes.tmp", folder / ".tesvan-save-00000001.tmp");
    int holder = open((folder / held).c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    CSafeSave save(folder / "a.png");
    ASSERT_TRUE(save.IsOpen());
    ASSERT_TRUE(save.Write("png", 3) && save.Commit());
    close(holder);
    EXPECT_EQ(NamesIn(folder.Path()),
              (std::vector<std::string>{".tesvan-save-00000000.tmp", ".tesvan-save-00000001.tmp", longer, fresh,
                                        held, notHex, "a.png", other}));
}

namespace {

// A save killed after writing part of its file, as kill -9 leaves it.
void KilledSave(const std::string& target)
{
    pid_t pid = fork();
    if (pid == 0) {
        CSafeSave save(target);
        save.Write("half a picture", 14);
        save.CheckStream();
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

std::vector<std::string> TemporaryNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : NamesIn(folder))
        if (name.rfind(".tesvan-save-", 0) == 0)
            names.push_back(name);
    return names;
}

}  // namespace

// The file a killed save left goes at start and at the next save, however new it is; a file of
// our kind of name that no save of ours noted, and the file of a save still running, stay.
TEST(SafeSave, KilledSavesFilesGoAtStartAndAtTheNextSave)
{
    TempFolder root;
    const std::string pics = root / "pics";
    std::filesystem::create_directory(pics);
    CSafeSave::SetRecordFolder(root / "notes");
    const std::string stranger = ".tesvan-save-0badf00d.tmp";
    WriteFile(pics + "/" + stranger, "not ours");

    KilledSave(pics + "/a.png");
    ASSERT_EQ(TemporaryNamesIn(pics).size(), 2u);
    {
        CSafeSave running(pics + "/c.png");
        ASSERT_TRUE(running.IsOpen());
        CSafeSave::RemoveEndedSaves();   // as a program does at start
        EXPECT_EQ(TemporaryNamesIn(pics).size(), 2u) << "the running save's file and the stranger";
        EXPECT_EQ(NamesIn(root / "notes").size(), 1u) << "the running save keeps its note";
    }
    EXPECT_EQ(TemporaryNamesIn(pics), std::vector<std::string>{stranger});

    KilledSave(pics + "/a.png");
    ASSERT_EQ(TemporaryNamesIn(pics).size(), 2u);
    {
        CSafeSave save(pics + "/b.png");
        ASSERT_TRUE(save.Write("png", 3) && save.Commit());
    }
    EXPECT_EQ(NamesIn(pics), (std::vector<std::string>{stranger, "b.png"}));
    EXPECT_TRUE(NamesIn(root / "notes").empty());
    EXPECT_EQ(ReadFile(pics + "/" + stranger), "not ours");
    CSafeSave::SetRecordFolder("");
}

// A folder the user may not write, holding a file the user may: refused by default, written
// in place when allowed, and a picture save says why it fails instead of failing silently.
TEST(SafeSave, FolderThatTakesNoNewFile)
{
    TempFolder root;
    const std::string folder = root / "locked";
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/picture.bmp";
    WriteFile(target, std::string(5000, 'o'));
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    chmod(target.c_str(), 0644);
    chmod(folder.c_str(), 0555);

    EXPECT_EQ(AsOrdinaryUser([&] {
        CSafeSave refused(target);
        if (refused.IsOpen() || refused.GetLastError().find("Permission denied") == std::string::npos)
            return 1;
        CSafeSave save(target, CSafeSave::Locked::WriteInPlace);
        if (!save.IsOpen() || !save.IsInPlace() || !WriteWithSeeks(save))
            return 2;
        if (ReadFile(target) != std::string(5000, 'o'))
            return 3;   // untouched until the new bytes are complete
        return save.Commit() ? 0 : 4;
    }), 0);
    EXPECT_EQ(ReadFile(target), "hello World!");

    EXPECT_EQ(AsOrdinaryUser([&] {
        PxImage picture(6, 4, 24);
        picture.Clear(0x80);
        if (!picture.Save(target.c_str(), PXIMAGE_FORMAT_BMP))
            return 1;
        PxImage none;
        if (none.Save(target.c_str(), PXIMAGE_FORMAT_BMP))
            return 2;
        // A new file cannot be made there: the reason is given.
        PxImage fresh(6, 4, 24);
        if (fresh.Save((folder + "/new.bmp").c_str(), PXIMAGE_FORMAT_BMP) ||
            std::strstr(fresh.GetLastError(), "Permission denied") == nullptr)
            return 3;
        return 0;
    }), 0);
    chmod(folder.c_str(), 0755);
    PxImage back;
    ASSERT_TRUE(back.Load(target.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(back.GetWidth(), 6u);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"picture.bmp"});
}

// The clipboard stand-in against another X client: xclip reads what we put there and puts
// pictures there for us to read, in both formats; the DIB/BMP conversions on bad bytes.
#include "DibFile.h"
#include "PxImage.h"
#include "WxClipboardImage.h"
#include "WinTypes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/init.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exchanges a small picture with xclip in both directions and compares it pixel by pixel, and
// feeds damaged bytes to the DIB/BMP conversions. The picture travels as top-down RGB bytes, which
// helpers turn into a library image or a PPM and back, while netpbm tools encode and decode PNG
// and BMP independently of the code under test. X clipboard requests are answered from this
// process's own event loop, so each wait for a child or for a picture must keep pumping events.
// For the same reason main starts wx by hand and never enters its main loop.
extern char** environ;

namespace {

// A small picture with an odd width, so DIB rows carry padding.
constexpr int kW = 7, kH = 5;

// No channel wraps: the maxima are 6 * 36 = 216 and 4 * 60 = 240, and blue falls no lower than 255
// - 120 - 40 = 95. Red follows x and green follows y, so a mirrored, flipped or channel-swapped
// result differs from the original.
std::vector<uint8_t> TestRgb()
{
    std::vector<uint8_t> rgb(kW * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &rgb[(y * kW + x) * 3];
            p[0] = uint8_t(x * 36);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(255 - x * 20 - y * 10);
        }
    return rgb;
}

// The test picture as an image of the library.
void MakePicture(PxImage& img, const std::vector<uint8_t>& rgb)
{
    img.Create(kW, kH, 24);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &rgb[size_t(y * kW + x) * 3];
            // The library counts rows from the bottom, so top row 0 is stored at y = 4.
            img.SetPixelColor(x, kH - 1 - y, RGB(p[0], p[1], p[2]));
        }
}

// Top-down RGB rows of an image of the library.
std::vector<uint8_t> RgbOfPicture(const PxImage& img)
{
    std::vector<uint8_t> rgb;
    // The signed counter lets the loop end at -1; an unsigned one would wrap round at 0.
    for (long y = long(img.GetHeight()) - 1; y >= 0; --y)
        for (long x = 0; x < long(img.GetWidth()); ++x) {
            RGBQUAD c = img.GetPixelColor(x, y, false);
            rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    return rgb;
}

// Pixels of a binary PPM (P6, maxval 255).
std::vector<uint8_t> RgbOfPpm(const std::string& ppm, int& w, int& h)
{
    int maxval = 0, consumed = 0;
    // %n stores the characters read so far but isn't counted in the result, hence 3 and not 4.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
        return {};
    // Exactly one whitespace byte separates maxval from the pixels. For "P6\n7 5\n255\n" consumed
    // is 10 and the pixels start at 11; skipping more whitespace could swallow pixel bytes.
    size_t start = size_t(consumed) + 1;
    if (ppm.size() < start + size_t(w) * size_t(h) * 3)
        return {};
    return std::vector<uint8_t>(ppm.begin() + long(start), ppm.begin() + long(start) + w * h * 3);
}

std::string TempPath(const char* name)
{
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    return std::string(TESVAN_BINARY_DIR) + "/clipboard_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child program opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
}


std::string PpmOf(const std::vector<uint8_t>& rgb)
{
    return "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n" +
           std::string(rgb.begin(), rgb.end());
}

void Pump()
{
    // With true, a call made while a yield is already under way returns quietly instead of
    // asserting.
    wxTheApp->Yield(true);
}

// Runs a program while the wx loop keeps answering clipboard requests; returns its exit
// status, its output in *out. A program still running after the timeout is killed.
int RunPumping(const std::vector<std::string>& args, std::string* out, int timeoutMs = 10000)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own copy of the write end, or read would never return 0 and eof
    // would never be set.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    // A blocking read would stop the pumping: xclip would wait for our clipboard data while we
    // wait for its output.
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool exited = false, eof = false;
    char buf[4096];
    // Both conditions are needed: a child may exit with output still in the pipe, or close its
    // output before it exits.
    while (!(exited && eof)) {
        Pump();
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            if (out)
                out->append(buf, size_t(n));
        // After the inner loop n is 0 at end of file and -1 when there is merely nothing to read
        // yet.
        if (n == 0)
            eof = true;
        // Once the child is reaped its pid may be reused, so it is neither waited for nor killed
        // again.
        if (!exited && waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        // The deadline also covers a child that has exited while some other process still holds
        // the pipe open; that too returns -1.
        if (std::chrono::steady_clock::now() > deadline) {
            if (!exited) {
                kill(pid, SIGTERM);
                waitpid(pid, &status, 0);
            }
            close(pipefd[0]);
            return -1;
        }
        usleep(2000);
    }
    close(pipefd[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts xclip in the foreground serving a file as the clipboard's picture, and stops it after.
class XclipOwner {
public:
    XclipOwner(const std::string& mime, const std::string& path)
    {
        // -quiet keeps xclip from forking into the background, so pid_ stays the process that owns
        // the selection and the destructor stops the right one.
        const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t", mime.c_str(), "-i",
                              path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~XclipOwner()
    {
        // Waiting after the signal ensures the old owner is gone before the caller removes its
        // file or starts another.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// Waits (pumping events) until the clipboard offers a picture.
bool WaitForImage(ClipboardImage& clip)
{
    // A started xclip needs a moment to take the selection. The limit is 500 rounds of 10 ms, at
    // least five seconds.
    for (int i = 0; i < 500; ++i) {
        if (clip.HasImage())
            return true;
        Pump();
        usleep(10000);
    }
    return false;
}

}  // namespace

TEST(DibFile, BmpFileWrapsAndUnwrapsAPackedDib)
{
    std::vector<uint8_t> dib = DibFromRgbRows(TestRgb().data(), kW, kH);
    ASSERT_EQ(dib.size(), 40u + 24u * kH);   // 7 pixels: 21 bytes padded to 24
    std::vector<uint8_t> bmp = DibToBmpFile(dib);
    ASSERT_EQ(bmp.size(), dib.size() + 14);
    EXPECT_EQ(bmp[10], 54);   // pixels follow the two headers
    EXPECT_EQ(BmpFileToDib(bmp), dib);

    // A gap between palette and pixels (a legal BMP) is removed from the packed form.
    std::vector<uint8_t> gapped(bmp.begin(), bmp.begin() + 54);
    gapped.insert(gapped.end(), 10, 0xAB);
    gapped.insert(gapped.end(), bmp.begin() + 54, bmp.end());
    // The pixel offset is little-endian, so changing its low byte from 54 to 64 accounts for the
    // 10 inserted bytes. The file size field keeps its old value, and the conversion is expected
    // to cope with that.
    gapped[10] = 64;
    EXPECT_EQ(BmpFileToDib(gapped), dib);
}

TEST(DibFile, BrokenBytesGiveNothing)
{
    std::vector<uint8_t> bmp = DibToBmpFile(DibFromRgbRows(TestRgb().data(), kW, kH));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;
    };
    // Bytes 13 and 17 are the high bytes of little-endian fields, so 0x7F turns offset 54 into
    // 0x7F000036 and header size 40 into 0x7F000028. A cut of 0 leaves the length alone; the last
    // case rewrites the 'B' already there, so only its cut to 30 bytes matters.
    const Case cases[] = {
        {"not BM", 0, 'X', 0},
        {"pixel offset beyond the file", 13, 0x7F, 0},
        {"header size beyond the file", 17, 0x7F, 0},
        {"header size too small", 14, 20, 0},
        {"cut inside the header", 0, 'B', 30},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bmp;
        bad[c.at] = c.value;
        if (c.cut)
            bad.resize(c.cut);
        EXPECT_TRUE(BmpFileToDib(bad).empty()) << c.what;
    }
    EXPECT_TRUE(DibToBmpFile({1, 2, 3}).empty());
    EXPECT_TRUE(DibFromRgbRows(nullptr, 3, 3).empty());
    std::vector<uint8_t> one(3);
    // The buffer holds a single pixel, so the size has to be refused before any row is read.
    EXPECT_TRUE(DibFromRgbRows(one.data(), 1 << 20, 1 << 20).empty());   // over the size limit
}

class ClipboardExchange : public ::testing::Test {
protected:
    // Each case starts from an empty clipboard, so nothing of an earlier case is read back.
    void SetUp() override
    {
        wxTheClipboard->Open();
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    WxClipboardImage clip;
};

TEST_F(ClipboardExchange, XclipReadsOurPictureAsPngAndBmp)
{
    std::vector<uint8_t> rgb = TestRgb();
    PxImage picture;
    MakePicture(picture, rgb);
    ASSERT_TRUE(clip.SetDib(picture.CopyToHandle()));
    ASSERT_TRUE(clip.HasImage());

    struct Format {
        const char* mime;
        const char* decoder;
    };
    for (Format f : {Format{"image/png", "pngtopnm"}, Format{"image/bmp", "bmptopnm"}}) {
        std::string bytes;
        // This process owns the clipboard here, so xclip gets its data only because RunPumping
        // keeps handling events.
        ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-t", f.mime, "-o"}, &bytes), 0) << f.mime;
        std::string file = TempPath("out");
        WriteFile(file, bytes);
        std::string ppm;
        ASSERT_EQ(RunPumping({f.decoder, file}, &ppm), 0) << f.mime;
        std::remove(file.c_str());
        int w = 0, h = 0;
        // Unusable decoder output comes back as an empty vector, which fails this comparison too.
        EXPECT_EQ(RgbOfPpm(ppm, w, h), rgb) << f.mime;
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
    }
    // Four bytes can't hold even the 40-byte DIB header.
    EXPECT_FALSE(clip.SetDib({0, 0, 0, 0}));
}

TEST_F(ClipboardExchange, WeReadAPicturePutThereByXclip)
{
    std::vector<uint8_t> rgb = TestRgb();
    EXPECT_FALSE(clip.HasImage());
    std::string ppmFile = TempPath("in.ppm");
    WriteFile(ppmFile, PpmOf(rgb));
    struct Format {
        const char* mime;
        std::vector<std::string> encoder;
    };
    // ppmtobmp picks an 8-bit palette for this picture; -bpp 24 gives true colour.
    for (const Format& f : {Format{"image/png", {"pnmtopng"}}, Format{"image/bmp", {"ppmtobmp"}},
                            Format{"image/bmp", {"ppmtobmp", "-bpp", "24"}}}) {
        std::string encoded;
        std::vector<std::string> args = f.encoder;
        args.push_back(ppmFile);
        ASSERT_EQ(RunPumping(args, &encoded), 0) << f.mime;
        std::string file = TempPath("in");
        WriteFile(file, encoded);
        {
            // The inner scope stops xclip before its file is removed. The destructor also runs
            // when a failed ASSERT returns from the test early.
            XclipOwner owner(f.mime, file);
            ASSERT_TRUE(owner.Started());
            ASSERT_TRUE(WaitForImage(clip)) << f.mime;
            PxImage picture;
            ASSERT_TRUE(picture.CreateFromHANDLE(clip.GetDib())) << f.mime << ": " << picture.GetLastError();
            EXPECT_EQ(picture.GetWidth(), DWORD(kW));
            EXPECT_EQ(picture.GetHeight(), DWORD(kH));
            EXPECT_EQ(RgbOfPicture(picture), rgb) << f.mime;
        }
        std::remove(file.c_str());
    }
    std::remove(ppmFile.c_str());
}

TEST_F(ClipboardExchange, ABrokenPngFromAnotherProgramGivesNothing)
{
    std::string file = TempPath("broken.png");
    std::string bytes = "\x89PNG\r\n\x1A\n";
    // A header chunk of a 2^31-1 square, 8-bit RGB, and nothing after it.
    const char header[] = "\0\0\0\x0D" "IHDR" "\x7F\xFF\xFF\xFF" "\x7F\xFF\xFF\xFF" "\x08\x02\0\0\0";
    // The explicit length keeps the embedded zero bytes, since a plain C string would end at the
    // first one; the - 1 drops the literal's terminator.
    bytes += std::string(header, sizeof header - 1);
    WriteFile(file, bytes);
    {
        XclipOwner owner("image/png", file);
        ASSERT_TRUE(owner.Started());
        // The broken picture still counts as offered; it is fetching it that must yield nothing.
        ASSERT_TRUE(WaitForImage(clip));
        EXPECT_TRUE(clip.GetDib().empty());
        EXPECT_TRUE(clip.GetPng().empty()) << "refused by its header, before any decoding";
    }
    std::remove(file.c_str());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))   // test discovery runs without a display
        return RUN_ALL_TESTS();
    // The instance has to be set before wxEntryStart, which otherwise looks for an application
    // object of its own. wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wx could not start (no display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    int rc = RUN_ALL_TESTS();
    // The clipboard has to be emptied while wx is still running, so before the cleanup.
    wxTheClipboard->Clear();
    wxEntryCleanup();
    return rc;
}

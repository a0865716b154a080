// Format dispatch: reading by id and by content, the failure texts, and saving that never
// destroys the file it replaces.
#include "PxImage.h"
#include "support/ToolImages.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path goes between single quotes in the tool command lines below, so a name must not contain
// a single quote.
std::string Path(const std::string& name)
{
    return TestTempDir() + "/" + name;
}

// The picture is made on the first call and shared by every test after that, because the static is
// initialised once per process. Tests must treat the file as read-only and write copies of its
// bytes elsewhere. Its 9x7 size is what the width and selection checks further down rely on.
const std::string& SampleBmp()
{
    static const std::string path = [] {
        const std::string p = Path("sample.bmp");
        RunTool("/usr/bin/convert -size 9x7 gradient:red-blue BMP3:'" + p + "'");
        return p;
    }();
    return path;
}

TEST(Load, FindsTheFormatByContentUnderAWrongExtension)
{
    const std::string misnamed = Path("really_a_bmp.png");
    // Both the extension and the id passed to Load say PNG while the bytes are BMP, so only a look
    // at the content can lead to the right reader.
    ASSERT_TRUE(WriteFileBytes(misnamed, ReadFileBytes(SampleBmp())));
    PxImage img;
    ASSERT_TRUE(img.Load(misnamed.c_str(), PXIMAGE_FORMAT_PNG)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_BMP);
    EXPECT_EQ(img.GetWidth(), 9u);

    const std::string icon = Path("really_an_icon.bmp");
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 16x16 xc:red ICO:'" + icon + "'"));
    PxImage ico;
    ASSERT_TRUE(ico.Load(icon.c_str(), PXIMAGE_FORMAT_BMP)) << ico.GetLastError();
    EXPECT_EQ(ico.GetType(), PXIMAGE_FORMAT_ICO);

    // A constructor has no result to test, so IsValid is what shows that the read worked.
    PxImage byConstructor(misnamed.c_str(), PXIMAGE_FORMAT_UNKNOWN);
    EXPECT_TRUE(byConstructor.IsValid());
}

TEST(Load, UnreadableFilesKeepTheTypedReadersText)
{
    const std::string junk = Path("junk.bmp");
    // Five bytes without the leading "BM" are too few even for a BMP file header.
    ASSERT_TRUE(WriteFileBytes(junk, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    // A named format reports its own reader's text, even though other formats may be tried by
    // content. With the unknown id no reader was asked for, so the general text is expected.
    PxImage typed;
    EXPECT_FALSE(typed.Load(junk.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(typed.GetLastError(), "Not a BMP");
    PxImage automatic;
    EXPECT_FALSE(automatic.Load(junk.c_str(), PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_STREQ(automatic.GetLastError(), PXERR_DECODE_UNKNOWN);
    PxImage missing;
    // The planted text shows that a file which cannot be opened leaves the last error alone. A
    // caller therefore cannot tell a missing file by its text.
    missing.SetLastError("untouched");
    EXPECT_FALSE(missing.Load(Path("no_such_file.bmp").c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(missing.GetLastError(), "untouched");
}

TEST(Decode, RefusedIdsAndNullStreams)
{
    std::vector<uint8_t> bytes = ReadFileBytes(SampleBmp());
    // The bytes are a good BMP, so the id alone causes the refusal: these ids do not fall back on
    // the content. Each round has its own stream and image, so no position or text carries over.
    for (DWORD id : {16u, 20u, 99u}) {
        PxMemFile mem(bytes.data(), DWORD(bytes.size()));
        PxImage img;
        EXPECT_FALSE(img.Decode(&mem, id));
        EXPECT_STREQ(img.GetLastError(), PXERR_DECODE_UNKNOWN);
    }
    PxImage img;
    // The cast picks the overload, as a bare nullptr would fit both PxFile* and FILE*.
    EXPECT_FALSE(img.Decode(static_cast<PxFile*>(nullptr), PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(img.GetLastError(), PXERR_NULL_FILE);
    EXPECT_FALSE(img.Decode(static_cast<FILE*>(nullptr), PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_STREQ(img.GetLastError(), PXERR_NULL_FILE);
}

TEST(Decode, AutomaticReadingStartsEveryAttemptAtTheStreamPosition)
{
    // The picture starts at offset 100, behind filler. An attempt that rewound to 0 instead of to
    // the position at the call would read 0xEE bytes and miss it.
    std::vector<uint8_t> bytes(100, 0xEE);
    const std::vector<uint8_t> bmp = ReadFileBytes(SampleBmp());
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    PxMemFile mem(bytes.data(), DWORD(bytes.size()));
    ASSERT_TRUE(mem.Seek(100, SEEK_SET));
    PxImage img;
    ASSERT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_UNKNOWN)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_BMP);
}

// A layer with every attribute set, to see them survive a read.
struct Layer : PxImage {
    // Deriving from PxImage lets the constructor set the path and text members directly. The
    // values differ from one another, so a mixed-up field would show.
    Layer()
    {
        SetLeftTop(11, 12, 40, 50);
        m_info.fShowZoom = 2.5;
        m_info.nImageAlpha = 30;
        m_nPathPoints = 2;
        m_nPathType = PXPATH_RECTANGLE;
        m_ptPath[1] = POINT{7, 8};
        strcpy(m_textInfo.text, "caption");
    }
    int PathPoints() const { return m_nPathPoints; }
    // The index is not checked; only point 1 is given a value above.
    POINT PathPoint(int i) const { return m_ptPath[i]; }
};

TEST(Decode, AReadKeepsTheLayerAttributes)
{
    Layer layer;
    ASSERT_TRUE(layer.Load(SampleBmp().c_str(), PXIMAGE_FORMAT_BMP)) << layer.GetLastError();
    int left, top;
    layer.GetLeftTop(left, top);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(top, 12);
    // The third argument of SetLeftTop is the shown width.
    EXPECT_EQ(layer.GetInfo().nShowWidth, 40);
    EXPECT_DOUBLE_EQ(layer.GetShowZoom(), 2.5);
    EXPECT_EQ(layer.GetImageAlpha(), 30);
    EXPECT_EQ(layer.PathPoints(), 2);
    EXPECT_EQ(layer.PathPoint(1).y, 8);
    EXPECT_STREQ(layer.GetTextInfo()->text, "caption");
    // The new width proves that the picture really was replaced, and that the attributes did not
    // survive merely because nothing was read.
    EXPECT_EQ(layer.GetWidth(), 9u);
}

TEST(Decode, ASelectionBoxOfTheOldPictureDoesNotOutliveIt)
{
    // The old picture is larger than the 9x7 sample on both sides, so a leftover box would lie
    // outside the new one.
    PxImage img(40, 40, 24);
    img.SelectionAddRect(RECT{0, 0, 39, 39});
    ASSERT_TRUE(img.Load(SampleBmp().c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_FALSE(img.SelectionIsValid());
    img.SelectionAddRect(RECT{1, 1, 2, 2});
    RECT box;
    img.SelectionGetBox(box);
    // A box merged with the old selection would reach column 39 and break these limits, which are
    // the new height and width.
    EXPECT_LE(box.top, 7);
    EXPECT_LE(box.right, 9);
}

TEST(Decode, AFailedReadLeavesTheImageAsItWas)
{
    PxImage img(3, 3, 24);
    // Size, pixels and alpha each get a recognisable value, so the checks below notice a reader
    // that changes the image before it knows that it can finish.
    img.Clear(0x42);
    img.AlphaCreate(7);
    std::vector<uint8_t> junk(64, 0x11);
    PxMemFile mem(junk.data(), DWORD(junk.size()));
    EXPECT_FALSE(img.Decode(&mem, PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(img.GetWidth(), 3u);
    EXPECT_EQ(img.GetBits(0)[0], 0x42);
    EXPECT_EQ(img.AlphaGet(0, 0), 7);
}

TEST(Encode, FailureTexts)
{
    PxImage empty;
    PxMemFile mem;
    mem.Open();
    EXPECT_FALSE(empty.Encode(&mem, PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(empty.GetLastError(), PXERR_NULL_IMAGE);
    PxImage img(2, 2, 24);
    // This image has pixels, so the null stream is the only thing left to complain about.
    EXPECT_FALSE(img.Encode(static_cast<PxFile*>(nullptr), PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(img.GetLastError(), PXERR_NULL_FILE);
    // Picture and stream are both usable, which leaves the id as the reason to fail. A new image
    // per round ensures that the text comes from this very call.
    for (DWORD id : {0u, 16u, 20u}) {
        PxImage pic(2, 2, 24);
        EXPECT_FALSE(pic.Encode(&mem, id));
        EXPECT_STREQ(pic.GetLastError(), PXERR_ENCODE_UNKNOWN);
    }
}

// Looks only for strangers: an empty folder also gives true, so callers check the named file
// separately. The folder must exist.
bool OnlyFileInFolderIs(const std::string& folder, const std::string& name)
{
    DIR* d = opendir(folder.c_str());
    bool ok = true;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != name)
            ok = false;
    }
    closedir(d);
    return ok;
}

TEST(Save, AFailedSaveLeavesTheOldFileUntouched)
{
    const std::string folder = Path("save");
    mkdir(folder.c_str(), 0700);
    const std::string target = folder + "/picture.bmp";
    const std::vector<uint8_t> old = ReadFileBytes(SampleBmp());
    ASSERT_TRUE(WriteFileBytes(target, old));

    PxImage pic(4, 4, 24);
    // The first failure comes from the format, the next from an image without pixels. The old
    // bytes are compared after both.
    EXPECT_FALSE(pic.Save(target.c_str(), PXIMAGE_FORMAT_DOCUMENT));
    EXPECT_STREQ(pic.GetLastError(), PXERR_ENCODE_UNKNOWN);
    PxImage empty;
    EXPECT_FALSE(empty.Save(target.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_TRUE(OnlyFileInFolderIs(folder, "picture.bmp"));   // no temporary file left behind

    const std::string fresh = folder + "/never.bmp";
    // With no earlier file there is nothing to keep, and the failed save must not leave a new or
    // empty one.
    EXPECT_FALSE(pic.Save(fresh.c_str(), PXIMAGE_FORMAT_DOCUMENT));
    struct stat st;
    EXPECT_NE(stat(fresh.c_str(), &st), 0);
    EXPECT_FALSE(pic.Save((folder + "/no_dir/x.bmp").c_str(), PXIMAGE_FORMAT_BMP));
}

TEST(Save, ReplacesTheFileAndKeepsItsPermissions)
{
    const std::string target = Path("replaced.bmp");
    // Three bytes are no picture, so the later Load can succeed only if the content was replaced.
    ASSERT_TRUE(WriteFileBytes(target, {1, 2, 3}));
    // Set with chmod because the umask can trim the mode of a new file. 0640 also differs from the
    // 0600 that mkstemp gives, so a temporary file moved into place without copying the mode would
    // be caught.
    chmod(target.c_str(), 0640);
    PxImage pic(4, 4, 24);
    pic.Clear(0x99);
    ASSERT_TRUE(pic.Save(target.c_str(), PXIMAGE_FORMAT_BMP));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    PxImage back;
    ASSERT_TRUE(back.Load(target.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(back.GetBits(3)[2], 0x99);
}

// Saving does what a plain write of the file would do, without its risk: a read-only file is
// refused and kept, a link is written through to its file and stays a link.
TEST(Save, ReadOnlyFilesAreKeptAndLinksWrittenThrough)
{
    PxImage pic(4, 4, 24);
    pic.Clear(0x99);
    const std::vector<uint8_t> old = ReadFileBytes(SampleBmp());

    const std::string locked = Path("locked");
    // The folder stays writable, and renaming over a file needs rights on the folder, not on the
    // file. The refusal must therefore come from looking at the file's own mode.
    mkdir(locked.c_str(), 0700);
    const std::string readOnly = locked + "/picture.bmp";
    ASSERT_TRUE(WriteFileBytes(readOnly, old));
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(pic.Save(readOnly.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(ReadFileBytes(readOnly), old);
    struct stat st;
    ASSERT_EQ(stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_TRUE(OnlyFileInFolderIs(locked, "picture.bmp"));
    // Nor through a link to it.
    const std::string lockedLink = Path("locked-link.bmp");
    // A relative link is resolved from the folder that holds it, not from the working directory.
    ASSERT_EQ(symlink("locked/picture.bmp", lockedLink.c_str()), 0);
    EXPECT_FALSE(pic.Save(lockedLink.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(ReadFileBytes(readOnly), old);

    // A relative link, and a link to that link, into another folder.
    const std::string linked = Path("linked");
    mkdir(linked.c_str(), 0700);
    mkdir((linked + "/real").c_str(), 0700);
    const std::string target = linked + "/real/picture.bmp";
    ASSERT_TRUE(WriteFileBytes(target, old));
    chmod(target.c_str(), 0640);
    const std::string link = linked + "/shown.bmp", second = linked + "/again.bmp";
    ASSERT_EQ(symlink("real/picture.bmp", link.c_str()), 0);
    // The chain is again.bmp to shown.bmp to real/picture.bmp.
    ASSERT_EQ(symlink("shown.bmp", second.c_str()), 0);
    for (const std::string& name : {link, second}) {
        // Each round has its own fill, so the second cannot pass on what the first one wrote.
        pic.Clear(name == link ? 0x55 : 0x66);
        ASSERT_TRUE(pic.Save(name.c_str(), PXIMAGE_FORMAT_BMP)) << name;
        // lstat looks at the link itself, stat at the file behind it. Both links are checked in
        // each round, since saving through the second could wrongly replace the first.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(lstat(second.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        PxImage back;
        ASSERT_TRUE(back.Load(target.c_str(), PXIMAGE_FORMAT_BMP));
        EXPECT_EQ(back.GetBits(3)[2], name == link ? 0x55 : 0x66) << name;
    }
    // This has to come before the next step, which adds new.bmp to the same folder.
    EXPECT_TRUE(OnlyFileInFolderIs(linked + "/real", "picture.bmp"));

    // A link whose file does not exist yet: the file is made where it points.
    const std::string dangling = Path("dangling.bmp");
    ASSERT_EQ(symlink("linked/real/new.bmp", dangling.c_str()), 0);
    ASSERT_TRUE(pic.Save(dangling.c_str(), PXIMAGE_FORMAT_BMP));
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    PxImage made;
    // Loading by the real path shows where the file was made, without help from the link.
    EXPECT_TRUE(made.Load((linked + "/real/new.bmp").c_str(), PXIMAGE_FORMAT_BMP));
}

} // namespace

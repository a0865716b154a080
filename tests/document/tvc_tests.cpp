// The layered-file serializer: whole designs survive save, load and save byte for byte, and
// broken or forged files give a clear error without touching the target picture.
#include "DesignBuilder.h"
#include "TestShell.h"
#include "TvcObject.h"
#include "support/TestPaths.h"

#include "PxImage.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// One Serialize call serves both directions: on a default-constructed archive it writes, on an
// archive built over bytes, as in Load, it reads. A failed store is only recorded by EXPECT_TRUE,
// so the caller still receives whatever the buffer holds.
std::vector<uint8_t> Store(PxImage& img)
{
    CTvcObject tvc;
    tvc.m_pImage = &img;
    TvcArchive ar;
    EXPECT_TRUE(tvc.Serialize(ar)) << ar.GetLastError();
    return ar.Buffer();
}

// The error is copied out whether or not the load worked, so callers can test the text as well as
// the result. An empty vector is allowed, in which case data() may be null with a size of 0.
bool Load(const std::vector<uint8_t>& bytes, PxImage& img, std::string* error = nullptr)
{
    CTvcObject tvc;
    tvc.m_pImage = &img;
    TvcArchive ar(bytes.data(), bytes.size());
    bool ok = tvc.Serialize(ar);
    if (error)
        *error = ar.GetLastError();
    return ok;
}

// A record written field by field, so forged files can say what no picture would.
struct Forged {
    // The defaults describe a loadable picture: 4 pixels of 3 bytes make a 12-byte row with no
    // padding, and 3 rows make the 36 in sizeImage and planeRaw. Changing one field alone
    // therefore makes the record contradict itself.
    int32_t width = 4, height = 3;
    uint16_t bpp = 24;
    uint32_t sizeImage = 36;
    // Bit 0 makes ForgeRecord append a pixel plane; without it the record has dimensions but no
    // pixels.
    uint8_t flags = 0;
    uint8_t pathPoints = 0;
    uint16_t textLength = 0;
    double zoom = 1.0;
    int32_t left = 0;
    // Only the count is written, with no records behind it, so it can promise layers the file
    // doesn't hold.
    uint32_t layers = 0;
    int nested = 0;   // a chain of this many single child layers
    uint32_t copies = 0;  // this many child layers, each a copy of this record
    uint32_t planeRaw = 36, planePacked = 8;
    std::vector<uint8_t> plane;  // a whole stored plane in place of the forged lengths
};

// Writes one record and then its children; depth 0 is the file's own picture. The order and width
// of the fields must match what CTvcObject reads, or the forged cases would fail for some reason
// other than the one they name.
void ForgeRecord(TvcArchive& ar, const Forged& f, int depth)
{
    ar.PutU32(0x5259414C);
    ar.PutI32(f.width);
    ar.PutI32(f.height);
    ar.PutU16(f.bpp);
    ar.PutU32(0);
    ar.PutU32(f.sizeImage);
    ar.PutI32(3780);
    ar.PutI32(3780);
    ar.PutU32(0);
    ar.PutU8(f.flags);
    // settings
    ar.PutU32(1);
    ar.PutI32(-1);
    ar.PutU32(0);
    ar.PutF32(85.0f);
    ar.PutU32(0);
    ar.PutI32(96);
    ar.PutI32(96);
    for (uint8_t b : {255, 0, 1, 0})
        ar.PutU8(b);
    for (int32_t v : {f.left, 0, 0, 0, -1, 0})
        ar.PutI32(v);
    ar.PutF64(f.zoom);
    ar.PutI16(0);
    ar.PutU8(0);
    for (int32_t v : {9, 125, 5, 5})
        ar.PutI32(v);
    for (uint32_t v : {0u, 0u, 0xBCD4F8u})
        ar.PutU32(v);
    // path
    ar.PutI32(-1);
    ar.PutU8(f.pathPoints);
    // The announced points are really written, as are the text bytes below, so 33 points are
    // refused for their number and not for missing data.
    for (int i = 0; i < f.pathPoints; i++) {
        ar.PutI32(i);
        ar.PutI32(i);
    }
    ar.PutU8(0);
    ar.PutI32(10);
    // text
    ar.PutU16(f.textLength);
    for (int i = 0; i < f.textLength; i++)
        ar.PutU8('a');
    for (int i = 0; i < 15; i++)
        ar.PutI32(0);
    for (int i = 0; i < 8; i++)
        ar.PutU8(0);
    ar.PutU8(0);
    ar.PutU32(0);
    ar.PutI32(1);
    ar.PutU8(1);
    ar.PutU8(1);
    ar.PutU32(0);
    ar.PutF32(0);
    ar.PutU8(0);
    ar.PutU8(20);
    // frame
    ar.PutI16(-1);
    for (int i = 0; i < 36; i++)
        ar.PutI32(0);
    // A prepared plane brings its own lengths and goes in unchanged. Otherwise the two forged
    // lengths are followed by at most 8 zero bytes, so planePacked can claim 1 << 30 bytes without
    // making the file large.
    if ((f.flags & 1) && !f.plane.empty()) {
        ar.PutBytes(f.plane.data(), f.plane.size());
    } else if (f.flags & 1) {
        ar.PutU32(f.planeRaw);
        ar.PutU32(f.planePacked);
        for (uint32_t i = 0; i < std::min(f.planePacked, 8u); i++)
            ar.PutU8(0);
    }
    // With nested = 40 each record down to depth 39 announces one child, giving 41 records in all.
    // This branch comes first, so copies counts only when nested is 0.
    if (depth < f.nested) {
        ar.PutU32(1);
        ForgeRecord(ar, f, depth + 1);
    } else if (depth == 0 && f.copies) {
        ar.PutU32(f.copies);
        // Copies are written at depth 1, where neither branch above applies, so each ends with a
        // layer count of 0 and the recursion stops.
        for (uint32_t i = 0; i < f.copies; i++)
            ForgeRecord(ar, f, 1);
    } else {
        ar.PutU32(depth == 0 ? f.layers : 0);
    }
}

// The root record must be the last thing in the file, because the reader refuses bytes left over
// after the picture.
std::vector<uint8_t> ForgeFile(const Forged& f, uint16_t version = 1)
{
    TvcArchive ar;
    const uint8_t magic[8] = {'T', 'V', 'C', '\r', '\n', 0x1A, '\n', 0};
    ar.PutBytes(magic, 8);
    ar.PutU16(version);
    ForgeRecord(ar, f, 0);
    return ar.Buffer();
}

}  // namespace

// Comparing the second store with the first also catches a field that is written but not read
// back, even if ExpectSameDesign doesn't look at it.
TEST(TvcFile, DesignSurvivesSaveLoadSaveByteForByte)
{
    std::unique_ptr<PxImage> design = BuildFullDesign();
    std::vector<uint8_t> first = Store(*design);
    PxImage loaded;
    ASSERT_TRUE(Load(first, loaded));
    ExpectSameDesign(*design, loaded);
    EXPECT_EQ(Store(loaded), first);
}

// The layer must stay the same object under the same parent, since the design keeps pointing at
// it, and the children that were loaded must name it as their parent.
TEST(TvcFile, LoadsIntoALayerInPlace)
{
    std::unique_ptr<PxImage> frame(MakeFramePieces());
    std::vector<uint8_t> bytes = Store(*frame);
    std::unique_ptr<PxImage> design = BuildFullDesign();
    PxImage* layer = design->GetLayer(1);
    ASSERT_TRUE(Load(bytes, *layer));
    EXPECT_EQ(design->GetLayer(1), layer);
    EXPECT_EQ(layer->GetParent(), design.get());
    ExpectSameDesign(*frame, *layer);
    for (long i = 0; i < layer->GetNumLayers(); i++)
        EXPECT_EQ(layer->GetLayer(i)->GetParent(), layer);
}

// This is the control for the broken cases below: the unchanged record has to load, so that a
// refusal there comes from the changed field. The picture gets its width of 4 but is not valid, as
// flags is 0 and no plane was stored.
TEST(TvcFile, ForgedFileOfOurOwnLayoutLoads)
{
    PxImage img;
    std::string error;
    ASSERT_TRUE(Load(ForgeFile(Forged{}), img, &error)) << error;
    EXPECT_EQ(img.GetWidth(), 4u);
    EXPECT_FALSE(img.IsValid());
}

TEST(TvcFile, BrokenFilesGiveAClearErrorAndLeaveThePictureAlone)
{
    // Starts from the loadable defaults each time, so a case holds only its own change.
    auto with = [](auto change) {
        Forged f;
        change(f);
        return ForgeFile(f);
    };
    // Some cases break more than one rule, and the expected text fixes which is reported. The size
    // case leaves sizeImage at 36 yet must say "too large", not "corrupt". NaN is worth its own
    // case because every ordered comparison with it is false, so a plain below-or-above test would
    // let it through.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "not a Tesvan layered file"},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, "not a Tesvan layered file"},
        {"version", ForgeFile(Forged{}, 2), "unknown version"},
        {"layers", with([](Forged& f) { f.layers = 100000; }), "too many layers"},
        {"layers beyond data", with([](Forged& f) { f.layers = 50; }), "file is truncated"},
        {"nesting", with([](Forged& f) { f.nested = 40; }), "nested too deeply"},
        {"path", with([](Forged& f) { f.pathPoints = 33; }), "too many points"},
        {"text", with([](Forged& f) { f.textLength = 1028; }), "too long"},
        {"zoom", with([](Forged& f) { f.zoom = std::nan(""); }), "out of range"},
        {"position", with([](Forged& f) { f.left = 1 << 30; }), "out of range"},
        {"size", with([](Forged& f) { f.width = f.height = 1 << 20; }), "too large"},
        {"depth", with([](Forged& f) { f.bpp = 16; }), "bit depth"},
        {"flags", with([](Forged& f) { f.flags = 0x80; }), "corrupt"},
        {"header", with([](Forged& f) { f.sizeImage = 7; }), "corrupt"},
        {"plane size", with([](Forged& f) { f.flags = 1; f.planeRaw = 35; }), "does not match"},
        {"plane ratio",
         with([](Forged& f) {
             // The lengths agree with the header here, 4000 * 4000 * 3 = 48000000, but only 8
             // packed bytes stand for them.
             f.flags = 1;
             f.width = f.height = 4000;
             f.sizeImage = f.planeRaw = 48000000;
         }),
         "corrupt"},
        {"plane data", with([](Forged& f) { f.flags = 1; }), "corrupt"},
        {"plane beyond data", with([](Forged& f) { f.flags = 1; f.planePacked = 1u << 30; }), "truncated"},
    };
    for (Case& c : cases) {
        // The target is a valid 7x5 picture, unlike the 4x3 of the forged records, so a partial
        // load would show in its width.
        PxImage img(7, 5, 24);
        std::string error;
        EXPECT_FALSE(Load(c.bytes, img, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(img.IsValid()) << c.what;
        EXPECT_EQ(img.GetWidth(), 7u) << c.what;
    }
}

TEST(TvcFile, EveryTruncationFailsCleanly)
{
    std::vector<uint8_t> bytes = Store(*BuildFullDesign());
    // Cuts at every length from 0 to one byte short of the whole; the full length is left out
    // because it loads. ASSERT stops at the first bad length instead of reporting thousands.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        PxImage img;
        std::string error;
        ASSERT_FALSE(Load(cut, img, &error)) << n;
        ASSERT_FALSE(error.empty()) << n;
    }
    // The opposite case: one byte too many is refused as well.
    bytes.push_back(0);
    PxImage img;
    std::string error;
    EXPECT_FALSE(Load(bytes, img, &error));
    EXPECT_NE(error.find("after the picture"), std::string::npos);
}

TEST(TvcFile, FailedWriteKeepsTheOldFile)
{
    const TempFolder folder;
    const std::string dir = folder.Path();
    std::string path = dir + "/old.tvc";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the first write is tried.
    std::ofstream(path) << "old content";

    // No picture is ever assigned, so there is nothing to serialize.
    CTvcObject nothing;
    std::string error;
    EXPECT_FALSE(SerializeToFile(path, nothing, &error));
    EXPECT_FALSE(error.empty());

    std::unique_ptr<PxImage> design = BuildFullDesign();
    CTvcObject tvc;
    tvc.m_pImage = design.get();
    EXPECT_FALSE(SerializeToFile(dir + "/missing/new.tvc", tvc, &error));

    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old content");
    // A count of 1 means that the failed writes left no partial or temporary file beside the old
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    ASSERT_TRUE(SerializeToFile(path, tvc, &error)) << error;
    PxImage back;
    CTvcObject reader;
    reader.m_pImage = &back;
    ASSERT_TRUE(SerializeFromFile(path, reader, &error)) << error;
    ExpectSameDesign(*design, back);
    EXPECT_FALSE(SerializeFromFile(dir + "/none.tvc", reader, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// A file of the first version, kept as made: it must still load and store to the same bytes,
// so a change of the layout cannot slip in without a new version number.
TEST(TvcFile, FirstVersionFileStoresToTheSameBytes)
{
    std::ifstream in(std::string(TESVAN_FIXTURES) + "/document/design-v1.tvc", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A fixture that can't be opened gives an empty vector, which is told apart here from a failed
    // load.
    ASSERT_FALSE(bytes.empty());
    PxImage design;
    std::string error;
    ASSERT_TRUE(Load(bytes, design, &error)) << error;
    EXPECT_EQ(design.GetNumLayers(), 5);
    EXPECT_EQ(design.GetFrameLayer(), 3);
    EXPECT_EQ(design.GetLayer(3)->GetSubImage()->GetNumLayers(), 8);
    EXPECT_EQ(design.GetShowZoom(), 0.75);
    // If reader and writer changed together, a round trip within one build would still pass; bytes
    // kept from before would not match.
    EXPECT_EQ(Store(design), bytes);
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls, so only the growth
// between two readings says anything.
long PeakKilobytes()
{
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

// Twenty layers of 8000x8000 compress to a few megabytes but would take almost 4 GB: the
// whole file is measured before any pixel block is made, and refused.
TEST(TvcFile, AFileBeyondTheMemoryBudgetIsRefusedBeforeAnythingIsAllocated)
{
    Forged f;
    f.width = f.height = 8000;
    f.sizeImage = 8000u * 8000u * 3u;
    f.flags = 1;
    // The root carries the same plane as its 20 copies: 21 planes of 192000000 bytes are about 4
    // GB, against a limit of 1024 MB.
    f.copies = 20;
    {
        std::vector<uint8_t> zeros(f.sizeImage);
        TvcArchive plane;
        ASSERT_TRUE(plane.PutPlane(zeros.data(), zeros.size()));
        f.plane = plane.Buffer();
    }
    std::vector<uint8_t> bytes = ForgeFile(f);
    EXPECT_LT(bytes.size(), 8u << 20);

    const TempFolder folder;
    const std::string path = folder.Path() + "/huge.tvc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    bytes = {};
    const long before = PeakKilobytes();
    PxImage img(7, 5, 24);
    CTvcObject tvc;
    tvc.m_pImage = &img;
    std::string error;
    EXPECT_FALSE(SerializeFromFile(path, tvc, &error));
    EXPECT_NE(error.find("needs more than 1024 MB of memory"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(img.GetWidth(), 7u);
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

// A chain of layers as deep as the reader takes saves and opens again; one level deeper is
// refused before anything is written: the design saved before stays byte for byte, and in the
// designer the refusal is shown to the user.
TEST(TvcFile, TheWriterRefusesNestingTheReaderWouldRefuse)
{
    // Builds depth layers below the root, so chain(8) holds 9 pictures. Each new layer becomes the
    // parent of the next.
    auto chain = [](int depth) {
        auto root = std::make_unique<PxImage>(4, 3, 24);
        PxImage* at = root.get();
        for (int i = 0; i < depth; i++) {
            at = AddLayer(*at);
            at->Copy(PxImage(2, 2, 24));
        }
        return root;
    };
    const TempFolder folder;
    const std::string path = folder.Path() + "/deep.tvc";
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    std::string error;

    std::unique_ptr<PxImage> deepest = chain(TVC_MAX_DEPTH);
    CTvcObject tvc;
    tvc.m_pImage = deepest.get();
    ASSERT_TRUE(SerializeToFile(path, tvc, &error)) << error;
    PxImage back;
    CTvcObject reader;
    reader.m_pImage = &back;
    EXPECT_TRUE(SerializeFromFile(path, reader, &error)) << error;
    const std::string saved = contents();
    ASSERT_FALSE(saved.empty());

    // TVC_MAX_DEPTH + 1 is the first refused depth and 12 lies well past it. The picture dies with
    // each round, so tvc has to be pointed at the new one.
    for (int depth : {TVC_MAX_DEPTH + 1, 12}) {
        std::unique_ptr<PxImage> tooDeep = chain(depth);
        tvc.m_pImage = tooDeep.get();
        EXPECT_FALSE(SerializeToFile(path, tvc, &error)) << depth;
        EXPECT_NE(error.find("nested more than 8 levels"), std::string::npos) << error;
        EXPECT_EQ(contents(), saved) << depth;
    }

    DocFixture designer;
    TestDoc doc;
    // release() gives up the chain, leaving the document with the only pointer to it.
    doc.m_pImage = chain(12).release();
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.SaveLayeredDocument(path));
    ASSERT_EQ(designer.shell.messages.size(), 1u);
    EXPECT_NE(designer.shell.messages[0].find("图层嵌套超过 8 层"), std::string::npos)
        << designer.shell.messages[0];
    // A refused save must keep the document marked as modified, or the unsaved work would look
    // saved.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(contents(), saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

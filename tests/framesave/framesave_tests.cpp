// Cutting a picture into the eight pieces of a photo frame, and the save button's outcomes.
#include "FrameSave.h"
#include "PxImage.h"
#include "TvcObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr long W = 40, H = 30;

// Reads a pixel with y counted from the top, while PxImage counts rows from the bottom: in a
// picture 30 high, y = 0 reads row 29.
RGBQUAD TopDown(const PxImage& image, long x, long y)
{
    return image.GetPixelColor(x, long(image.GetHeight()) - 1 - y, false);
}

// The same flip for the alpha channel, which the picture must already have.
BYTE AlphaTopDown(const PxImage& image, long x, long y)
{
    return image.AlphaGet(x, long(image.GetHeight()) - 1 - y);
}

// The pieces in the order of the frame's layers, clockwise from the top-left corner, each of
// its own size.
const RECT kPieces[FRAME_PIECE_COUNT] = {
    {0, 0, 6, 5},    {17, 0, 23, 4},  {33, 0, 40, 6},  {35, 12, 40, 18},
    {34, 25, 40, 30}, {16, 26, 24, 30}, {0, 24, 5, 30}, {0, 11, 4, 19},
};

// Every pixel its own colour and alpha.
std::unique_ptr<PxImage> MakePicture()
{
    auto picture = std::make_unique<PxImage>(W, H, 24);
    // The channel has to exist before AlphaSet can give each pixel its own value.
    picture->AlphaCreate(255);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            // RGBQUAD lists blue, green, red. The largest values, 39 * 5 = 195 and 29 * 7 = 203,
            // fit a byte, so nothing wraps round and neighbouring pixels stay distinct.
            picture->SetPixelColor(x, H - 1 - y, RGBQUAD{BYTE(x * 5), BYTE(y * 7), BYTE(x + y), 0});
            picture->AlphaSet(x, H - 1 - y, BYTE(100 + x + y));
        }
    // The rectangles are assigned in kPieces order, which is the order FramePieceRect is later
    // expected to return them in by index.
    PxFrameGeometry& g = picture->GetFrameGeometry();
    g.rcTopLeft = kPieces[0];
    g.rcTop = kPieces[1];
    g.rcTopRight = kPieces[2];
    g.rcRight = kPieces[3];
    g.rcBottomRight = kPieces[4];
    g.rcBottom = kPieces[5];
    g.rcBottomLeft = kPieces[6];
    g.rcLeft = kPieces[7];
    g.rcInset = RECT{3, 3, 3, 3};
    picture->SetFrameKind(PXFRAME_GEOMETRY);
    // The test expects every saved piece to carry this zoom.
    picture->SetShowZoom(0.5);
    return picture;
}

// Gives each test an empty folder of its own and removes it afterwards, so a test can judge what
// was written from the folder's contents.
class FrameSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart; the folder is cleared
        // first in case an earlier process with the same id left one.
        m_dir = fs::path(::testing::TempDir()) / ("framesave_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::function<bool(std::string&)> Answer(const std::string& path, int* asked, bool ok = true)
    {
        return [path, asked, ok](std::string& out) {
            ++*asked;
            out = path;
            return ok;
        };
    }

    fs::path m_dir;
};

// Saves the picture once without layers and once with one of its own, then reads the file back.
// The file must hold 8 or 9 layers, with the pieces at indices 0 to 7 and the picture's own layer
// after them.
TEST_F(FrameSave, SavedFileHoldsTheEightPiecesInOrderOverAPicturelessCanvas)
{
    for (int ownLayers : {0, 1}) {
        SCOPED_TRACE(ownLayers);
        auto picture = MakePicture();
        if (ownLayers) {
            ASSERT_TRUE(picture->LayerCreate());
        }
        const std::string path = (m_dir / ("frame" + std::to_string(ownLayers) + ".tvk")).string();
        int asked = 0;
        std::string error;
        ASSERT_EQ(SaveFrameTemplate(picture.get(), Answer(path, &asked), &error), FrameSaveResult::Close) << error;
        EXPECT_EQ(asked, 1);

        // The document's picture is left as it was.
        EXPECT_TRUE(picture->IsValid());
        // The file holds no base pixels or alpha, yet saving must leave both on the picture in
        // memory, along with its original layer count.
        EXPECT_TRUE(picture->AlphaIsValid());
        EXPECT_EQ(picture->GetNumLayers(), ownLayers);

        PxImage loaded;
        CTvcObject object;
        object.m_pImage = &loaded;
        ASSERT_TRUE(SerializeFromFile(path, object, &error)) << error;
        // The base has lost its pixels but still reports the full 40 x 30 size, which the pieces
        // are placed in.
        EXPECT_FALSE(loaded.IsValid());
        EXPECT_FALSE(loaded.AlphaIsValid());
        EXPECT_EQ(loaded.GetWidth(), DWORD(W));
        EXPECT_EQ(loaded.GetHeight(), DWORD(H));
        EXPECT_EQ(loaded.GetFrameKind(), PXFRAME_GEOMETRY);
        ASSERT_EQ(loaded.GetNumLayers(), FRAME_PIECE_COUNT + ownLayers);

        for (int k = 0; k < FRAME_PIECE_COUNT; ++k) {
            SCOPED_TRACE(k);
            const RECT r = kPieces[k];
            const RECT stored = FramePieceRect(loaded.GetFrameGeometry(), k);
            // RECT is four integers without padding, so comparing the bytes compares all four
            // edges.
            EXPECT_EQ(memcmp(&r, &stored, sizeof r), 0);
            const PxImage* piece = loaded.GetLayer(k);
            ASSERT_TRUE(piece->IsValid());
            // Right and bottom are exclusive: piece 0, {0, 0, 6, 5}, is 6 wide and 5 high.
            ASSERT_EQ(piece->GetWidth(), DWORD(r.right - r.left));
            ASSERT_EQ(piece->GetHeight(), DWORD(r.bottom - r.top));
            // Starting at -1 makes a call that sets nothing fail, even for piece 0, whose expected
            // position is 0, 0.
            int left = -1, top = -1;
            piece->GetLeftTop(left, top);
            EXPECT_EQ(left, r.left);
            EXPECT_EQ(top, r.top);
            EXPECT_EQ(piece->GetInfo().nShowWidth, 0);
            EXPECT_EQ(piece->GetInfo().nShowHeight, 0);
            EXPECT_DOUBLE_EQ(piece->GetShowZoom(), 0.5);
            ASSERT_TRUE(piece->AlphaIsValid());
            // Corners of the piece against the picture.
            for (auto [x, y] : {std::pair<long, long>{0, 0}, {r.right - r.left - 1, r.bottom - r.top - 1}}) {
                // Opposite corners show up a shifted or flipped cut. For piece 3, corner (4, 5) is
                // picture pixel (39, 17): blue 195, green 119, red 56, alpha 156.
                const RGBQUAD want = TopDown(*picture, r.left + x, r.top + y);
                const RGBQUAD got = TopDown(*piece, x, y);
                EXPECT_EQ(got.rgbRed, want.rgbRed);
                EXPECT_EQ(got.rgbGreen, want.rgbGreen);
                EXPECT_EQ(got.rgbBlue, want.rgbBlue);
                EXPECT_EQ(AlphaTopDown(*piece, x, y), AlphaTopDown(*picture, r.left + x, r.top + y));
            }
        }
    }
}

// Each case stops the save at a different point. The asked count tells whether the file dialog was
// reached, and an error text is expected only when writing itself fails, not when the user backs
// out.
TEST_F(FrameSave, NothingIsWrittenUnlessAFileIsChosenAndWritten)
{
    const std::string good = (m_dir / "f.tvk").string();
    // The folder "missing" is never created, so a file in it cannot be opened for writing.
    const std::string unwritable = (m_dir / "missing" / "f.tvk").string();
    struct Case {
        const char* name;
        bool picture;
        bool pixels;
        std::string path;
        bool ok;
        FrameSaveResult result;
        int asked;
        bool errorText;
    } cases[] = {
        {"no document", false, false, good, true, FrameSaveResult::Close, 0, false},
        {"picture without pixels", true, false, good, true, FrameSaveResult::Close, 0, false},
        {"file dialog cancelled", true, true, good, false, FrameSaveResult::Stay, 1, false},
        {"empty name", true, true, "", true, FrameSaveResult::Stay, 1, false},
        {"folder missing", true, true, unwritable, true, FrameSaveResult::Stay, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PxImage> picture;
        // A null pointer stands for no document, and a default PxImage for a picture without
        // pixels.
        if (c.picture)
            picture = c.pixels ? MakePicture() : std::make_unique<PxImage>();
        int asked = 0;
        std::string error;
        EXPECT_EQ(SaveFrameTemplate(picture.get(), Answer(c.path, &asked, c.ok), &error), c.result);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(!error.empty(), c.errorText) << error;
        // An empty folder also rules out a partial or temporary file left behind.
        EXPECT_TRUE(fs::is_empty(m_dir));
        if (c.pixels) {
            EXPECT_TRUE(picture->IsValid());
            // The pieces must not stay on the picture as layers after a save that came to nothing.
            EXPECT_EQ(picture->GetNumLayers(), 0);
        }
    }
}

// A cancelled file dialog keeps the picture whole, so the next click still saves the frame.
TEST_F(FrameSave, ClickAfterACancelledFileDialogStillSaves)
{
    auto picture = MakePicture();
    int asked = 0;
    const std::string path = (m_dir / "again.tvk").string();
    // The error pointer may be null; both calls here pass none.
    EXPECT_EQ(SaveFrameTemplate(picture.get(), Answer(path, &asked, false), nullptr), FrameSaveResult::Stay);
    EXPECT_EQ(SaveFrameTemplate(picture.get(), Answer(path, &asked), nullptr), FrameSaveResult::Close);
    // The second click asks for a file again and does not reuse the first answer.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fs::exists(path));
}

} // namespace

// The image object: creation limits, copies, transfer, ghosts and the accessors.
#include "PxImage.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// One requested depth with the bits per pixel and palette size that Create should settle on.
struct DepthCase {
    DWORD requested;
    WORD bpp;
    DWORD colours;
};

class CreateDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(CreateDepth, RoundsTheDepthAndSizesThePalette)
{
    PxImage img;
    ASSERT_NE(img.Create(10, 10, GetParam().requested), nullptr);
    EXPECT_EQ(img.GetBpp(), GetParam().bpp);
    EXPECT_EQ(img.GetNumColors(), GetParam().colours);
    // The block holds a 40-byte header, 4 bytes per palette entry and the padded rows. Depth 3
    // becomes 4 bits: 40 + 4 * 16 + 8 * 10 = 184.
    EXPECT_EQ(img.GetSize(), 40 + 4 * GetParam().colours + img.GetRowSize() * 10);
}

// Depths are rounded up to 1, 4, 8 or 24 bits, except that 32 comes down to 24. Depth 24 has no
// palette, so its colour count is 0.
INSTANTIATE_TEST_SUITE_P(Depths, CreateDepth,
                         ::testing::Values(DepthCase{0, 1, 2}, DepthCase{1, 1, 2}, DepthCase{3, 4, 16},
                                           DepthCase{8, 8, 256}, DepthCase{16, 24, 0}, DepthCase{32, 24, 0}));

TEST(Create, RowSizesArePaddedToFourBytes)
{
    // Depth 3 becomes 4 bits, so ten pixels need 5 bytes, padded to 8. In the second image one
    // 24-bit pixel needs 3 bytes, padded to 4.
    PxImage a(10, 10, 3);
    EXPECT_EQ(a.GetRowSize(), 8u);
    PxImage b(1, 1, 24);
    EXPECT_EQ(b.GetRowSize(), 4u);
}

TEST(Create, ZeroSizeFailsAndDropsThePixels)
{
    // The image starts with pixels, so the test shows that a refused Create discards the old
    // picture instead of keeping it.
    PxImage img(4, 4, 24);
    ASSERT_TRUE(img.IsValid());
    EXPECT_EQ(img.Create(0, 5, 24), nullptr);
    EXPECT_FALSE(img.IsValid());
    EXPECT_STREQ(img.GetLastError(), PXERR_CREATE_SIZE);
}

TEST(Create, MemoryLimitIsTwoToTheThirtyOneBits)
{
    PxImage img;
    // Header only: the limit is checked before anything is allocated.
    img.Create(16384, 16384, 8, 0, false);
    // 16384 * 16384 * 8 is exactly 2^31 bits, so the limit itself is still allowed. One more
    // column goes over it.
    EXPECT_STRNE(img.GetLastError(), PXERR_MAX_MEMORY);
    EXPECT_EQ(img.GetWidth(), 16384u);
    EXPECT_EQ(img.Create(16385, 16384, 8, 0, false), nullptr);
    EXPECT_STREQ(img.GetLastError(), PXERR_MAX_MEMORY);
    // This product does not fit even in 64 bits. It must be refused and not wrap round to a small,
    // acceptable size.
    EXPECT_EQ(img.Create(0xFFFFFFFFu, 0xFFFFFFFFu, 24), nullptr);
    EXPECT_STREQ(img.GetLastError(), PXERR_MAX_MEMORY);
    // One pixel wide: little pixel data, but every row is padded to 4 bytes.
    EXPECT_EQ(img.Create(1, 0x34000004, 4, 0, false), nullptr);
    // The rows alone take 0x34000004 * 4 = 0xD0000010 bytes, while 2^31 bits are only 0x10000000
    // bytes.
    EXPECT_STREQ(img.GetLastError(), PXERR_MAX_MEMORY);
}

// Small blocks come from the heap and large ones are mapped on their own: both start black,
// reach to their last byte, and go back the right way wherever an image gives its block up.
TEST(Create, SmallAndLargeBlocksStartBlackAndAreGivenBackWherePixelsGo)
{
    // With row padding these come to 320, 9437184 and 10000000 bytes, so small and large blocks
    // are both covered.
    const struct {
        DWORD width, height, bpp;
    } cases[] = {{10, 10, 24}, {2048, 1536, 24}, {4000, 2500, 8}};
    for (const auto& c : cases) {
        PxImage img;
        for (int again = 0; again < 2; again++) {   // a second Create gives the first block back
            ASSERT_NE(img.Create(c.width, c.height, c.bpp), nullptr) << c.width;
            const BYTE* bits = img.GetBits(0);
            const size_t bytes = size_t(img.GetRowSize()) * c.height;
            size_t nonZero = 0;
            for (size_t i = 0; i < bytes; i++)
                nonZero += bits[i] != 0;
            EXPECT_EQ(nonZero, 0u) << c.width;
            // Writing the very last byte proves that the block reaches that far. On the second
            // pass it also shows that Create returns cleared memory, since the first pass left
            // this mark behind.
            img.GetBits(c.height - 1)[img.GetRowSize() - 1] = 0x5A;
        }
        PxImage moved;
        // The mark now follows the block from owner to owner. Finding it after each step shows
        // that the pixels arrived complete, and leaving the loop body releases the block from its
        // final place.
        ASSERT_TRUE(moved.Transfer(img));
        EXPECT_EQ(moved.GetBits(c.height - 1)[moved.GetRowSize() - 1], 0x5A);
        PxImage replaced(3, 3, 24);
        ASSERT_TRUE(replaced.ReplacePixelsFrom(&moved));
        EXPECT_EQ(replaced.GetBits(c.height - 1)[replaced.GetRowSize() - 1], 0x5A);
        ASSERT_TRUE(replaced.MoveToBottomLayer());
        // Moving the pixels into the bottom layer leaves the container without any of its own.
        EXPECT_FALSE(replaced.IsValid());
        const PxImage* bottom = replaced.GetLayer(0);
        ASSERT_NE(bottom, nullptr);
        EXPECT_EQ(bottom->GetBits(c.height - 1)[bottom->GetRowSize() - 1], 0x5A);
    }
}

TEST(Clear, FillsByDepth)
{
    PxImage one(9, 2, 1);
    one.Clear(1);
    // At one bit per pixel colour 1 sets every bit, so a whole byte reads 255.
    EXPECT_EQ(one.GetBits(0)[0], 255);
    EXPECT_EQ(one.GetBits(1)[1], 255);
    PxImage four(3, 2, 4);
    four.Clear(0x23);
    // A byte holds two 4-bit pixels. Only the low half of 0x23 is used, repeated in both halves as
    // 0x33.
    EXPECT_EQ(four.GetBits(1)[0], 0x33);
    // The image has rows 0 and 1, so row 2 is out of range and yields null.
    EXPECT_EQ(four.GetBits(2), nullptr);
}

TEST(Accessors, TypeAndDpiRules)
{
    PxImage img;
    // Ids 16 and 20 are refused and leave the type as it was, while 19 is accepted.
    EXPECT_FALSE(img.SetType(16));
    EXPECT_EQ(img.GetType(), 0u);
    EXPECT_FALSE(img.SetType(20));
    EXPECT_TRUE(img.SetType(19));
    // Id 17 has index 16, one lower than its id, so ids and indexes are not interchangeable here.
    // An unknown id gives index 0.
    EXPECT_EQ(PxImage::GetTypeIndexFromId(17), 16u);
    EXPECT_EQ(PxImage::GetTypeIndexFromId(20), 0u);

    img.SetCodecOption(7, PXIMAGE_FORMAT_MNG);
    EXPECT_EQ(img.GetCodecOption(PXIMAGE_FORMAT_MNG), 7u);
    img.SetType(PXIMAGE_FORMAT_MNG);
    EXPECT_EQ(img.GetCodecOption(), 7u);   // format 0 means the image's own

    img.Create(2, 2, 24);
    img.SetXDPI(0);
    // A resolution of 0 falls back to 96 dots per inch. That is 96 / 0.0254 = 3779.5 pixels per
    // metre, rounded to 3780.
    EXPECT_EQ(img.GetXDPI(), 96);
    EXPECT_EQ(img.GetHeader().biXPelsPerMeter, 3780);
    // The DIB block begins with its own header, which must agree with the one GetHeader returns.
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(img.GetDIB())->biXPelsPerMeter, 3780);

    img.SetImageAlpha(300);
    EXPECT_EQ(img.GetImageAlpha(), 255);
    img.SetImageAlpha(-4);
    EXPECT_EQ(img.GetImageAlpha(), 0);
}

TEST(Accessors, TransparentIndexIsBoundByThePalette)
{
    PxImage img(2, 2, 4);
    // Four bits allow indexes 0 to 15, so 20 is replaced by 0. Negative values are kept as given.
    img.SetTransIndex(20);
    EXPECT_EQ(img.GetTransIndex(), 0);
    img.SetTransIndex(-3);
    EXPECT_EQ(img.GetTransIndex(), -3);
    img.SetTransColor(RGBQUAD{1, 2, 3, 4});
    EXPECT_EQ(img.GetTransColor().rgbReserved, 0);
}

TEST(Accessors, LayerDefaults)
{
    // Nothing is set before these checks, so they pin the values that construction alone gives an
    // image.
    PxImage img;
    EXPECT_EQ(img.GetYYType(), 9);
    EXPECT_EQ(img.GetYYAlpha(), 125);
    EXPECT_EQ(img.GetYYSize(), 5);
    EXPECT_EQ(img.GetYYPos(), 5);
    EXPECT_EQ(img.GetFrameLayer(), -1);
    EXPECT_DOUBLE_EQ(img.GetShowZoom(), 1.0);
    EXPECT_EQ(img.GetInfo().crFill, 0xBCD4F8u);
    EXPECT_EQ(img.GetInfo().dwVersion, 20100425u);
    EXPECT_EQ(img.GetJpegQuality(), 85);
    EXPECT_EQ(img.GetFrameKind(), PXFRAME_NONE);
}

// Reaches the layer list directly, since making layers belongs to the layer operations.
struct LayeredImage : PxImage {
    using PxImage::PxImage;
    // Only the pointer is stored and no parent is set. The parent checks below can therefore pass
    // only if the copy or the transfer sets the link itself.
    void AddLayer(PxImage* layer) { m_layers.push_back(layer); }
};

TEST(Copy, DeepCopiesLayersAndSurvivesTheSource)
{
    auto* src = new LayeredImage(8, 6, 24);
    src->Clear(0x40);
    auto* layer = new LayeredImage(4, 4, 8);
    layer->SetLeftTop(1, 2, 0, 0);
    layer->AddLayer(new PxImage(2, 2, 24));
    src->AddLayer(layer);
    src->AddLayer(new PxImage(3, 3, 1));

    PxImage copy(*src);
    // The source goes before any check, so a copy that still pointed into its layers or pixels
    // would be reading freed memory.
    delete src;
    ASSERT_EQ(copy.GetNumLayers(), 2);
    PxImage* first = copy.GetLayer(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), &copy);
    EXPECT_EQ(first->GetBpp(), 8);
    EXPECT_EQ(first->GetNumLayers(), 1);
    EXPECT_EQ(first->GetLayer(0)->GetParent(), first);
    // Index -1 means the last layer, here the 3x3 one with 1 bit per pixel. Index 2 is past the
    // end and gives null.
    EXPECT_EQ(copy.GetLayer(-1)->GetBpp(), 1);
    EXPECT_EQ(copy.GetLayer(2), nullptr);
    EXPECT_EQ(copy.GetBits(0)[0], 0x40);
}

TEST(Transfer, MovedLayersPointAtTheirNewContainer)
{
    LayeredImage from(4, 4, 24);
    from.AddLayer(new PxImage(1, 1, 24));
    PxImage to;
    ASSERT_TRUE(to.Transfer(from));
    ASSERT_EQ(to.GetNumLayers(), 1);
    // The layer object is handed over, so its parent link must change from the old container to
    // the new one, and the source must forget it.
    EXPECT_EQ(to.GetLayer(0)->GetParent(), &to);
    EXPECT_EQ(from.GetNumLayers(), 0);
}

TEST(CopySubImage, APhotoFrameWithoutOwnPixelsIsCopiedWithKindAndGeometry)
{
    // Deriving from PxImage gives access to its protected members, so a framed image can be set up
    // without running the frame operations.
    struct Framed : PxImage {
        Framed()
        {
            m_nFrameKind = PXFRAME_ATTACHED;
            m_pSubImage = new PxImage();   // no pixels, only its pieces
            m_pSubImage->LayerCreate(-1);
            m_frame.rcInset = RECT{1, 2, 3, 4};
        }
    } src;
    PxImage dst;
    EXPECT_TRUE(dst.CopySubImage(src));
    ASSERT_NE(dst.GetSubImage(), nullptr);
    // The sub-image must be a new object; two images holding the same pointer would both believe
    // they own it.
    EXPECT_NE(dst.GetSubImage(), src.GetSubImage());
    EXPECT_EQ(dst.GetSubImage()->GetNumLayers(), 1);
    EXPECT_EQ(dst.GetFrameKind(), PXFRAME_ATTACHED);
    EXPECT_EQ(dst.GetFrameGeometry().rcInset.bottom, 4);
}

TEST(Copy, FlagsChooseWhatComesOver)
{
    PxImage root(8, 6, 24);
    root.Clear(0x40);
    root.SetLeftTop(3, 4, 20, 30);
    root.AlphaCreate(200);
    root.SelectionCreate();
    strcpy(root.GetTextInfo()->text, "hello");
    PxImage all(root);
    EXPECT_TRUE(all.AlphaIsValid());
    EXPECT_TRUE(all.SelectionIsValid());
    EXPECT_NE(all.GetBits(0), root.GetBits(0));
    EXPECT_EQ(all.GetBits(0)[5], 0x40);
    EXPECT_STREQ(all.GetTextInfo()->text, "hello");
    int left, top;
    all.GetLeftTop(left, top);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(top, 4);

    // The first three flags cover pixels, alpha and selection between them. The image is still
    // valid because its buffer is allocated, but it stays black.
    PxImage some(root, false, false, false, true, true);
    EXPECT_TRUE(some.IsValid());
    EXPECT_FALSE(some.AlphaIsValid());
    EXPECT_FALSE(some.SelectionIsValid());
    EXPECT_EQ(some.GetBits(0)[5], 0);   // pixels not copied
}

TEST(Copy, NeverSharesOrMiscountsFrames)
{
    PxImage a(2, 2, 24);
    PxImage b(3, 3, 24);
    EXPECT_EQ(b.GetNumFrames(), 0);
    b.CopyInfo(a);
    // The target keeps its own 3x3 size although the information came from a 2x2 image, and it
    // gains neither layers nor a parent.
    EXPECT_EQ(b.GetWidth(), 3u);   // CopyInfo leaves the pixels alone
    EXPECT_EQ(b.GetNumLayers(), 0);
    EXPECT_EQ(b.GetParent(), nullptr);
}

TEST(Transfer, MovesEverythingAndEmptiesTheSource)
{
    PxImage from(5, 5, 8);
    from.AlphaCreate(7);
    // The address is kept to prove that Transfer hands over the buffer itself and does not copy
    // it. The target's former 2x2 pixels are replaced.
    BYTE* bits = from.GetBits(0);
    PxImage to(2, 2, 24);
    ASSERT_TRUE(to.Transfer(from));
    EXPECT_EQ(to.GetBits(0), bits);
    EXPECT_EQ(to.AlphaGet(1, 1), 7);
    EXPECT_EQ(to.GetNumLayers(), 0);
    EXPECT_FALSE(from.IsValid());
    EXPECT_FALSE(from.AlphaIsValid());
    EXPECT_EQ(from.GetWidth(), 0u);
}

TEST(Ghost, SharesBuffersAndFreesNothing)
{
    PxImage src(4, 4, 24);
    src.AlphaCreate(9);
    {
        // Both ghosts live in an inner scope, so their destructors run before the source is
        // checked again. A ghost that freed the shared buffers would spoil those checks.
        PxImage ghost;
        ghost.Ghost(&src);
        EXPECT_TRUE(ghost.IsGhost());
        EXPECT_EQ(ghost.GetBits(0), src.GetBits(0));
        // Destroy and DestroyFrames return false on a ghost, which has nothing of its own to
        // release.
        EXPECT_FALSE(ghost.Destroy());
        EXPECT_FALSE(ghost.DestroyFrames());
        // A copy of a ghost is a ghost too.
        PxImage second(ghost);
        EXPECT_TRUE(second.IsGhost());
    }
    EXPECT_TRUE(src.IsValid());
    EXPECT_EQ(src.AlphaGet(0, 0), 9);
}

TEST(TextInfo, HasTheStoredLayout)
{
    // The size and offsets are fixed, so adding, resizing or reordering members breaks this test.
    // The font takes 1128 - 1068 = 60 bytes, the size of a LOGFONT with 8-bit characters.
    EXPECT_EQ(sizeof(PxTextInfo), 1152u);
    EXPECT_EQ(offsetof(PxTextInfo, nRot), 1028u);
    EXPECT_EQ(offsetof(PxTextInfo, lfont), 1068u);
    EXPECT_EQ(offsetof(PxTextInfo, fcolor), 1128u);
}

} // namespace

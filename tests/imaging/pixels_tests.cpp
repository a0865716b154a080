// Pixel access, palettes, the nearest-colour search and the row cursor.
#include "PxImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(PixelIndex, PackedDepthsReadTheRightBits)
{
    // An index is cut to the depth on storing, so 3 reads back as 1. Pixel 0 sits in the top bit
    // of its byte (0x80), and pixel 8 opens the second byte the same way.
    PxImage one(16, 2, 1);
    one.Clear(0);
    one.SetPixelIndex(0, 0, 3);
    EXPECT_EQ(one.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(one.GetBits(0)[0], 0x80);
    one.SetPixelIndex(8, 0, 1);
    EXPECT_EQ(one.GetBits(0)[1], 0x80);

    // The left pixel takes the high half of the byte: 0x1A is cut to 0xA and 5 goes below it,
    // giving 0xA5.
    PxImage four(3, 1, 4);
    four.Clear(0);
    four.SetPixelIndex(0, 0, 0x1A);
    four.SetPixelIndex(1, 0, 5);
    EXPECT_EQ(four.GetBits(0)[0], 0xA5);
    EXPECT_EQ(four.GetPixelIndex(1, 0), 5);
}

TEST(PixelIndex, OutsideReadsTheTransparentIndexElsePixelZero)
{
    for (DWORD bpp : {1u, 4u, 8u}) {
        PxImage img(4, 4, bpp);
        img.Clear(0);
        img.SetPixelIndex(0, 0, 1);
        EXPECT_EQ(img.GetPixelIndex(-1, 0), 1) << bpp;
        img.SetTransIndex(1);
        EXPECT_EQ(img.GetPixelIndex(9, 9), 1) << bpp;
    }
    // No pixel is given a 5 here, so the value must come from the transparent index and not from
    // pixel (0, 0).
    PxImage eight(4, 4, 8);
    eight.SetTransIndex(5);
    EXPECT_EQ(eight.GetPixelIndex(-1, 0), 5);
}

TEST(PixelColor, OutsidePointsFollowTheTransparencyRules)
{
    // RGBQUAD lists blue first, so {1, 2, 3, 0} has red 3. Without a palette the outside colour is
    // the transparent colour itself.
    PxImage rgb(3, 3, 24);
    rgb.Clear(0x10);
    rgb.SetTransColor(RGBQUAD{1, 2, 3, 0});
    rgb.SetTransIndex(0);
    EXPECT_EQ(rgb.GetPixelColor(-1, -1, false).rgbRed, 3);

    // With a palette the outside colour is looked up through the transparent index: entry 7, whose
    // red is 40.
    PxImage pal(3, 3, 8);
    pal.SetPaletteColor(7, 40, 50, 60);
    pal.SetTransIndex(7);
    EXPECT_EQ(pal.GetPixelColor(-1, -1, false).rgbRed, 40);

    // No transparent index: pixel (0, 0), with its alpha even when not asked for.
    PxImage plain(3, 3, 24);
    plain.SetPixelColor(0, 0, RGB(9, 8, 7));
    plain.AlphaCreate(77);
    const RGBQUAD c = plain.GetPixelColor(5, 5, false);
    EXPECT_EQ(c.rgbRed, 9);
    EXPECT_EQ(c.rgbReserved, 77);
    EXPECT_EQ(plain.GetPixelColor(0, 0, true).rgbReserved, 77);
}

TEST(PixelColor, IndexedImagesStoreTheNearestEntry)
{
    PxImage img(2, 2, 4);
    img.SetStandardPalette();
    img.SetPixelColor(1, 1, RGBQUAD{250, 5, 5, 0}, false);   // nearly blue
    EXPECT_EQ(img.GetPixelIndex(1, 1), 12);
    img.AlphaCreate(255);
    // The last argument set to true also writes the reserved byte, 33, to the alpha mask.
    img.SetPixelColor(0, 1, RGBQUAD{0, 0, 0, 33}, true);
    EXPECT_EQ(img.AlphaGet(0, 1), 33);
}

TEST(Palette, IndexesAreBoundedByTheEntryCount)
{
    // 16 entries, then 16 rows of 8 bytes: entries 20 and 40 would land inside the pixels.
    PxImage img(16, 16, 4);
    for (BYTE i = 0; i < 16; ++i)
        img.SetPaletteColor(i, BYTE(i * 3), BYTE(i * 5), BYTE(i * 7), 0);
    for (long y = 0; y < 16; ++y)
        for (long x = 0; x < 16; ++x)
            img.SetPixelIndex(x, y, BYTE((x + y) & 15));
    // The snapshot takes in pixels as well as entries, and some pixels hold index 3, so a refused
    // swap that still renumbered them would show up.
    const std::vector<BYTE> before(img.GetDIB(), img.GetDIB() + img.GetSize());

    // Entries take 4 bytes: entry 20 would begin at byte 80, 16 bytes past the 64-byte palette,
    // which is the start of pixel row 2.
    img.SetPaletteColor(20, 1, 2, 3);
    img.SetPaletteColor(40, RGBQUAD{1, 2, 3, 4});
    img.SwapPaletteIndexes(3, 60);
    EXPECT_EQ(std::vector<BYTE>(img.GetDIB(), img.GetDIB() + img.GetSize()), before);

    const RGBQUAD c = img.GetPaletteColor(200);
    // The fields add up as int, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue + c.rgbReserved, 0);
    BYTE r = 0, g = 0, b = 0;
    EXPECT_FALSE(img.GetPaletteColor(16, &r, &g, &b));
    ASSERT_TRUE(img.GetPaletteColor(15, &r, &g, &b));
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{45, 75, 105}));
    EXPECT_EQ(img.GetPaletteSize(), 64u);
}

TEST(Palette, GrayRampAndStandardPalettes)
{
    PxImage img(2, 2, 4);
    img.SetGrayRamp();
    // Sixteen entries span 0 to 255 in steps of 255 / 15 = 17. Entry 1 is therefore 17 and not 1,
    // which is why the ramp fails IsGrayScale below.
    for (BYTE i = 0; i < 16; ++i)
        EXPECT_EQ(img.GetPaletteColor(i).rgbGreen, i * 17);
    EXPECT_FALSE(img.IsGrayScale());   // entries must equal their index

    PxImage eight(2, 2, 8);
    eight.SetGrayRamp();
    EXPECT_TRUE(eight.IsGrayScale());
    eight.SetStandardPalette();
    const BYTE group0[12][3] = {{255, 240, 212}, {255, 226, 177}, {255, 212, 142}, {255, 198, 107},
                                {255, 184, 72},  {255, 170, 37},  {255, 170, 0},   {220, 146, 0},
                                {185, 122, 0},   {150, 98, 0},    {115, 74, 0},    {80, 50, 0}};
    for (int i = 0; i < 12; ++i) {
        const RGBQUAD c = eight.GetPaletteColor(BYTE(10 + i));
        EXPECT_EQ(c.rgbRed, group0[i][0]) << i;
        EXPECT_EQ(c.rgbGreen, group0[i][1]) << i;
        EXPECT_EQ(c.rgbBlue, group0[i][2]) << i;
    }
    // Groups are twelve entries long from entry 10 on, so group 2 starts at 10 + 2 * 12 = 34; its
    // seventh entry, 40, is the full colour and 41 the first darker shade.
    EXPECT_EQ(eight.GetPaletteColor(34).rgbGreen, 212);   // group 2: tints of red, then pure red
    EXPECT_EQ(eight.GetPaletteColor(40).rgbRed, 254);
    EXPECT_EQ(eight.GetPaletteColor(41).rgbRed, 220);
    EXPECT_EQ(eight.GetPaletteColor(226).rgbRed, 242);
    EXPECT_EQ(eight.GetPaletteColor(245).rgbRed, 14);
    EXPECT_EQ(eight.GetPaletteColor(255).rgbBlue, 255);
}

TEST(Palette, ChannelTablesSubstituteMissingOnes)
{
    PxImage img(1, 1, 1);
    const BYTE red[2] = {10, 20};
    // Only the red table is passed, and blue is filled from it too.
    img.SetPaletteChannels(2, red);
    EXPECT_EQ(img.GetPaletteColor(1).rgbBlue, 20);
    const BYTE triples[6] = {1, 2, 3, 4, 5, 6};
    // The array holds two triples, as many as a 1-bit palette has entries; the count of 9 has to
    // be cut to 2 or the read would run past the array.
    img.SetPaletteTriples(triples, 9);
    EXPECT_EQ(img.GetPaletteColor(1).rgbRed, 4);
    EXPECT_EQ(img.GetPaletteColor(1).rgbBlue, 6);
}

TEST(NearestIndex, FirstBestWinsAndPaletteWritesClearTheCache)
{
    PxImage img(1, 1, 8);
    img.SetGrayRamp();
    EXPECT_EQ(img.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 100);
    // Equidistant from entries 3 and 7: the lower one.
    RGBQUAD pal[256];
    for (RGBQUAD& c : pal)
        c = RGBQUAD{200, 200, 200, 0};
    pal[3] = RGBQUAD{10, 0, 0, 0};
    pal[7] = RGBQUAD{30, 0, 0, 0};
    img.SetPalette(pal, 256);
    EXPECT_EQ(img.GetNearestIndex(RGBQUAD{20, 0, 0, 0}), 3);
    // Grey 100 was cached as entry 100 under the ramp. Now entry 7 is nearest: squared distance
    // 70² + 2 * 100² = 24900, against 28100 for entry 3 and 30000 for the greys.
    EXPECT_EQ(img.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 7);   // searched again after SetPalette
    img.SetGrayRamp();
    EXPECT_EQ(img.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 100);

    // Too large a count ends differently by depth: 300 becomes 0 at 8 bits, while 40 becomes 16 at
    // 4 bits.
    img.SetImportantColors(300);
    EXPECT_EQ(img.GetImportantColors(), 0u);
    PxImage four(1, 1, 4);
    four.SetImportantColors(40);
    EXPECT_EQ(four.GetImportantColors(), 16u);
    // The search covers only the important entries, so grey 200 gets 15, the brightest of the
    // first sixteen, and not 200.
    img.SetImportantColors(16);
    EXPECT_EQ(img.GetNearestIndex(RGBQUAD{200, 200, 200, 0}), 15);
}

TEST(NearestIndex, CopiesDoNotInheritAStaleCache)
{
    PxImage a(1, 1, 8);
    a.SetGrayRamp();
    EXPECT_EQ(a.GetNearestIndex(RGBQUAD{50, 50, 50, 0}), 50);
    PxImage b(1, 1, 8);
    b.SetStandardPalette();
    // The palette of b stays its own, so an answer of 50 could only be the one cached in a.
    b.CopyInfo(a);
    EXPECT_NE(b.GetNearestIndex(RGBQUAD{50, 50, 50, 0}), 50);
}

TEST(SwapPaletteIndexes, KeepsTheAppearance)
{
    PxImage img(5, 3, 4);
    img.SetStandardPalette();
    for (long x = 0; x < 5; ++x)
        img.SetPixelIndex(x, 1, BYTE(x % 3));
    const RGBQUAD before = img.GetPixelColor(1, 1);
    const RGBQUAD before2 = img.GetPixelColor(2, 1);
    // Entries and pixel indices are exchanged together: the pixel that held 1 now holds 2, and
    // entry 2 has its old colour.
    img.SwapPaletteIndexes(1, 2);
    EXPECT_EQ(img.GetPixelIndex(1, 1), 2);
    EXPECT_EQ(img.GetPixelColor(1, 1).rgbRed, before.rgbRed);
    EXPECT_EQ(img.GetPixelColor(2, 1).rgbGreen, before2.rgbGreen);
}

TEST(SwapRedBlue, RowsAndPalettes)
{
    PxImage img(2, 1, 24);
    img.SetPixelColor(1, 0, RGB(1, 2, 3));
    img.SwapRedBlue();
    EXPECT_EQ(img.GetPixelColor(1, 0).rgbRed, 3);
    BYTE row[7] = {1, 2, 3, 4, 5, 6, 7};
    // The length is in bytes. Two whole triples are swapped, and the seventh byte, which starts an
    // incomplete one, stays as it is.
    img.SwapRedBlueInRow(row, 7);
    EXPECT_EQ(row[0], 3);
    EXPECT_EQ(row[3], 6);
    EXPECT_EQ(row[6], 7);
    EXPECT_EQ(*img.GetPixelAddress(1, 0), 1);

    // An indexed picture swaps its entries and keeps its indices; the nearest-colour cache
    // forgets what it found in the old palette.
    PxImage pal(3, 1, 8);
    for (int i = 0; i < 256; ++i)
        pal.SetPaletteColor(BYTE(i), BYTE(i), BYTE(i / 2), BYTE(255 - i), BYTE(i / 3));
    for (long x = 0; x < 3; ++x)
        pal.SetPixelIndex(x, 0, BYTE(10 + x));
    // This search also fills the cache, so the last check below would get 10 again if the swap did
    // not clear it.
    EXPECT_EQ(pal.GetNearestIndex(RGBQUAD{245, 5, 10, 0}), 10);   // blue 245, red 10
    pal.SwapRedBlue();
    for (int i : {0, 10, 200, 255}) {
        const RGBQUAD q = pal.GetPaletteColor(BYTE(i));
        // Only red and blue trade places; green and the reserved byte keep i / 2 and i / 3.
        EXPECT_EQ((std::vector<int>{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}),
                  (std::vector<int>{255 - i, i / 2, i, i / 3})) << i;
    }
    for (long x = 0; x < 3; ++x)
        EXPECT_EQ(pal.GetPixelIndex(x, 0), 10 + x);
    EXPECT_NE(pal.GetNearestIndex(RGBQUAD{245, 5, 10, 0}), 10);   // entry 10 is now red
}

TEST(RowIterator, RowsAndColumns)
{
    PxImage img(3, 4, 24);
    PxRowIterator it(&img);
    // Row 4 of a four-row picture is accepted as an end position, one past the last row; it is no
    // row to read or write.
    EXPECT_EQ(it.GetRow(4), img.GetBits(0) + 4 * img.GetRowSize());
    BYTE* past = it.GetRow(5);   // beyond: unchanged
    EXPECT_EQ(past, img.GetBits(0) + 4 * img.GetRowSize());
    BYTE col[12];
    for (int i = 0; i < 12; ++i)
        col[i] = BYTE(i);
    // A column holds one blue, green, red triple per row from y = 0 up, so row 3 gets bytes 9 to
    // 11 and its blue is 9.
    EXPECT_TRUE(it.SetColumn(col, 2));
    EXPECT_EQ(img.GetPixelColor(2, 3).rgbBlue, 9);
    BYTE out[12] = {};
    EXPECT_TRUE(it.GetColumn(out, 2));
    EXPECT_EQ(out[11], 11);
    EXPECT_FALSE(it.GetColumn(out, 3));
    // Rows are stored bottom-up, so the top row is y = 3 and moving down lowers y.
    it.StartAtTop();
    EXPECT_EQ(it.GetY(), 3);
    EXPECT_TRUE(it.NextRowDown());
    EXPECT_EQ(it.GetY(), 2);
    // StoreRow copies the full row size, padding included: three pixels use 9 bytes of 12, and
    // byte 11 is copied too. The source must be that long.
    it.StoreRow(col);
    EXPECT_EQ(img.GetBits(2)[11], 11);

    // A 1-bit pixel has no byte of its own to copy, and GetColumn refuses such a picture.
    PxImage mono(8, 2, 1);
    PxRowIterator m(&mono);
    EXPECT_FALSE(m.GetColumn(out, 0));
}

} // namespace

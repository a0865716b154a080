// The byte streams: C stream wrapper ownership and the growable memory stream.
#include "PxFile.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(PxIOFile, OpenFailureLeavesNoStream)
{
    // With no stream attached, every query still has a defined answer: Close succeeds, Read gives
    // 0, Size, GetC and Error give -1, and Eof is true, so a loop that reads until Eof ends.
    PxIOFile f(nullptr);
    EXPECT_FALSE(f.Open("/nonexistent/dir/file.bin", "rb"));
    EXPECT_EQ(f.GetStream(), nullptr);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.Read(nullptr, 1, 1), 0u);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), -1);
}

TEST(PxIOFile, NeverClosesTheCallersStream)
{
    FILE* fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    {
        PxIOFile f(fp);
        EXPECT_TRUE(f.PutC('a'));
        EXPECT_EQ(f.Write("bcd", 1, 3), 3u);
        // One byte from PutC plus three from Write.
        EXPECT_EQ(f.Size(), 4);
        EXPECT_EQ(f.Tell(), 4);
        EXPECT_TRUE(f.Close());
        // Close returned true but did not detach the caller's stream, so Open refuses rather than
        // replace it.
        EXPECT_FALSE(f.Open("/dev/null", "rb"));   // a stream is still attached
    }
    // Still open: the wrapper's Close and destructor left it alone.
    EXPECT_EQ(fseek(fp, 0, SEEK_SET), 0);
    EXPECT_EQ(fgetc(fp), 'a');
    fclose(fp);
}

TEST(PxMemFile, ReadsWholeItemsAndAdvancesByTheBytesCopied)
{
    BYTE data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PxMemFile f(data, 9);
    BYTE out[40] = {};
    // Nine bytes hold two whole items of 4, so the count is 2, yet the odd ninth byte is copied
    // too and the position moves to 9, not 8.
    EXPECT_EQ(f.Read(out, 4, 10), 2u);
    EXPECT_EQ(f.Tell(), 9);
    EXPECT_EQ(out[8], 9);
    EXPECT_EQ(f.Read(out, 1, 1), 0u);
    EXPECT_TRUE(f.Eof());
}

TEST(PxMemFile, SeekRules)
{
    BYTE data[4] = {};
    PxMemFile f(data, 4);
    // A target before the start is clamped to 0, while an unknown origin is refused.
    EXPECT_TRUE(f.Seek(-5, SEEK_SET));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_FALSE(f.Seek(0, 3));
    // Position 14 in a 4-byte stream is accepted; Error() gives 1 while the position lies past the
    // end.
    EXPECT_TRUE(f.Seek(10, SEEK_END));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), 1);

    // Until Open() or a caller's buffer supplies storage, seeks and writes fail.
    PxMemFile none;
    EXPECT_FALSE(none.Seek(0, SEEK_SET));
    EXPECT_EQ(none.Tell(), -1);
    EXPECT_EQ(none.Write("x", 1, 1), 0u);
    EXPECT_FALSE(none.PutC('x'));
}

TEST(PxMemFile, GrowsInSixtyFourKilobyteSteps)
{
    PxMemFile a;
    ASSERT_TRUE(a.Open());
    EXPECT_FALSE(a.Open());
    EXPECT_EQ(a.Write("x", 1, 1), 1u);
    EXPECT_EQ(a.GetCapacity(), 65536);

    PxMemFile b;
    ASSERT_TRUE(b.Open());
    std::vector<BYTE> block(65536, 7);
    EXPECT_EQ(b.Write(block.data(), 1, block.size()), block.size());
    // Filling the first 65536 bytes exactly already takes the second step, so capacity here is
    // 131072 for a size of 65536.
    EXPECT_EQ(b.GetCapacity(), 131072);
    EXPECT_EQ(b.Size(), 65536);
}

TEST(PxMemFile, WritingPastTheEndFillsTheGapWithZeros)
{
    PxMemFile f;
    ASSERT_TRUE(f.Open());
    f.Write("ab", 1, 2);
    ASSERT_TRUE(f.Seek(6, SEEK_SET));
    EXPECT_EQ(f.Error(), 1);
    EXPECT_EQ(f.Write("z", 1, 1), 1u);
    // The write at position 6 makes the size 6 + 1 = 7, with the gap after "ab" zeroed.
    EXPECT_EQ(f.Size(), 7);
    const BYTE* b = f.GetBuffer(false);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[6], 'z');
}

TEST(PxMemFile, NeverReallocatesTheCallersBuffer)
{
    // The caller's block is not from the heap: growing it in place would crash.
    BYTE stackBlock[8] = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    {
        PxMemFile f(stackBlock, 5);
        ASSERT_TRUE(f.Seek(0, SEEK_END));
        // 5 + 6 = 11 bytes outgrow the block, so the stream moves to a buffer of its own.
        EXPECT_EQ(f.Write(" world", 1, 6), 6u);
        EXPECT_EQ(f.Size(), 11);
        EXPECT_NE(f.GetBuffer(false), stackBlock);
        EXPECT_EQ(memcmp(f.GetBuffer(false), "hello world", 11), 0);
    }
    EXPECT_EQ(memcmp(stackBlock, "hello", 5), 0);
}

TEST(PxMemFile, GetSStopsAtNewlineOrLength)
{
    char text[] = "ab\ncd";
    PxMemFile f(reinterpret_cast<BYTE*>(text), 5);
    char line[16];
    ASSERT_NE(f.GetS(line, 16), nullptr);
    EXPECT_STREQ(line, "ab\n");
    char one[4] = "zz";
    // A length of 1 has room only for the terminator, which counts as success with an empty line.
    EXPECT_NE(f.GetS(one, 1), nullptr);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(f.GetS(line, 16), nullptr);   // the end comes before a newline
    EXPECT_EQ(f.Scanf("%d", nullptr), 0);
}

TEST(PxMemFile, DetachedBufferOutlivesTheStream)
{
    BYTE* kept;
    {
        PxMemFile f;
        ASSERT_TRUE(f.Open());
        f.PutC(42);
        // Called without false, GetBuffer hands the block over: the stream's destructor leaves it
        // alone and the caller must free() it.
        kept = f.GetBuffer();
    }
    EXPECT_EQ(kept[0], 42);
    free(kept);
}

} // namespace

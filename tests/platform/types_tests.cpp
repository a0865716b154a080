// Checks the field offsets that file formats depend on, beyond the sizes asserted in the header.
#include "WinTypes.h"

#include <cstddef>
#include <gtest/gtest.h>

TEST(WinTypes, FileHeaderOffsetsMatchTheBmpLayout)
{
    EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfSize), 2u);
    EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfOffBits), 10u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biBitCount), 14u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrImportant), 36u);
    EXPECT_EQ(offsetof(LOGFONTA, lfFaceName), 28u);
}

TEST(WinTypes, ColorRefKeepsRedInTheLowByte)
{
    constexpr COLORREF c = RGB(1, 2, 3);
    EXPECT_EQ(c, 0x030201u);
    EXPECT_EQ(GetRValue(c), 1);
    EXPECT_EQ(GetGValue(c), 2);
    EXPECT_EQ(GetBValue(c), 3);
}

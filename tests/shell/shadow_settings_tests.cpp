// The shadow dialog's settings file: the defaults when it cannot be read, all five keys
// written through a temporary file, and a folder that cannot be written refused.
#include "CYYDlg.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

TEST(ShadowSettings, MissingFileKeepsDefaultsAndWrittenFileReadsBack)
{
    TempFolder folder;
    const std::string path = folder / "阴影.ini";
    ShadowSettings s;
    EXPECT_FALSE(ReadShadowSettings(path, s));
    EXPECT_EQ(s.bAuto, 1);
    EXPECT_EQ(s.nDirection, 9);
    EXPECT_EQ(s.nTransparency, 4);
    EXPECT_EQ(s.nOffset, 2);
    EXPECT_EQ(s.nSize, 2);

    ShadowSettings w{0, 3, 120, 7, 11};
    ASSERT_TRUE(WriteShadowSettings(path, w));
    auto ini = ReadIni(path);
    EXPECT_EQ(ini["阴影/自动"], "0");
    EXPECT_EQ(ini["阴影/位置"], "3");
    EXPECT_EQ(ini["阴影/透明度"], "120");
    EXPECT_EQ(ini["阴影/偏移"], "7");
    EXPECT_EQ(ini["阴影/大小"], "11");
    ShadowSettings r;
    ASSERT_TRUE(ReadShadowSettings(path, r));
    EXPECT_EQ(r.bAuto, 0);
    EXPECT_EQ(r.nDirection, 3);
    EXPECT_EQ(r.nTransparency, 120);
    EXPECT_EQ(r.nOffset, 7);
    EXPECT_EQ(r.nSize, 11);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(ShadowSettings, UnwritableFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    TempFolder folder;
    const std::string path = folder / "阴影.ini";
    ASSERT_TRUE(WriteShadowSettings(path, ShadowSettings{}));
    chmod(folder.Path().c_str(), 0500);
    EXPECT_FALSE(WriteShadowSettings(path, ShadowSettings{0, 1, 1, 1, 1}));
    chmod(folder.Path().c_str(), 0700);
    ShadowSettings r;
    ASSERT_TRUE(ReadShadowSettings(path, r));
    EXPECT_EQ(r.nDirection, 9);
}

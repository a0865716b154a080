// The image-type table, the extension map and what the image file prompt proposes.
#include "CTesvanAppBase.h"

#include <gtest/gtest.h>

namespace {

int FilterRows(const std::string& filter)
{
    int nuls = 0;
    for (char c : filter)
        nuls += c == '\0';
    return nuls / 2;
}

}  // namespace

TEST(ImageTypes, ExtensionMapIsCaseSensitiveAndKnowsTheLayeredTypes)
{
    struct Case {
        const char* ext;
        int type;
    } cases[] = {{"jpeg", 3}, {"JPEG", 0}, {"jpg", 3}, {"gif", 2}, {"png", 4}, {"jng", 17},
                 {"tif", 6}, {"emf", 10}, {"j2c", 12}, {"ppm", 14}, {"ras", 15}, {"tvc", 20},
                 {"tvt", 20}, {"tvk", 20}, {"cur", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CTesvanAppBase::GetImageTypeFromExtension(c.ext), c.type) << c.ext;
}

TEST(ImageTypes, FileExtensionIsTheTextAfterTheLastDot)
{
    EXPECT_EQ(CTesvanAppBase::GetFileExtension("/a.b/photo.tar.GZ"), "GZ");
    EXPECT_EQ(CTesvanAppBase::GetFileExtension("/a/photo"), "");
    EXPECT_EQ(CTesvanAppBase::GetFileExtension("photo."), "");
}

TEST(ImageTypes, SaveListLeavesOutTheReadOnlyFormat)
{
    EXPECT_EQ(FilterRows(CTesvanAppBase::BuildFileFilter(true)), 20);
    EXPECT_EQ(FilterRows(CTesvanAppBase::BuildFileFilter(false)), 19);
    // WMF/EMF (10) sits at open position 11 and is not in the save list; JP2 moves up one.
    EXPECT_EQ(CTesvanAppBase::GetFilterIndexOfType(10, true), 11);
    EXPECT_EQ(CTesvanAppBase::GetFilterIndexOfType(10, false), -1);
    EXPECT_EQ(CTesvanAppBase::GetFilterIndexOfType(11, true), 12);
    EXPECT_EQ(CTesvanAppBase::GetFilterIndexOfType(11, false), 11);
    EXPECT_EQ(CTesvanAppBase::GetTypeOfFilterIndex(11, false), 11);
    EXPECT_EQ(CTesvanAppBase::GetTypeOfFilterIndex(19, false), -1);
    EXPECT_EQ(CTesvanAppBase::GetTypeOfFilterIndex(19, true), 21);
}

TEST(ImageTypes, RowLookupsAnswerEmptyForUnknownTypes)
{
    EXPECT_EQ(CTesvanAppBase::GetExtensionOfType(3), "*.jpg;*.jpeg");
    EXPECT_EQ(CTesvanAppBase::GetDescriptionOfType(22), "TVK files");
    EXPECT_EQ(CTesvanAppBase::IsTypeWritable(10), 0);
    EXPECT_EQ(CTesvanAppBase::IsTypeWritable(1), 1);
    EXPECT_EQ(CTesvanAppBase::GetExtensionOfType(16), "");
    EXPECT_EQ(CTesvanAppBase::GetDescriptionOfType(99), "");
    EXPECT_EQ(CTesvanAppBase::IsTypeWritable(99), 0);
}

// The saved name keeps the extension typed, whatever row of the save list is chosen (rows: 1
// all pictures, 2 BMP, 3 GIF, 4 JPG ...); the row only adds an extension to a name without one.
TEST(ImageTypes, SavedNameKeepsTheTypedExtension)
{
    struct Case {
        const char* path;
        int row;
        const char* defaultExt;
        const char* expected;
    } cases[] = {
        {"/p/Tesvan_comred", 4, "jpg", "/p/Tesvan_comred.jpg"},      // proposed without extension
        {"/p/shop", 4, "jpg", "/p/shop.jpg"},
        {"/p/shop.", 4, "jpg", "/p/shop.jpg"},
        {"/p/new.png", 4, "jpg", "/p/new.png"},                      // a typed format beats the row
        {"/p/product.gif", 4, "jpg", "/p/product.gif"},
        {"/p/red.jpg", 2, "jpg", "/p/red.jpg"},
        {"/p/red.JPG", 4, "jpg", "/p/red.JPG"},
        {"/p/red.jpeg", 4, "jpg", "/p/red.jpeg"},
        {"/p/red.png", 1, "jpg", "/p/red.png"},                      // all pictures: a known name stays
        {"/p/red.tvc", 4, "jpg", "/p/red.tvc"},                      // the layered writer takes it
        {"/p/red", 1, "jpg", "/p/red.jpg"},
        {"/p/red.emf", 1, "jpg", "/p/red.emf.jpg"},                  // not writable: no format named
        {"/p/shop.v2", 4, "jpg", "/p/shop.v2.jpg"},                  // not a picture's extension
        {"/p.d/red", 3, "jpg", "/p.d/red.gif"},                      // a dot in the folder is no extension
        {"/p/.png", 4, "jpg", "/p/.png.jpg"},                        // a hidden name, not an extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTesvanAppBase::NameForSaveRow(c.path, c.row, c.defaultExt), c.expected) << c.path << " " << c.row;
}

// A layered file never goes out under a picture's name; other names get the design's extension.
TEST(ImageTypes, LayeredFileNameRefusesPictureNames)
{
    struct Case {
        const char* path;
        const char* expected;   // empty: refused
    };
    const Case cases[] = {
        {"/d/shop.tvc", "/d/shop.tvc"},      {"/d/shop.TVT", "/d/shop.TVT"},
        {"/d/shop", "/d/shop.tvc"},          {"/d/v1.2", "/d/v1.2.tvc"},
        {"/d.x/shop", "/d.x/shop.tvc"},      {"/d/shop.", "/d/shop.tvc"},
        {"/d/product_cut.png", ""},          {"/d/cut.JPG", ""},
        {"/d/a.tif", ""},                    {"/d/.png", "/d/.png.tvc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTesvanAppBase::LayeredFileName(c.path, "tvc"), c.expected) << c.path;
}

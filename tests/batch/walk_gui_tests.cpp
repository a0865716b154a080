// The batch conversion walk over folder trees made by ImageMagick: which files it takes, the
// thumbnails and layered documents it writes (read back by identify and by our reader), the
// files it cannot read, and trees whose output folder lies inside them.
#include "LayeredFiles.h"
#include "PxImage.h"
#include "TvcErtWalk.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string Identify(const fs::path& path)
{
    std::string out;
    FILE* pipe = popen(("identify -format '%w %h %m %n\\n' '" + path.string() + "' 2>/dev/null | head -1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The colour of one pixel of one frame as ImageMagick reads it, "r g b" from 0 to 255.
std::string PixelOf(const fs::path& path, int x, int y, int frame = 0)
{
    const std::string fx = "%[fx:round(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)] "
                           "%[fx:round(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.g)] "
                           "%[fx:round(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]";
    return codectest::Capture("convert '" + path.string() + "[" + std::to_string(frame) + "]' -format '" + fx + "' info: 2>/dev/null");
}

// Whether a pixel is near the colour (JPEG thumbnails are lossy).
::testing::AssertionResult Near(const fs::path& path, int x, int y, int r, int g, int b, int frame = 0)
{
    int pr = -1, pg = -1, pb = -1;
    const std::string got = PixelOf(path, x, y, frame);
    if (std::sscanf(got.c_str(), "%d %d %d", &pr, &pg, &pb) == 3 && std::abs(pr - r) <= 40 &&
        std::abs(pg - g) <= 40 && std::abs(pb - b) <= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " (" << x << "," << y << ")[" << frame << "] is " << got;
}

void Convert(const std::string& args, const fs::path& target)
{
    ASSERT_TRUE(codectest::Shell("convert " + args + " '" + target.string() + "'")) << args;
}

class Walk : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(codectest::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        images = root / "images";
        out = root / "out";
        fs::create_directories(images / "子目录");
        fs::create_directories(out);
        settings.imageFolder = images.string() + "/";
        settings.outputFolder = out.string() + "/";
    }
    std::vector<TvcErtFailure> Run()
    {
        return RunTvcErtWalk(settings, [this](const std::string& p) { shown.push_back(p); });
    }

    fs::path root, images, out;
    TvcErtSettings settings;
    std::vector<std::string> shown;
};

TEST(TvcErtRules, FilesSizesAndStatusText)
{
    const struct {
        const char* name;
        bool taken;
    } files[] = {{"a.JPG", true}, {"b.jpeg", false}, {"c.tif", false}, {"d.gif", true},
                 {"e.Png", true}, {"f.bmp", true}, {"noext", false}, {"g.jpg.txt", false}};
    for (const auto& f : files)
        EXPECT_EQ(TvcErtTakesFile(f.name), f.taken) << f.name;

    const struct {
        int w, h, tw, th;
    } sizes[] = {{400, 200, 80, 40}, {40, 20, 80, 40}, {200, 400, 40, 80}, {80, 80, 80, 80}, {0, 5, 0, 0}};
    for (const auto& s : sizes) {
        int tw = -1, th = -1;
        TvcErtThumbnailSize(s.w, s.h, 80, 80, tw, th);
        EXPECT_EQ(tw, s.tw) << s.w << "x" << s.h;
        EXPECT_EQ(th, s.th) << s.w << "x" << s.h;
    }

    const std::string shortPath = "/pictures/a.jpg";
    EXPECT_EQ(TvcErtStatusText(shortPath), shortPath);
    const std::string ascii = "/" + std::string(99, 'a');
    EXPECT_EQ(TvcErtStatusText(ascii), ascii.substr(40));
    // "/" and 20 two-byte characters put byte 40 inside a character: the cut moves past it.
    std::string chinese = "/";
    for (int i = 0; i < 45; ++i)
        chinese += "图";
    const std::string cut = TvcErtStatusText(chinese);
    EXPECT_EQ(cut, std::string(chinese.begin() + 1 + 20 * 3, chinese.end()));
}

TEST_F(Walk, MirrorsTheTreeListsUnreadablePicturesAndSkipsOtherFiles)
{
    Convert("-size 400x200 gradient:red-blue", images / "wide.png");
    Convert("-size 40x20 xc:green", images / "子目录" / "-小 图.bmp");
    Convert("-size 60x60 xc:red", images / "子目录" / "skip.jpeg");
    std::ofstream(images / "broken.jpg") << "no picture in here";
    std::ofstream(images / "notes.txt") << "text";
    settings.makeThumbnails = true;
    settings.makeLayered = true;
    const auto failures = Run();
    EXPECT_EQ(Identify(out / "wide.jpg"), "80 40 JPEG 1");
    EXPECT_EQ(Identify(out / "子目录" / "-小 图.jpg"), "80 40 JPEG 1");
    // The thumbnails show their pictures: the gradient runs from red at the top to blue.
    EXPECT_TRUE(Near(out / "wide.jpg", 40, 1, 255, 0, 0));
    EXPECT_TRUE(Near(out / "wide.jpg", 40, 38, 0, 0, 255));
    EXPECT_TRUE(Near(out / "子目录" / "-小 图.jpg", 40, 20, 0, 128, 0));
    EXPECT_FALSE(fs::exists(out / "子目录" / "skip.jpg"));
    EXPECT_FALSE(fs::exists(out / "broken.jpg"));
    EXPECT_FALSE(fs::exists(out / "broken.tvc"));   // no empty document for a picture we could not read
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, (images / "broken.jpg").string());
    // The reason is read by a person: Chinese, with no English beyond the format's name.
    EXPECT_EQ(failures[0].reason, "这不是 JPEG 文件（内容与文件类型不符）");
    // The layered document beside the thumbnail holds the whole picture.
    PxImage back;
    ASSERT_TRUE(LoadLayeredFile((out / "wide.tvc").string(), back));
    EXPECT_EQ(back.GetWidth(), 400u);
    EXPECT_EQ(back.GetHeight(), 200u);
    EXPECT_EQ(back.GetNumLayers(), 0);
    // Every file was shown, the skipped ones too.
    EXPECT_EQ(shown.size(), 5u);
}

// Photos cut short (their first 5,000 bytes, a JPEG and a PNG) are listed as read only in part, with or
// without the layered documents, and nothing is written for them.
TEST_F(Walk, APictureCutShortIsListedAsIncompleteAndNotConverted)
{
    const char* const cut[] = {"cut.jpg", "short.png"};   // in the order of their paths
    for (const std::string name : cut) {
        const fs::path whole = root / ("whole-" + name);
        Convert("-size 600x400 plasma:fractal", whole);
        std::ifstream in(whole, std::ios::binary);
        std::string bytes(5000, '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        std::ofstream(images / name, std::ios::binary) << bytes;
    }
    const std::pair<bool, bool> switches[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [thumbs, layered] : switches) {
        SCOPED_TRACE(std::to_string(thumbs) + std::to_string(layered));
        settings.makeThumbnails = thumbs;
        settings.makeLayered = layered;
        auto failures = Run();
        ASSERT_EQ(failures.size(), 2u);
        std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        for (size_t i = 0; i < 2; ++i) {
            const std::string name = cut[i], base = name.substr(0, name.find('.'));
            EXPECT_EQ(failures[i].path, (images / name).string());
            EXPECT_NE(failures[i].reason.find("只读出了一部分"), std::string::npos) << name << ": " << failures[i].reason;
            for (const char* written : {".jpg", ".png", ".tvc"})
                EXPECT_FALSE(fs::exists(out / (base + written))) << base << written;
        }
    }
}

TEST_F(Walk, AnimatedGifsStayAnimatedAndKeptFormatsKeepTheirType)
{
    Convert("-delay 20 -size 200x100 xc:red xc:blue xc:green", images / "moving.gif");
    Convert("-size 100x200 xc:yellow", images / "still.gif");
    Convert("-size 160x80 xc:blue", images / "shot.PNG");
    Convert("-size 120x90 xc:'#AA5500'", images / "flat.gif");
    settings.makeThumbnails = true;
    settings.keepFormat = true;
    EXPECT_TRUE(Run().empty());
    // A kept GIF keeps its colours: the flat one is the same colour throughout.
    const codectest::Rgba flat = codectest::MagickPixels((out / "flat.gif").string());
    ASSERT_EQ(flat.width, 80);
    for (size_t i = 0; i < flat.px.size(); i += 4)
        ASSERT_EQ(flat.px[i] * 65536 + flat.px[i + 1] * 256 + flat.px[i + 2], 0xAA5500) << "pixel " << i / 4;
    EXPECT_EQ(Identify(out / "moving.gif"), "80 40 GIF 3");
    EXPECT_EQ(Identify(out / "still.gif"), "40 80 GIF 1");
    EXPECT_EQ(Identify(out / "shot.png"), "80 40 PNG 1");
    const int frames[][3] = {{255, 0, 0}, {0, 0, 255}, {0, 128, 0}};
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(Near(out / "moving.gif", 40, 20, frames[f][0], frames[f][1], frames[f][2], f));
    EXPECT_TRUE(Near(out / "still.gif", 20, 40, 255, 255, 0));
    EXPECT_TRUE(Near(out / "shot.png", 40, 20, 0, 0, 255));
    // Without keeping the format a still GIF becomes a JPEG.
    settings.keepFormat = false;
    fs::remove_all(out);
    fs::create_directories(out);
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(Identify(out / "still.jpg"), "40 80 JPEG 1");
    EXPECT_EQ(Identify(out / "moving.gif"), "80 40 GIF 3");
}

TEST_F(Walk, TransparentPicturesGetWhiteThumbnails)
{
    // A half-transparent red disc on a transparent ground: ImageMagick flattened onto white
    // shows what the thumbnail must hold, pink in the middle and white around.
    Convert("-size 80x80 xc:none -fill 'rgba(255,0,0,0.5)' -draw 'circle 40,40 40,10'", images / "disc.png");
    settings.makeThumbnails = true;
    EXPECT_TRUE(Run().empty());
    const fs::path expected = root / "flat.png";
    Convert("'" + (images / "disc.png").string() + "' -background white -flatten", expected);
    // The JPEG's colours blur at the disc's rim: its ground and middle are compared.
    const codectest::Rgba jpeg = codectest::MagickPixels((out / "disc.jpg").string());
    ASSERT_EQ(jpeg.width, 80);
    for (auto [x, y, r, g, b] : {std::array{2, 2, 255, 255, 255}, {77, 77, 255, 255, 255}, {40, 40, 255, 128, 128}})
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(jpeg.px[size_t(4 * (y * 80 + x) + k)], (std::array{r, g, b})[size_t(k)], 10)
                << x << "," << y;
    // Kept as PNG the thumbnail is what ImageMagick flattens.
    settings.keepFormat = true;
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(codectest::Compare(codectest::MagickPixels(expected.string()),
                                 codectest::MagickPixels((out / "disc.png").string()), 2),
              "");
}

TEST_F(Walk, AnOutputFolderInsideTheTreeIsNotWalkedAgain)
{
    Convert("-size 400x200 xc:red", images / "子目录" / "a.png");
    settings.outputFolder = (images / "thumbs").string() + "/";
    fs::create_directories(images / "thumbs");
    settings.makeThumbnails = true;
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(Identify(images / "thumbs" / "子目录" / "a.jpg"), "80 40 JPEG 1");
    EXPECT_FALSE(fs::exists(images / "thumbs" / "thumbs"));
    // The output folder equal to the image folder with the format kept: the pictures are
    // replaced by their thumbnails.
    settings.outputFolder = settings.imageFolder;
    settings.keepFormat = true;
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(Identify(images / "子目录" / "a.png"), "80 40 PNG 1");
}

TEST_F(Walk, NeitherSwitchOnOnlyShowsTheFiles)
{
    Convert("-size 40x20 xc:red", images / "a.png");
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(fs::is_empty(out / "子目录"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(Walk, FilesAreWalkedInNaturalNameOrder)
{
    for (const char* name : {"photo_012.png", "photo_010.png", "photo_9.png", "photo_015.png", "photo_100.png"})
        std::ofstream(images / name) << "x";
    std::ofstream(images / "子目录" / "a.png") << "x";
    Run();
    std::vector<std::string> names;
    for (const std::string& path : shown)
        names.push_back(fs::path(path).filename().string());
    // The folder "子目录" sorts after the Latin names and is walked in its place.
    EXPECT_EQ(names, (std::vector<std::string>{"photo_9.png", "photo_010.png", "photo_012.png", "photo_015.png",
                                               "photo_100.png", "a.png"}));
}

// A photo far larger than its thumbnail is decoded at a reduced JPEG scale (here an eighth) and
// resampled the rest of the way: the thumbnail stays close to ImageMagick's own at the same quality.
TEST_F(Walk, LargeJpegThumbnailsMatchImageMagicks)
{
    Convert("-seed 5 -size 400x267 plasma:fractal -resize 1600x1067! -quality 90", images / "photo.jpg");
    settings.makeThumbnails = true;
    settings.width = 200;
    settings.height = 150;
    EXPECT_TRUE(Run().empty());
    ASSERT_EQ(Identify(out / "photo.jpg"), "200 133 JPEG 1");
    ASSERT_TRUE(codectest::Shell("convert '" + (images / "photo.jpg").string() + "' -thumbnail 200x133! -quality 90 '" +
                                 (root / "magick.jpg").string() + "'"));
    std::string psnr;
    FILE* pipe = popen(("compare -metric PSNR '" + (out / "photo.jpg").string() + "' '" + (root / "magick.jpg").string() +
                        "' null: 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe))
        psnr += buffer;
    pclose(pipe);
    EXPECT_GE(std::atof(psnr.c_str()), 35.0) << psnr;
}

// Files are converted several at a time; the failures still come in the order the walk met
// the files, and every picture gets its thumbnail.
TEST_F(Walk, FailuresKeepTheWalksOrderWhenFilesAreConvertedTogether)
{
    for (int i = 0; i < 24; ++i) {
        const std::string name = "p" + std::to_string(i);
        if (i % 5 == 2)
            std::ofstream(images / (name + ".jpg")) << "no picture in here";
        else
            Convert("-size " + std::to_string(300 + i) + "x200 gradient:red-blue", images / (name + ".png"));
    }
    settings.makeThumbnails = true;
    const auto failures = Run();
    ASSERT_EQ(failures.size(), 5u);
    std::vector<std::string> expected;
    for (const std::string& p : shown)
        if (p.find(".jpg") != std::string::npos)
            expected.push_back(p);
    std::vector<std::string> got;
    for (const TvcErtFailure& f : failures)
        got.push_back(f.path);
    EXPECT_EQ(got, expected);
    for (int i = 0; i < 24; ++i) {
        int tw = 0, th = 0;
        TvcErtThumbnailSize(300 + i, 200, 80, 80, tw, th);
        if (i % 5 != 2) {
            EXPECT_EQ(Identify(out / ("p" + std::to_string(i) + ".jpg")),
                      std::to_string(tw) + " " + std::to_string(th) + " JPEG 1") << i;
        }
    }
}

}  // namespace

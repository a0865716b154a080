// Printing the picture view: the page the view draws for a printer, written by the toolkit's
// PostScript printer to a file, made a PDF by Ghostscript and a picture by pdftoppm. The picture
// lies at its physical size 100 printer pixels from the page's corner and matches ImageMagick's
// resize of the flattened design.
#include "ViewGuiHarness.h"

#include "support/MagickPicture.h"

#include <gtest/gtest.h>

#include <wx/cmndata.h>
#include <wx/dcps.h>

namespace {

using namespace viewgui;

TEST(PrintGui, PrintsTheDesignAtItsPhysicalSize)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    o.doc->m_pImage->SetXDPI(144);
    o.doc->m_pImage->SetYDPI(144);

    const std::string ps = codectest::TempPath("page.ps"), pdf = codectest::TempPath("page.pdf");
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(wxString::FromUTF8(ps));
    data.SetPaperId(wxPAPER_A4);
    long at = 0;   // where the picture's corner lies on the page read at 72 dots per inch
    {
        wxPostScriptDC paper(data);
        ASSERT_TRUE(paper.IsOk());
        ASSERT_TRUE(paper.StartDoc("page"));
        paper.StartPage();
        EXPECT_TRUE(o.view->PrintPage(paper, paper.GetPPI(), paper.GetSize()));
        paper.EndPage();
        paper.EndDoc();
        // Read at 72 dots per inch the page shows the picture half its size at 144.
        ASSERT_GT(paper.GetPPI().x, 72);
        at = std::lround(100.0 * 72 / paper.GetPPI().x);
    }
    ASSERT_TRUE(codectest::Shell("ps2pdf " + ps + " " + pdf));
    const std::string page = codectest::TempPath("page");
    ASSERT_TRUE(codectest::Shell("pdftoppm -r 72 -png -singlefile " + pdf + " " + page));
    Rgba printed = codectest::MagickPixels(page + ".png");
    ASSERT_GT(printed.width, 400);

    PxImage flat;
    ASSERT_TRUE(o.view->FlattenToImage(flat));
    MagickPicture expected;
    std::string error;
    ASSERT_TRUE(MagickConvert(PictureOf(flat), "-resize 150x100!", expected, error)) << error;
    ASSERT_EQ(expected.width, 150);

    // Inside the frame line the picture matches the resize, each pixel within a pixel of its
    // place (the page's size in points is not whole, so hard edges may fall a row either way);
    // around it the page is white.
    auto difference = [&](COLORREF got, long x, long y) {
        const uint8_t* want = expected.At(x, y);
        return std::max({std::abs(GetRValue(got) - want[0]), std::abs(GetGValue(got) - want[1]),
                         std::abs(GetBValue(got) - want[2])});
    };
    int worst = 0;
    long off = 0;   // pixels off by more than a trace: a resampled hard edge at most
    for (long y = 2; y < 98; ++y)
        for (long x = 2; x < 148; ++x) {
            const COLORREF got = At(printed, at + x, at + y);
            int best = 255;
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx)
                    best = std::min(best, difference(got, x + dx, y + dy));
            worst = std::max(worst, best);
            off += best > 24;
        }
    EXPECT_LE(worst, 128) << "the printed picture differs from the resized design";
    EXPECT_LE(off, 146 * 96 / 100) << "more than the layer's edges differ";
    EXPECT_TRUE(Near(At(printed, at + 50, at + 50), kRed));   // the red layer at (100, 100) of the design
    for (POINT p : {POINT{-2, -2}, POINT{50, -3}, POINT{-3, 50}, POINT{152, 50}, POINT{50, 102}})
        EXPECT_TRUE(Near(At(printed, at + p.x, at + p.y), RGB(255, 255, 255), 10)) << p.x << "," << p.y;
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}

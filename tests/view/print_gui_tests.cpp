// Printing the picture view: the page the view draws for a printer, written by the toolkit's
// PostScript printer to a file, made a PDF by Ghostscript and a picture by pdftoppm. The picture
// lies at its physical size 100 printer pixels from the page's corner and matches ImageMagick's
// resize of the flattened design.
#include "ViewGuiHarness.h"

#include "support/MagickPicture.h"

#include <gtest/gtest.h>

#include <wx/cmndata.h>
#include <wx/dcps.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace viewgui;

// Prints the view's page with the toolkit's PostScript printer on A4 and makes it a PDF; the
// printer's pixels per inch.
int PrintToPdf(CTesvanView* view, const std::string& ps, const std::string& pdf)
{
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(wxString::FromUTF8(ps));
    data.SetPaperId(wxPAPER_A4);
    int ppi = 0;
    {
        wxPostScriptDC paper(data);
        if (!paper.IsOk() || !paper.StartDoc("page"))
            return 0;
        paper.StartPage();
        // The page's picture lives until the document ends, as in a print run.
        std::shared_ptr<PrintedPage> kept;
        EXPECT_TRUE(view->PrintPage(paper, paper.GetPPI(), paper.GetSize(), kept));
        paper.EndPage();
        paper.EndDoc();
        ppi = paper.GetPPI().x;
    }
    return codectest::Shell("ps2pdf " + ps + " " + pdf) ? ppi : 0;
}

TEST(PrintGui, PrintsTheDesignAtItsPhysicalSize)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    o.doc->m_pImage->SetXDPI(144);
    o.doc->m_pImage->SetYDPI(144);

    const std::string ps = codectest::TempPath("page.ps"), pdf = codectest::TempPath("page.pdf");
    const int ppi = PrintToPdf(o.view, ps, pdf);
    // Read at 72 dots per inch the page shows the picture half its size at 144.
    ASSERT_GT(ppi, 72);
    const long at = std::lround(100.0 * 72 / ppi);   // where the picture's corner lies on the page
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
    // place, anywhere between pixels too: the page's size in points is not whole, so a hard edge
    // may fall across a pixel, which then shows a blend of the colours on its two sides. Around
    // the picture the page is white.
    auto difference = [&](COLORREF got, long x, long y, long nx, long ny) {
        // How far the pixel lies outside the colours between the expected pixel and its neighbour.
        const uint8_t* a = expected.At(x, y);
        const uint8_t* b = expected.At(nx, ny);
        const int channels[3] = {GetRValue(got), GetGValue(got), GetBValue(got)};
        int far = 0;
        for (int c = 0; c < 3; ++c) {
            const int low = std::min(a[c], b[c]), high = std::max(a[c], b[c]);
            far = std::max({far, low - channels[c], channels[c] - high});
        }
        return far;
    };
    int worst = 0;
    long off = 0;   // pixels off by more than a trace
    for (long y = 2; y < 98; ++y)
        for (long x = 2; x < 148; ++x) {
            const COLORREF got = At(printed, at + x, at + y);
            int best = 255;
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx)
                    for (POINT n : {POINT{0, 0}, POINT{1, 0}, POINT{0, 1}})
                        best = std::min(best, difference(got, x + dx, y + dy, x + dx + n.x, y + dy + n.y));
            worst = std::max(worst, best);
            off += best > 16;
        }
    EXPECT_LE(worst, 24) << "the printed picture differs from the resized design";
    EXPECT_LE(off, 96) << "more than a line of pixels is off";
    EXPECT_TRUE(Near(At(printed, at + 50, at + 50), kRed));   // the red layer at (100, 100) of the design
    for (POINT p : {POINT{-2, -2}, POINT{50, -3}, POINT{-3, 50}, POINT{152, 50}, POINT{50, 102}})
        EXPECT_TRUE(Near(At(printed, at + p.x, at + p.y), RGB(255, 255, 255), 10)) << p.x << "," << p.y;
    Close(o);
}

// A design far wider and taller than the page at its physical size: only what the page holds
// is composed and sent, and it reaches the page's edges.
TEST(PrintGui, SendsOnlyWhatThePageHolds)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(4000, 1600));   // 41.7 x 16.7 inches at 96 dots per inch
    ASSERT_TRUE(o.view);
    const std::string ps = codectest::TempPath("wide.ps"), pdf = codectest::TempPath("wide.pdf");
    ASSERT_GT(PrintToPdf(o.view, ps, pdf), 72);

    std::istringstream info(codectest::Capture("pdfinfo " + pdf));
    double pageWidth = 0, pageHeight = 0;   // inches
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Page size:", 0) == 0)
            std::sscanf(line.c_str(), "Page size: %lf x %lf", &pageWidth, &pageHeight);
    ASSERT_GT(pageWidth, 0);
    pageWidth /= 72;
    pageHeight /= 72;
    std::istringstream list(codectest::Capture("pdfimages -list " + pdf));
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    double widest = 0, tallest = 0, sent = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        ASSERT_GE(f.size(), 14u) << line;
        const double w = std::stod(f[3]), h = std::stod(f[4]), xppi = std::stod(f[12]), yppi = std::stod(f[13]);
        ASSERT_GT(xppi, 0);
        widest = std::max(widest, w / xppi);
        tallest += h / yppi;
        sent += w * h;
    }
    EXPECT_LE(widest, pageWidth + 0.01) << "a band wider than the page was sent";
    EXPECT_LE(tallest, pageHeight + 0.01) << "bands below the page were sent";
    EXPECT_GT(sent, 0);

    // The page is the design's background up to its right and bottom edges.
    const std::string page = codectest::TempPath("wide");
    ASSERT_TRUE(codectest::Shell("pdftoppm -r 36 -png -singlefile " + pdf + " " + page));
    Rgba printed = codectest::MagickPixels(page + ".png");
    ASSERT_GT(printed.width, 200);
    EXPECT_TRUE(Near(At(printed, printed.width - 3, printed.height / 2), kBackground, 12));
    EXPECT_TRUE(Near(At(printed, printed.width / 2, printed.height - 3), kBackground, 12));
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}

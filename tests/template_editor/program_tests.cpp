// The template editor as a program: started on a display of the test's own with fresh user
// folders and a stand-in site, driven through its window (xdotool clicks at the places its
// layout gives) and through the channel the other programs use; read back by screenshots,
// the clipboard and the files it leaves.
#include "PupuProgramFixture.h"

// Start: the caption other programs look for, the workflow strip, and the site's template
// gallery in the embedded browser over the editor.
TEST_F(PupuProgram, StartsWithTheGalleryInTheEmbeddedBrowser)
{
    EXPECT_EQ(editor.WaitForGallery(), kGalleryColour) << editor.Stderr();
    // The stand-in site's gallery does not report designer mode: an ordinary user is offered no
    // 保存模板 until the site reports it.
    ClickInMain(PupuLayout::SaveButton(main.w));
    EXPECT_EQ(editor.Windows().WaitForTitle("保存", 1500), 0u) << "保存模板 offered to an ordinary user";
    ASSERT_TRUE(editor.Send("designerpower"));
    unsigned long save = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            ClickInMain(PupuLayout::SaveButton(main.w));
            return (save = editor.Windows().WaitForTitle("保存", 1000)) != 0;
        },
        10000))
        << "保存模板 in designer mode";
    if (save)
        editor.Keys(save, "key Escape");
    EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("保存", 50) == 0; }, 5000));
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

namespace {

// Whether a browser runs on the display: a process of the program whose DISPLAY it is.
bool BrowserRunsOn(const std::string& display)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = ReadTextFile(entry.path().string() + "/comm");
        if (name.rfind("TesvanIE", 0) != 0)
            continue;
        const std::string environment = ReadTextFile(entry.path().string() + "/environ");
        if (environment.find(std::string("DISPLAY=") + display + '\0') != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// A template sent while the browser is still starting (its window not there yet) shows within
// 15 s, and the browser ends without bringing its gallery over it.
TEST_F(PupuProgram, ATemplateSentWhileTheBrowserStartsStaysShown)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>Old words</span></body></html>");
    auto browserFrame = [] {
        for (const WindowRecord& record : WindowRegistry::List())
            if (record.windowClass == "TesvanIEFrame")
                return true;
        return false;
    };
    // Sent as soon as the editor's channel answers: the editor starts the browser with it.
    bool upBefore = false;
    ASSERT_TRUE(WaitFor([&] {
        upBefore = browserFrame();
        return editor.Send("open|" + folder + "index.htm");
    }, 15000));
    ASSERT_FALSE(upBefore) << "the browser was up before the template was sent";
    EXPECT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
    EXPECT_TRUE(WaitFor([&] { return !BrowserRunsOn(editor.Display()); }, 60000))
        << "the browser stayed over the template";
    EXPECT_EQ(WaitForTemplate(), kTemplateColour) << "the gallery came over the template";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template opened through the channel shows its page; a broken one is refused with a
// message that names it, the file stays as it was, and the editor shows what it showed
// before: the gallery, or the open template with its records (an upload reported for it
// still gives its page code).
TEST_F(PupuProgram, OpensTemplatesAndRefusesABrokenOne)
{
    std::string folder = editor.Root() + "/My Shop/";
    std::string page = "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" target=\"_blank\">"
                       "<img src=\"images/p1.jpg\"></a><span>公告</span></body></html>";
    WriteTextFile(folder + "index.htm", page);
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 40x30 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
    std::string broken = folder + "Broken.pqt";
    WriteTextFile(broken, std::string("\x02\x00\x00\x00\xff\xff\xff", 7));
    std::string before = ReadTextFile(broken);
    auto refused = [&](const char* when) {
        std::string text = TakeMessage();
        EXPECT_NE(text.find("无法打开模板文件:"), std::string::npos) << when << ": " << text;
        EXPECT_NE(text.find(broken), std::string::npos) << when << ": " << text;
        EXPECT_EQ(ReadTextFile(broken), before) << when;
    };

    ASSERT_NO_FATAL_FAILURE(OpenTemplate(broken));
    refused("over the gallery");
    EXPECT_EQ(editor.WaitForGallery(), kGalleryColour) << "the gallery stays: " << editor.Stderr();

    openedAt = editor.Stderr().size();
    ASSERT_TRUE(editor.Send("OPEN|" + folder + "index.htm"));
    ASSERT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
    ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    ASSERT_TRUE(editor.Send("upload|http://" + editor.WebHost() + "/photo/x.jpg"));
    const std::string code = CodeOfStep5();
    ASSERT_NE(code.find("<span>公告</span>"), std::string::npos) << code;

    ASSERT_TRUE(editor.Send("open|" + broken));
    refused("over a template");
    EXPECT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
    EXPECT_EQ(CodeOfStep5(), code) << "the template and its upload stay";
    EXPECT_NE(OpenFromStep(1, kPictureDialog), 0u) << "the page's picture records stay: " << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// After the site reports an upload, step 5 shows the page code with the local picture
// addresses turned into the image host's folder, and "复制此代码" puts it on the clipboard.
TEST_F(PupuProgram, PageCodeGoesToTheClipboardWithUploadedAddresses)
{
    std::string folder = editor.Root() + "/My Shop/";
    std::string local = "file://" + editor.Root() + "/My%20Shop/images/p1.jpg";
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"" + local + "\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));

    // No upload yet: step 5 does nothing.
    ClickStep(4);
    EXPECT_EQ(editor.Windows().WaitForTitle("生成代码", 1000), 0u);

    std::string webHost = editor.WebHost();
    ASSERT_TRUE(editor.Send("upload|http://" + webHost + "/photo/2010/x.jpg"));
    unsigned long dialog = OpenFromStep(4, "生成代码");
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    std::string code = CopyCode(box);
    EXPECT_NE(code.find("<img src=\"http://img." + webHost + "/photo/2010/p1.jpg\">"), std::string::npos) << code;
    EXPECT_EQ(code.find("file://"), std::string::npos) << code;
    EXPECT_NE(code.find("href=\"x.htm\""), std::string::npos) << code;

    // The tutorial opens in the desktop's web browser (xdg-open, here a stand-in that notes
    // what it was given).
    std::string opened = editor.Root() + "/opened.txt";
    WriteTextFile(editor.Root() + "/bin/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + "'\n");
    fs::permissions(editor.Root() + "/bin/xdg-open", fs::perms::owner_all);
    PupuLayout::Box tutorial = PupuLayout::CodeDlg::Tutorial();
    editor.Click(box.x + tutorial.x + 20, box.y + tutorial.CenterY());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, 10000));
    EXPECT_EQ(ReadTextFile(opened), "http://" + webHost + "/qsqs/thread-1629-1-1.html\n");

    // An opener that fails (as xdg-open does with no browser to start) is told, over the dialog.
    WriteTextFile(editor.Root() + "/bin/xdg-open", "#!/bin/sh\nexit 3\n");
    editor.Click(box.x + tutorial.x + 20, box.y + tutorial.CenterY());
    unsigned long told = editor.Windows().WaitForTitle("无法打开教程", 10000);
    ASSERT_NE(told, 0u) << "a failed opener is not told: " << editor.Stderr();
    editor.Windows().RequestClose(told);
    EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("无法打开教程", 50) == 0; }, 10000));
    EXPECT_NE(editor.Windows().WaitForTitle("生成代码", 1000), 0u) << "the code dialog stays";
}

namespace {

// The replacement pictures the crop view wrote into the template's images folder (the page's
// own pictures are p1.jpg and banner.jpg).
std::vector<std::string> Replacements(const std::string& images)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(images))
        if (entry.path().filename() != "p1.jpg" && entry.path().filename() != "banner.jpg")
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

// The page a template file stores, read back by the independent script.
std::string StoredPage(const std::string& pqt)
{
    return Capture("python3 " + std::string(TESVAN_PQT_MAKER) + " readpage '" + pqt + "'");
}

// Format, size and colour space of a picture file as ImageMagick reads it.
std::string PictureFacts(const std::string& path)
{
    return Capture("/usr/bin/identify -format '%m %wx%h %[colorspace]' '" + path + "'");
}

} // namespace

// Step 2: a picture imported into the crop view is cut to the centred frame, scaled to the
// page picture's size and saved as a new JPEG of quality 85 that the page then shows; handed
// to the real designer, it comes back saved after the designer's save.
TEST_F(PupuProgram, ReplacesAPictureThroughTheCropViewAndTheDesigner)
{
    std::string folder = editor.Root() + "/Shop A/";
    std::string images = folder + "images/";
    fs::create_directories(images);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' -quality 95 '" + images + "p1.jpg'").c_str()), 0);
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 gradient:'#20e040-#4020c0' '" + source + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));

    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    namespace Band = PupuLayout::PicBand;
    // The imported picture brings the full layout: the crop view above the band.
    ASSERT_TRUE(ImportIntoPictureDialog(dialog, source));
    PupuLayout::Box box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Replace().CenterX(), box.y + kBandTop + Band::Replace().CenterY());
    ASSERT_TRUE(WaitFor([&] { return Replacements(images).size() == 1; }, 10000)) << editor.Stderr();
    std::string replacement = Replacements(images)[0];
    EXPECT_TRUE(fs::path(replacement).filename().string().size() == 10) << replacement;   // HHMMSS.jpg

    // The frame: the target size centred in the view, over the picture shrunk to fit into it;
    // both are centred, so the cut is the frame's size at the picture's scale around its middle.
    const double scale = std::min(double(PupuLayout::kPicDlgWidth) / 800, double(PupuLayout::kCropViewHeight) / 600);
    const long cutW = std::lround(200 / scale), cutH = std::lround(100 / scale);
    std::string geometry = std::to_string(cutW) + "x" + std::to_string(cutH) + "+" + std::to_string((800 - cutW) / 2) +
                           "+" + std::to_string((600 - cutH) / 2);
    std::string reference = editor.Root() + "/reference.png";
    ASSERT_EQ(std::system(("/usr/bin/convert '" + source + "' -crop " + geometry + " +repage -resize '200x100!' '" +
                           reference + "'").c_str()), 0);
    std::string psnr = Capture("/usr/bin/compare -metric PSNR '" + replacement + "' '" + reference +
                               "' null: 2>&1");
    EXPECT_GE(std::atof(psnr.c_str()), 40.0) << psnr << " crop " << geometry;
    EXPECT_EQ(Capture("/usr/bin/identify -format '%Q %wx%h' '" + replacement + "'"), "85 200x100");

    // The page shows the new picture (of the source's green) in place of the red one.
    EXPECT_TRUE(WaitFor([&] {
        unsigned c = PagePicture();
        return ((c >> 8) & 0xFF) > (c >> 16) + 0x30;
    }, 5000));

    // The replacement goes to the designer, where a blue picture of its size is pasted over
    // it (given again until the designer shows it: its first keys may come before it takes
    // them); the designer saves it back and reports "saveok:", and the page then shows it.
    box = editor.Geometry(dialog);
    auto before = fs::last_write_time(replacement);
    editor.ClickCentre(box, InCompactBand(Band::EditInDesigner()));
    unsigned long designer = editor.Windows().WaitForTitle(kDesignerTitle, 30000);
    ASSERT_NE(designer, 0u) << editor.Stderr();
    const std::string blue = editor.Root() + "/blue.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#0000ff' '" + blue + "'").c_str()), 0);
    ASSERT_EQ(std::system(("DISPLAY=" + editor.Display() + " xclip -selection clipboard -t image/png -i '" + blue +
                           "' >/dev/null 2>&1").c_str()), 0);
    auto designerShowsBlue = [&] {
        const PupuLayout::Box d = editor.Geometry(designer);
        Screenshot shot(editor.Display(), editor.Root() + "/designer.png");
        int blueSeen = 0;
        for (int y = std::max(d.y, 0); y < std::min(d.y + d.h, shot.Height()); y += 2)
            for (int x = std::max(d.x, 0); x < std::min(d.x + d.w, shot.Width()); x += 2)
                blueSeen += IsBlue(shot.Pixel(x, y));
        return blueSeen >= 50 * 25;
    };
    ASSERT_TRUE(WaitFor([&] {
        editor.Keys(designer, "key ctrl+v");
        return WaitFor(designerShowsBlue, 3000);
    }, 30000)) << "the designer shows no pasted picture: " << editor.Stderr();
    // The designer goes aside, clear of the page's picture.
    std::system(("DISPLAY=" + editor.Display() + " xdotool windowmove " + std::to_string(designer) + " 1700 0").c_str());
    editor.Keys(designer, "key ctrl+s");
    EXPECT_TRUE(WaitFor([&] { return fs::last_write_time(replacement) != before; }, 15000)) << editor.Stderr();
    // A JPEG then asks for its options; Esc leaves the file as written.
    unsigned long options = editor.Windows().WaitForTitle("保存设置", 10000);
    EXPECT_NE(options, 0u);
    if (options)
        editor.Keys(options, "key Escape");
    EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kDesignerTitle, 100) == 0; }, 15000))
        << "the designer closes after reporting";
    const std::string saved = Capture("/usr/bin/convert '" + replacement + "' -format '%[hex:p{100,50}]' info:");
    EXPECT_TRUE(!saved.empty() && IsBlue(unsigned(std::stoul(saved, nullptr, 16)))) << "the designer saved " << saved;
    EXPECT_TRUE(WaitFor([&] { return IsBlue(PagePicture()); }, 10000))
        << "the page does not show the picture as the designer saved it: " << std::hex << PagePicture();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

namespace {

bool IsCyan(unsigned c)
{
    return (c >> 16) < 0x20 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) > 0xE0;
}

bool IsYellow(unsigned c)
{
    return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) < 0x20;
}

// Pixels of a colour inside a window's box on the screen.
int PixelsOf(const Screenshot& shot, const PupuLayout::Box& box, bool (*colour)(unsigned))
{
    int n = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, shot.Height()); y++)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, shot.Width()); x++)
            n += colour(shot.Pixel(x, y));
    return n;
}

} // namespace

// "导入图片" as a shop owner: the picture dialog's chooser remembers the folder of the picture
// picked (lastPath88) and starts there the next time, where the picture selected in its list
// shows as a preview; the picture picked goes into the crop view.
TEST_F(PupuProgram, ImportStartsInTheFolderPickedBeforeAndPreviewsThePicture)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    // The list sorts by name: "a" is the first row, "b" the picture typed the first time.
    std::string photos = editor.Root() + "/My Photos";
    fs::create_directories(photos);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 300x200 xc:'#00ffff' '" + photos + "/a.png'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 300x200 xc:'#ffff00' '" + photos + "/b.png'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();

    ASSERT_TRUE(ImportIntoPictureDialog(dialog, photos + "/b.png")) << editor.Stderr();
    std::string registry = ReadTextFile(editor.Root() + "/config/tesvan/registry.ini");
    EXPECT_NE(registry.find("lastPath88=" + photos + "\n"), std::string::npos) << registry;

    // Again: the chooser lists the folder of the first time with its first row selected, and
    // its preview follows the selection down to "b" and back up.
    PupuLayout::Box box = editor.Geometry(dialog);
    editor.Click(box.x + PupuLayout::PicBand::Import().CenterX(),
                 box.y + kBandTop + PupuLayout::PicBand::Import().CenterY());
    unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
    ASSERT_NE(chooser, 0u) << editor.Stderr();
    // The whole thumbnail (207 x 138) in the colour, and none of the other.
    auto previewed = [&](bool (*colour)(unsigned), bool (*other)(unsigned)) {
        int seen = 0, others = 0;
        bool shown = WaitFor([&] {
            Screenshot shot(editor.Display(), editor.Root() + "/chooser.png");
            PupuLayout::Box area = editor.Geometry(chooser);
            seen = PixelsOf(shot, area, colour);
            others = PixelsOf(shot, area, other);
            return seen >= 200 * 130 && others == 0;
        }, 10000);
        EXPECT_TRUE(shown) << seen << " pixels of the picture, " << others << " of the other";
        return shown;
    };
    ASSERT_TRUE(previewed(IsCyan, IsYellow)) << "a.png is not previewed";
    editor.Keys(chooser, "key Down");
    ASSERT_TRUE(previewed(IsYellow, IsCyan)) << "b.png is not previewed";
    editor.Keys(chooser, "key Up");
    ASSERT_TRUE(previewed(IsCyan, IsYellow)) << "a.png is not previewed again";
    editor.Keys(chooser, "key Return");
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("打开", 50) == 0; }, 10000));
    box = editor.Geometry(dialog);
    EXPECT_TRUE(WaitFor([&] {
        return IsCyan(editor.PixelAt(box.x + PupuLayout::kPicDlgWidth / 2, box.y + PupuLayout::kCaptionHeight + PupuLayout::kCropViewHeight / 2));
    }, 10000)) << "the picked picture is not in the crop view";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Step 3: the text typed into the dialog's editor replaces the SPAN of the page on "更新当前",
// as the page code then shows.
TEST_F(PupuProgram, ReplacesATextThroughTheTextDialog)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#2040c0'><span>Old words</span>"
                                        "<p><span>公告</span></p></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));

    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TypeIntoTextEditor(dialog, box, "Old words", "Sale 50")) << editor.Stderr();
    editor.ClickCentre(box, Text::UpdateCurrent());
    // The next record shown is the sign that the first was written.
    EXPECT_TRUE(TextEditorHolds(dialog, box, "公告"));
    editor.ClickCentre(box, Text::Close());

    std::string page = PageCodeOnClipboard();
    EXPECT_NE(page.find("<span>Sale 50"), std::string::npos) << page;
    EXPECT_NE(page.find("<span>公告</span>"), std::string::npos) << page;
    EXPECT_EQ(page.find("Old words"), std::string::npos) << page;
}

namespace {

// The two dialogs with a title bar of their own: the workflow step that opens each, its height
// as it opens and its 退出.
struct RollUpDialog {
    int step;
    const std::string& title;
    int height;
    PupuLayout::Box close;
};
const RollUpDialog kRollUpDialogs[] = {
    {1, kPictureDialog, PupuLayout::PicBandTop(false) + PupuLayout::kPicBandHeight,
     InCompactBand(PupuLayout::PicBand::Close())},
    {2, kTextDialog, PupuLayout::kTextDlgHeight, PupuLayout::TextDlg::Close()},
};

} // namespace

// The picture and text dialogs draw their own title bar with their caption: a double click on it
// rolls the dialog up to the bar and a second one unrolls it, the dialog staying where it is;
// dragging the bar moves the dialog.
TEST_F(PupuProgram, TheDialogsRollUpToTheirTitleBarOnADoubleClick)
{
    ASSERT_NO_FATAL_FAILURE(OpenShopForTheDialogs());

    for (const RollUpDialog& c : kRollUpDialogs) {
        SCOPED_TRACE(c.title);
        unsigned long dialog = OpenFromStep(c.step, c.title);
        ASSERT_NE(dialog, 0u) << editor.Stderr();
        PupuLayout::Box full{};
        ASSERT_TRUE(WaitFor([&] { return (full = editor.Geometry(dialog)).h == c.height; }, 10000)) << full.h;
        // Whole inside the 1024x768 screen the editor runs on.
        EXPECT_TRUE(full.x >= 0 && full.y >= 0 && full.x + full.w <= 1024 && full.y + full.h <= 768)
            << full.x << "," << full.y << " " << full.w << "x" << full.h;
        // The bar shows the caption: text in another colour than the bar's, which its far end shows;
        // right above it lies the page, with no window manager's bar in between.
        {
            Screenshot shot(editor.Display(), editor.Root() + "/bar.png");
            int page = 0;
            for (int x = full.x + 10; x < full.x + 210; x++)
                page += shot.Pixel(x, full.y - 6) == kTemplateColour;
            EXPECT_EQ(page, 200) << "a second title bar over the dialog's own";
            const unsigned bar = shot.Pixel(full.x + full.w - 3, full.y + 3);
            int text = 0;
            for (int y = full.y + 2; y < full.y + PupuLayout::kCaptionHeight - 2; y++)
                for (int x = full.x + 4; x < full.x + 200; x++)
                    text += shot.Pixel(x, y) != bar;
            EXPECT_GT(text, 100) << "no caption on the title bar";
        }

        const int barX = full.x + full.w / 2, barY = full.y + PupuLayout::kCaptionHeight / 2;
        editor.DoubleClick(barX, barY);
        PupuLayout::Box rolled{};
        EXPECT_TRUE(WaitFor([&] { return (rolled = editor.Geometry(dialog)).h == PupuLayout::kCaptionHeight + 3; },
                            10000)) << rolled.h;
        EXPECT_EQ(rolled.x, full.x);
        EXPECT_EQ(rolled.y, full.y);
        EXPECT_EQ(rolled.w, full.w);

        // Elsewhere on the bar: two presses more at the same place may make a triple click.
        editor.DoubleClick(barX + 40, barY);
        PupuLayout::Box unrolled{};
        EXPECT_TRUE(WaitFor([&] { return (unrolled = editor.Geometry(dialog)).h == full.h; }, 10000)) << unrolled.h;
        EXPECT_EQ(unrolled.x, full.x);
        EXPECT_EQ(unrolled.y, full.y);
        EXPECT_EQ(unrolled.w, full.w);

        editor.Drag(barX, barY, barX + 60, barY - 40);
        PupuLayout::Box moved{};
        EXPECT_TRUE(WaitFor([&] {
            moved = editor.Geometry(dialog);
            return moved.x == full.x + 60 && moved.y == full.y - 40;
        }, 10000)) << moved.x << "," << moved.y << " from " << full.x << "," << full.y;
        EXPECT_EQ(moved.h, full.h);

        editor.ClickCentre(editor.Geometry(dialog), c.close);
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(c.title, 100) == 0; }, 10000));
    }
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A dialog closed while rolled up opens whole again, and the first double click on its bar
// rolls it up.
TEST_F(PupuProgram, ADialogClosedRolledUpRollsUpAtOnceWhenOpenedAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenShopForTheDialogs());

    for (const RollUpDialog& c : kRollUpDialogs) {
        SCOPED_TRACE(c.title);
        auto rollUp = [&](unsigned long dialog) {
            const PupuLayout::Box full = editor.Geometry(dialog);
            editor.DoubleClick(full.x + full.w / 2, full.y + PupuLayout::kCaptionHeight / 2);
            return WaitFor([&] { return editor.Geometry(dialog).h == PupuLayout::kCaptionHeight + 3; }, 10000);
        };
        unsigned long dialog = OpenFromStep(c.step, c.title);
        ASSERT_NE(dialog, 0u) << editor.Stderr();
        ASSERT_TRUE(rollUp(dialog));
        editor.Windows().RequestClose(dialog);
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(c.title, 100) == 0; }, 10000));

        dialog = OpenFromStep(c.step, c.title);
        ASSERT_NE(dialog, 0u) << editor.Stderr();
        EXPECT_EQ(editor.Geometry(dialog).h, c.height);
        EXPECT_TRUE(rollUp(dialog)) << "the first double click did not roll the dialog up";
        editor.Windows().RequestClose(dialog);
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(c.title, 100) == 0; }, 10000));
    }
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

namespace {

// The share of a box of the screen (cut to the screen) that shows the colour.
double ShareOf(const Screenshot& shot, PupuLayout::Box box, unsigned colour)
{
    int n = 0, all = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, shot.Height()); y++)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, shot.Width()); x++, all++)
            n += shot.Pixel(x, y) == colour;
    return all ? double(n) / all : 0;
}

PupuLayout::Box Intersect(const PupuLayout::Box& a, const PupuLayout::Box& b)
{
    int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    int r = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return {x, y, std::max(0, r - x), std::max(0, bottom - y)};
}

} // namespace

// What a rolled-up dialog uncovers is the page, drawn at once with no click on it: under the
// dialog's lower part, where its bar was once it is moved, and where the whole dialog was once
// it is unrolled and closed.
TEST_F(PupuProgram, TheRolledUpDialogsUncoverThePageAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenShopForTheDialogs());
    const PupuLayout::Box page = {main.x + area.x, main.y + area.y, area.w, area.h};

    for (const RollUpDialog& c : kRollUpDialogs) {
        SCOPED_TRACE(c.title);
        unsigned long dialog = OpenFromStep(c.step, c.title);
        ASSERT_NE(dialog, 0u) << editor.Stderr();
        const PupuLayout::Box full = editor.Geometry(dialog);
        double share = 0;
        auto pageShows = [&](const PupuLayout::Box& box) {
            return WaitFor([&] {
                Screenshot shot(editor.Display(), editor.Root() + "/uncovered.png");
                return (share = ShareOf(shot, box, kTemplateColour)) > 0.98;
            }, 10000);
        };

        const int barX = full.x + full.w / 2, barY = full.y + PupuLayout::kCaptionHeight / 2;
        editor.DoubleClick(barX, barY);
        ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h == PupuLayout::kCaptionHeight + 3; }, 10000));
        const int rolledBottom = full.y + PupuLayout::kCaptionHeight + 3;
        const PupuLayout::Box lower = Intersect({full.x, rolledBottom, full.w, full.y + full.h - rolledBottom}, page);
        ASSERT_GT(lower.h, 50);
        EXPECT_TRUE(pageShows(lower)) << "under the dialog's lower part: " << share;

        editor.Drag(barX, barY, barX, barY + 100);
        ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).y == full.y + 100; }, 10000));
        EXPECT_TRUE(pageShows(Intersect({full.x, full.y, full.w, PupuLayout::kCaptionHeight + 3}, page)))
            << "where the bar was: " << share;

        editor.DoubleClick(barX + 40, barY + 100);
        ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h == full.h; }, 10000));
        const PupuLayout::Box moved = editor.Geometry(dialog);
        editor.ClickCentre(moved, c.close);
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(c.title, 100) == 0; }, 10000));
        EXPECT_TRUE(pageShows(Intersect(moved, page))) << "where the closed dialog was: " << share;
    }
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// The picture dialog rolled out over a picture to place shows its whole hint: blue words on two
// lines between the crop view and the band, none of them at or past the dialog's right edge.
TEST_F(PupuProgram, ThePictureDialogsHintLiesWhollyInsideIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenShopForTheDialogs());
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 xc:'#20e040' '" + source + "'").c_str()), 0);
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    ASSERT_TRUE(ImportIntoPictureDialog(dialog, source)) << editor.Stderr();
    const PupuLayout::Box box = editor.Geometry(dialog);
    EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= 1024 && box.y + box.h <= 768)
        << box.x << "," << box.y << " " << box.w << "x" << box.h;
    const int top = box.y + PupuLayout::kCaptionHeight + PupuLayout::kCropViewHeight;
    int right = 0, firstLine = 0, secondLine = 0;
    // Read once the dialog has drawn its new layout: both lines show.
    WaitFor([&] {
        Screenshot shot(editor.Display(), editor.Root() + "/hint.png");
        auto blue = [&](int x, int y) {
            unsigned c = shot.Pixel(x, y);
            return (c & 0xFF) > 0x80 && (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60;
        };
        right = firstLine = secondLine = 0;
        for (int y = top; y < top + PupuLayout::kPicHintHeight; y++)
            for (int x = box.x; x < std::min(box.x + box.w, shot.Width()); x++)
                if (blue(x, y)) {
                    right = std::max(right, x);
                    (y < top + PupuLayout::kPicHintHeight / 2 ? firstLine : secondLine)++;
                }
        return firstLine > 50 && secondLine > 50;
    }, 10000);
    EXPECT_GT(firstLine, 50) << "no hint under the crop view";
    EXPECT_GT(secondLine, 50) << "the hint's end is not on a line of its own";
    EXPECT_LT(right, box.x + box.w - 4) << "the hint runs into the dialog's right edge";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// On the 1024x768 screen the editor runs on here, the other windows a person opens from it lie
// whole inside the screen: the message of a page without pictures, the page code, the open and
// save choosers, the text dialog's colour chooser and its 修改链接 box, the page's 另存为 and the
// question 浏览 asks over edits (designer mode offers the last ones).
TEST_F(PupuProgram, ItsOtherWindowsLieInsideTheSmallScreen)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>Old words</span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm", true));

    // The shown windows of the editor.
    auto shown = [&] {
        std::set<unsigned long> ids;
        std::istringstream out(
            Capture("DISPLAY=" + editor.Display() + " xdotool search --onlyvisible --class pupu 2>/dev/null"));
        for (std::string id; out >> id;)
            ids.insert(std::stoul(id));
        return ids;
    };
    // What `open` brings up (titled `title` when one is given), checked to settle inside the
    // screen, then closed with Esc.
    auto check = [&](const std::string& what, const std::function<void()>& open, const std::string& title = {}) {
        SCOPED_TRACE(what);
        const std::set<unsigned long> before = shown();
        open();
        unsigned long window = 0;
        // A chooser may show a window of the toolkit's own before its titled one.
        ASSERT_TRUE(WaitFor([&] {
            for (unsigned long id : shown())
                if (!before.count(id) && editor.Geometry(id).w > 1 &&
                    (title.empty() || editor.Windows().Property(id, "_NET_WM_NAME") == title))
                    window = id;
            return window != 0;
        }, 10000)) << "no window" << (title.empty() ? "" : " titled " + title) << ": " << editor.Stderr();
        PupuLayout::Box box{};
        EXPECT_TRUE(WaitFor([&] {
            box = editor.Geometry(window);
            return box.x >= 0 && box.y >= 0 && box.x + box.w <= 1024 && box.y + box.h <= 768;
        }, 5000)) << box.x << "," << box.y << " " << box.w << "x" << box.h;
        editor.Keys(window, "key Escape");
        EXPECT_TRUE(WaitFor([&] { return !shown().count(window); }, 10000)) << "Esc closes it";
    };

    check("no pictures", [&] { ClickStep(1); });
    ASSERT_TRUE(editor.Send("upload|http://" + editor.WebHost() + "/photo/x.jpg"));
    check("page code", [&] { ClickStep(4); });
    check("open chooser", [&] { ClickInMain(PupuLayout::OpenButton(main.w)); }, "打开");
    check("template save chooser", [&] { ClickInMain(PupuLayout::SaveButton(main.w)); }, "保存");

    unsigned long text = OpenFromStep(2, kTextDialog);
    ASSERT_NE(text, 0u) << editor.Stderr();
    const PupuLayout::Box textBox = editor.Geometry(text);
    check("colour chooser", [&] { editor.ClickCentre(textBox, PupuLayout::TextDlg::Tool(10)); });
    // 修改链接 asks for an address for the words selected in the dialog's editor; given none,
    // the link is not made and the editor says so.
    ASSERT_TRUE(TextEditorHolds(text, textBox, "Old words")) << editor.Stderr();
    check("link box", [&] { editor.ClickCentre(textBox, PupuLayout::TextDlg::Tool(9)); }, "修改链接");
    unsigned long refused = editor.Windows().WaitForTitle("Error", 10000);
    EXPECT_NE(refused, 0u) << "no word of the link not made";
    if (refused) {
        editor.Keys(refused, "key Escape");
        EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("Error", 50) == 0; }, 10000));
    }
    editor.ClickCentre(textBox, PupuLayout::TextDlg::Close());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 50) == 0; }, 10000));

    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计
    check("page save chooser", [&] { AskToSavePage(); }, "另存为");
    ClickInMain(PupuLayout::ViewButton(0));   // 源码: 浏览 then loads the file again over the view
    check("browse question", [&] { ClickInMain(PupuLayout::ViewButton(2)); }, "浏览");
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// The page editor in designer mode: a word made bold with Ctrl+B and a table inserted with
// Ctrl+T in design view; the source view shows the cleaned page (the template's script goes,
// with the report box) and its edits load back; Ctrl+S saves the page. The template's own
// script never ran.
TEST_F(PupuProgram, EditsAPageInDesignAndSourceViews)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm",
                  "<html><head><meta charset='utf-8'><script>document.title='x'</script></head>"
                  "<body style='margin:0;background:#2040c0;font:16px sans-serif'><div>Hello world</div>"
                  "<form>Form text</form><h1>Head</h1><p>Para</p><span>公告</span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm", true));

    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计
    // The first word selected from the line's start, made bold, and a table at the line's end;
    // the source view reads the page once the editor has put the table in.
    ASSERT_TRUE(CaretIntoLine(main.x + 18, main.y + area.y + 9, "Hello world")) << editor.Stderr();
    size_t since = editor.Stderr().size();
    editor.Keys(editor.Window(), "key shift+ctrl+Right ctrl+b End ctrl+t");
    ASSERT_TRUE(WaitForShortcut('T', since)) << editor.Stderr();

    ClickInMain(PupuLayout::ViewButton(0));   // 源码: the cleaning pass reports the script it removed
    unsigned long report = editor.Windows().WaitForTitle("Unsupported Tags", 5000);
    EXPECT_NE(report, 0u) << editor.Stderr();
    if (report) {
        editor.Keys(report, "key Return");
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("Unsupported Tags", 50) == 0; }, 10000));
    }
    ClickInMain(area);
    editor.Keys(editor.Window(), "key ctrl+End");
    editor.Keys(editor.Window(), "type --delay 20 '<div>Added</div>'");
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // back to design: the edited text is the page

    std::string saved = editor.Root() + "/saved.htm";
    ASSERT_NO_FATAL_FAILURE(SavePageAs(saved));
    std::string page = ReadTextFile(saved);
    EXPECT_NE(page.find("<b>Hello</b> world"), std::string::npos) << page;
    EXPECT_NE(page.find("<table border=\"1\" cellpadding=\"3\"><tbody><tr><td><div>&nbsp;</div></td><td>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<div>Added</div>"), std::string::npos) << page;
    // The cleaning pass: the form's tags go, its text stays; headings and paragraphs become DIVs.
    EXPECT_NE(page.find("</table>Form text<div><font size=\"6\"><b>Head</b></font></div>"
                        "<div>&nbsp;</div><div>Para</div><div>&nbsp;</div><span>公告</span>"),
              std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<title>x"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Ctrl+T, Ctrl+R and Ctrl+O in the design view are each one step of Ctrl+Z: words typed into
// the new table go first, then the table; the column goes before the row, and the page is
// then as it was; Ctrl+Y puts the row back. Read back from pages saved with Ctrl+S.
TEST_F(PupuProgram, CtrlZTakesBackAnInsertedTableRowAndColumn)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm",
                  "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#2040c0;"
                  "font:16px sans-serif'><div>Hello</div><table border=1><tr><td>a1</td><td>b1</td></tr>"
                  "</table></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm", true));
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计

    auto count = [](const std::string& page, const std::string& part) {
        size_t n = 0;
        for (size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + 1))
            n++;
        return n;
    };
    auto cells = [&](const std::string& page) {
        return std::to_string(count(page, "<tr>")) + " rows, " + std::to_string(count(page, "<td")) + " cells";
    };
    // The keys once the caret stands in a line of the page, up to the editor's answer to the
    // shortcut of its own among them.
    auto keysIn = [&](int x, int y, const std::string& line, const std::string& keys, char shortcut) {
        ASSERT_TRUE(CaretIntoLine(x, y, line)) << editor.Stderr();
        const size_t since = editor.Stderr().size();
        editor.Keys(editor.Window(), keys);
        ASSERT_TRUE(WaitForShortcut(shortcut, since)) << editor.Stderr();
    };
    // The page saved and read back after keys that act on it as a whole (Ctrl+Z and Ctrl+Y, at
    // any place of the caret): the save's own keys come after them.
    int saves = 0;
    auto step = [&](const std::string& keys) {
        editor.Keys(editor.Window(), keys);
        std::string path = editor.Root() + "/saved" + std::to_string(++saves) + ".htm";
        SavePageAs(path);
        return ReadTextFile(path);
    };

    ASSERT_NO_FATAL_FAILURE(keysIn(main.x + 18, main.y + area.y + 9, "Hello", "key End ctrl+t", 'T'));
    editor.Keys(editor.Window(), "type --delay 30 'Typed'");
    // The words have all landed once the page, selected and copied, holds them: the save's
    // click at the page's foot comes after them.
    ASSERT_TRUE(WaitFor([&] {
        return CopiedBy([&] { editor.Keys(editor.Window(), "key ctrl+a ctrl+c"); }, 3000).find("Typed") !=
               std::string::npos;
    }, 15000)) << "the words typed into the new table do not show";
    std::string table = step("key ctrl+z");
    EXPECT_EQ(count(table, "<table border=\"1\" cellpadding=\"3\">"), 1u) << table;
    EXPECT_EQ(count(table, "Typed"), 0u) << table;

    std::string before = step("key ctrl+z");
    EXPECT_EQ(count(before, "<table"), 1u) << before;
    EXPECT_EQ(cells(before), "1 rows, 2 cells") << before;

    ASSERT_NO_FATAL_FAILURE(keysIn(main.x + 10, main.y + area.y + 30, "a1", "key ctrl+r ctrl+o", 'O'));
    std::string grown = step("");
    EXPECT_EQ(cells(grown), "2 rows, 6 cells") << grown;
    std::string withRow = step("key ctrl+z");
    EXPECT_EQ(cells(withRow), "2 rows, 4 cells") << withRow;
    EXPECT_EQ(step("key ctrl+z"), before);
    EXPECT_EQ(step("key ctrl+y"), withRow);
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template archive the site reports is downloaded under the data folder's temp folder,
// unpacked into a folder of its own (an entry climbing out with "../" is left out) and its
// template opened in the editor.
TEST_F(PupuProgram, OpensTheTemplateOfAReportedArchive)
{
    std::string zip = editor.Root() + "/site/qsqs/upload/a1.zip";
    fs::create_directories(editor.Root() + "/site/qsqs/upload");
    std::string make = "import zipfile,sys\n"
                       "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                       "z.writestr('shop/index.htm',\"<html><body style='margin:0;background:#2040c0'>"
                       "<span>t</span></body></html>\")\n"
                       "z.writestr('../../evil.txt','x')\n"
                       "z.close()\n";
    WriteTextFile(editor.Root() + "/make_zip.py", make);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + editor.Root() + "/make_zip.py' '" + zip + "'").c_str()), 0);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("/qsqs/upload/a1.zip"));
    std::string folder = editor.Root() + "/home/temp/qsqs/upload/a1/";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder + "shop/index.htm"); }, 10000)) << editor.Stderr();
    EXPECT_TRUE(fs::exists(folder + "a1.zip"));
    for (const auto& entry : fs::recursive_directory_iterator(editor.Root()))
        EXPECT_NE(entry.path().filename(), "evil.txt") << entry.path();
    // The browser closes itself after such a report; here the make tab closes it.
    ClickInMain(PupuLayout::MakeTab());
    EXPECT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Step 4: the site's upload page opens in the browser; when the page asks for files, the
// editor fills the browser's upload dialog with the template's pictures and the page sends
// them to the site.
TEST_F(PupuProgram, UploadsTheTemplatePicturesThroughTheBrowser)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 8x8 xc:red '" + folder + "images/a.jpg' && /usr/bin/convert "
                           "-size 8x8 xc:blue '" + folder + "images/b.png'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><span>t</span></body></html>");
    WriteTextFile(editor.Root() + "/site/qsqs/home/cp.php",
                  "<html><body style='margin:0;background:#30a050'><form method='post' enctype='multipart/form-data' "
                  "action='/posted'><input type='file' name='f' multiple onchange='this.form.submit()' "
                  "style='position:absolute;left:0;top:0;width:300px;height:120px'></form></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplate(folder + "index.htm"));
    ASSERT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();

    ClickStep(3);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour) << editor.Stderr();
    PupuLayout::Box browser = PupuLayout::BrowserArea(main.w, main.h);
    auto files = [&] {
        std::string log = editor.ServerLog();
        return log.find("FILE a.jpg") != std::string::npos && log.find("FILE b.png") != std::string::npos;
    };
    auto uploadDialog = [] {
        for (const WindowRecord& record : WindowRegistry::List())
            if (record.windowClass == "#32770")
                return true;
        return false;
    };
    // The page's file field clicked, again while neither the browser's upload dialog nor the
    // files come: a page just drawn may not take the first click.
    EXPECT_TRUE(WaitFor([&] {
        editor.Click(main.x + 150, main.y + browser.y + 60);
        return WaitFor([&] { return uploadDialog() || files(); }, 3000);
    }, 20000)) << "the file field opens no upload dialog: " << editor.Stderr();
    EXPECT_TRUE(WaitFor(files, 12000)) << editor.ServerLog() << editor.Stderr();
    std::string log = editor.ServerLog();
    size_t count = 0;
    for (size_t at = log.find("FILE "); at != std::string::npos; at = log.find("FILE ", at + 1))
        count++;
    EXPECT_EQ(count, 2u) << log;
}

// Step 3 after a text took SPANs out of the page: the next texts still go into the SPANs they
// were found in; a text whose SPAN has gone is written nowhere.
TEST_F(PupuProgram, TextsGoIntoTheSpansTheyWereFoundIn)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><p><span>One <span>inner</span></span></p>"
                                        "<p><span>Two</span></p></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));

    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    // The three records in turn: the outer SPAN, the inner one (gone once the first is
    // written over it, which the editor says), the last SPAN.
    const struct {
        const char* shown;
        const char* words;
        bool gone;
    } records[] = {{"One", "First", false}, {"inner", "Wrong", true}, {"Two", "Third", false}};
    for (const auto& record : records) {
        ASSERT_TRUE(TypeIntoTextEditor(dialog, box, record.shown, record.words)) << record.shown;
        editor.ClickCentre(box, Text::UpdateCurrent());
        if (record.gone) {
            EXPECT_NE(TakeMessage("修改文字").find("已不在页面中"), std::string::npos);
        }
    }
    editor.ClickCentre(box, Text::Close());

    std::string page = PageCodeOnClipboard();
    size_t first = page.find("<span>First");
    EXPECT_NE(first, std::string::npos) << page;
    EXPECT_NE(page.find("<span>Third", first), std::string::npos) << page;
    for (const char* gone : {"Wrong", "Two", "inner"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone << " in " << page;
}

// 退出 clicked at once after 更新: the close is handled while the update still waits on the
// page; the dialog goes after the update has ended, which keeps its text.
TEST_F(PupuProgram, ClosingTheTextDialogDuringAnUpdateKeepsTheUpdate)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><p><span>One</span></p><p><span>Two</span></p></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TypeIntoTextEditor(dialog, box, "One", "First"));
    editor.ClickCentresAtOnce(box, Text::UpdateCurrent(), Text::Close());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 20000)) << editor.Stderr();
    std::string page = PageCodeOnClipboard();
    EXPECT_NE(page.find("<span>First"), std::string::npos) << page;
    EXPECT_NE(page.find("<span>Two"), std::string::npos) << page;
}

// Step 2 replaces a picture and step 3 then rewrites a text beside it: the text lands in the
// page whether the picture stands in a table cell with the text or directly in BODY (only the
// picture's source is written either way), and the page keeps one HEAD.
class PictureThenText : public PupuProgram {
protected:
    void ReplacePictureThenText(const std::string& body)
    {
        std::string source = editor.Root() + "/source.png";
        ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 gradient:'#20e040-#4020c0' '" + source + "'").c_str()), 0);
        std::string folder = WriteShopWithPicture(body);
        ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));

        unsigned long pictures = OpenFromStep(1, kPictureDialog);
        ASSERT_NE(pictures, 0u) << editor.Stderr();
        ASSERT_TRUE(ImportIntoPictureDialog(pictures, source));
        PupuLayout::Box box = editor.Geometry(pictures);
        namespace Band = PupuLayout::PicBand;
        editor.Click(box.x + Band::Replace().CenterX(), box.y + kBandTop + Band::Replace().CenterY());
        ASSERT_TRUE(WaitFor([&] { return Replacements(folder + "images").size() == 1; }, 10000)) << editor.Stderr();
        ASSERT_TRUE(WaitFor([&] { return editor.Geometry(pictures).h < kBandTop; }, 10000));
        editor.ClickCentre(editor.Geometry(pictures), InCompactBand(Band::Close()));
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));

        unsigned long texts = OpenFromStep(2, kTextDialog);
        ASSERT_NE(texts, 0u) << editor.Stderr();
        box = editor.Geometry(texts);
        namespace Text = PupuLayout::TextDlg;
        ASSERT_TRUE(TypeIntoTextEditor(texts, box, "99", "Price NEW")) << editor.Stderr();
        editor.ClickCentre(box, Text::UpdateCurrent());
        editor.ClickCentre(box, Text::SaveAndClose());
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000));

        std::string code = PageCodeOnClipboard();
        EXPECT_NE(code.find("Price NEW"), std::string::npos) << code;
        EXPECT_EQ(code.find("价格"), std::string::npos) << code;
        EXPECT_EQ(code.find("<head"), code.rfind("<head")) << code;
        EXPECT_NE(code.find(fs::path(Replacements(folder + "images")[0]).filename().string()), std::string::npos)
            << code;
    }
};

TEST_F(PictureThenText, InATableCell)
{
    ReplacePictureThenText("<table><tr><td><img src=images/p1.jpg><br><a href=item1.htm>详情</a><br>"
                           "<span>价格 99 元</span></td></tr></table>");
}

TEST_F(PictureThenText, DirectlyInBody)
{
    ReplacePictureThenText("<img src=images/p1.jpg><br><a href=item1.htm>详情</a><br><span>价格 99 元</span>");
}

// Steps 2, 3 and 2 again, each left with its default 保存并退出, on a price in a picture's
// table cell: the pictures come from a GIF and a palette PNG (written as RGB JPEGs), another
// text is given a background colour (a SPAN more in the page) before the price is typed over,
// and the second replacement and the second 保存并退出 keep the price as typed. The template
// saved at the end is read back by the independent script.
class KeepsWhatWasTyped : public PupuProgram {
protected:
    void SetUp() override
    {
        PupuProgram::SetUp();
        folder = editor.Root() + "/Shop/";
        images = folder + "images/";
        fs::create_directories(images);
        ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + images + "p1.jpg'").c_str()), 0);
    }

    // The page opened in designer mode (for 保存模板) and settled, its first picture shown.
    void OpenPage(const std::string& body, const std::string& head = "<meta charset='utf-8'>")
    {
        WriteTextFile(folder + "index.htm", "<html><head>" + head + "</head><body style='margin:0;"
                                            "background:#2040c0'>" + body + "</body></html>");
        ASSERT_NO_FATAL_FAILURE(OpenTemplate(folder + "index.htm", true));
        ASSERT_TRUE(WaitFor([&] { return IsRed(PagePicture()); }, 15000)) << "the page's picture";
        ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    }

    // 导入图片 and 更换图片 in the open picture dialog: the new JPEG it wrote, as ImageMagick
    // reads it, with no message shown.
    std::string ReplaceFrom(unsigned long dialog, const std::string& source)
    {
        size_t before = Replacements(images).size();
        if (!ImportIntoPictureDialog(dialog, source))
            return "no import";
        PupuLayout::Box box = editor.Geometry(dialog);
        namespace Band = PupuLayout::PicBand;
        editor.Click(box.x + Band::Replace().CenterX(), box.y + kBandTop + Band::Replace().CenterY());
        if (!WaitFor([&] { return Replacements(images).size() == before + 1; }, 10000))
            return "no replacement; message: " + TakeMessage();
        EXPECT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h < kBandTop; }, 10000));
        EXPECT_EQ(editor.Windows().WaitForTitle(kPictureMessage, 200), 0u);
        return PictureFacts(Newest());
    }

    std::string Newest()
    {
        auto all = Replacements(images);
        auto newest = std::max_element(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        return newest == all.end() ? "" : *newest;
    }

    void SaveAndClosePictures(unsigned long dialog)
    {
        editor.ClickCentre(editor.Geometry(dialog), InCompactBand(PupuLayout::PicBand::SaveAndClose()));
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));
    }

    // The template saved through 保存模板 and its page read back.
    std::string SavedPage()
    {
        std::string saved = editor.Root() + "/saved.pqt";
        SaveTemplateAs(saved);
        return StoredPage(saved);
    }

    std::string folder, images;
};

TEST_F(KeepsWhatWasTyped, ThePriceBesideAPictureThroughSteps2Then3Then2)
{
    ASSERT_NO_FATAL_FAILURE(OpenPage("<table><tr><td><img src=images/p1.jpg><br><a href=item1.htm>详情</a><br>"
                                     "<span>价格 99 元</span></td></tr></table><span>店铺公告</span>"));
    std::string gif = editor.Root() + "/source.gif", png = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 400x300 gradient:'#20e040-#4020c0' -colors 32 '" + gif + "'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 400x300 xc:'#e0e020' -fill '#2020e0' -draw 'rectangle 0,0 199,299' "
                           "PNG8:'" + png + "'").c_str()), 0);
    for (const std::string& picture : {gif, png})
        ASSERT_NE(Capture("/usr/bin/identify -format '%r' '" + picture + "'").find("PseudoClass"), std::string::npos)
            << picture << " has a palette";

    unsigned long pictures = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(pictures, 0u) << editor.Stderr();
    EXPECT_EQ(ReplaceFrom(pictures, gif), "JPEG 200x100 sRGB") << editor.Stderr();
    std::string first = Newest();
    ASSERT_NO_FATAL_FAILURE(SaveAndClosePictures(pictures));

    // Step 3: the other text first gets a background colour (the colour chooser's own choice,
    // black), then the price is typed over.
    unsigned long texts = OpenFromStep(2, kTextDialog);
    ASSERT_NE(texts, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(texts);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TextEditorHolds(texts, box, "99")) << editor.Stderr();
    editor.ClickCentre(box, Text::Next());
    ASSERT_TRUE(TextEditorHolds(texts, box, "店铺公告")) << editor.Stderr();
    std::set<unsigned long> before = TitledWindows();
    editor.ClickCentre(box, Text::Tool(11));
    unsigned long chooser = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (unsigned long w : TitledWindows())
            if (!before.count(w))
                chooser = w;
        return chooser != 0;
    }, 10000)) << "no colour chooser";
    // Its own choice taken with Return, given again while it stays: a key that comes before the
    // chooser takes the focus is lost.
    ASSERT_TRUE(WaitFor([&] {
        editor.Keys(chooser, "key Return");
        return WaitFor([&] { return TitledWindows().count(chooser) == 0; }, 3000);
    }, 20000)) << "the colour chooser stays";
    editor.ClickCentre(box, Text::UpdateCurrent());
    ASSERT_TRUE(TypeIntoTextEditor(texts, box, "99", "Price NEW")) << editor.Stderr();
    editor.ClickCentre(box, Text::UpdateCurrent());
    ASSERT_TRUE(TextEditorHolds(texts, box, "店铺公告"));
    editor.ClickCentre(box, Text::SaveAndClose());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000));

    // Step 2 again: a second replacement, and 保存并退出 once more.
    pictures = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(pictures, 0u) << editor.Stderr();
    EXPECT_EQ(ReplaceFrom(pictures, png), "JPEG 200x100 sRGB") << editor.Stderr();
    std::string second = Newest();
    ASSERT_NE(second, first);
    // The palette's blue half and yellow half, cut and scaled, as they were.
    std::string colours = Capture("/usr/bin/convert '" + second + "' -format '%[pixel:p{20,50}] %[pixel:p{180,50}]' info:");
    EXPECT_EQ(colours.find("gray"), std::string::npos) << colours;
    ASSERT_NO_FATAL_FAILURE(SaveAndClosePictures(pictures));

    std::string page = SavedPage();
    EXPECT_NE(page.find("Price NEW"), std::string::npos) << page;
    EXPECT_EQ(page.find("价格"), std::string::npos) << page;
    EXPECT_NE(page.find("background-color"), std::string::npos) << page;
    EXPECT_NE(page.find("店铺公告"), std::string::npos) << page;
    EXPECT_NE(page.find("images/" + fs::path(second).filename().string()), std::string::npos) << page;
    EXPECT_EQ(page.find(fs::path(first).filename().string()), std::string::npos) << page;
    EXPECT_EQ(page.find("p1.jpg"), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"item1.htm\">详情"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A banner directly in BODY after a linked product picture is a record of its own: step 2
// shows it (blue, not the product's red) and replaces it, leaving the product picture and
// its link.
TEST_F(KeepsWhatWasTyped, ABannerDirectlyInBodyIsItsOwnRecord)
{
    ASSERT_EQ(std::system(("/usr/bin/convert -size 300x60 xc:'#0000ff' '" + images + "banner.jpg'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenPage("<a href=\"p.htm\"><img src=\"images/p1.jpg\"></a><img src=\"images/banner.jpg\">"));
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 xc:'#20e040' '" + source + "'").c_str()), 0);

    unsigned long pictures = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(pictures, 0u) << editor.Stderr();
    namespace Band = PupuLayout::PicBand;
    auto oldBox = [&] {
        PupuLayout::Box b = editor.Geometry(pictures);
        return editor.PixelAt(b.x + Band::OldBox().CenterX(), b.y + InCompactBand(Band::OldBox()).CenterY());
    };
    ASSERT_TRUE(WaitFor([&] { return IsRed(oldBox()); }, 5000));
    editor.ClickCentre(editor.Geometry(pictures), InCompactBand(Band::Next()));
    EXPECT_TRUE(WaitFor([&] { return IsBlue(oldBox()); }, 5000)) << std::hex << oldBox();
    EXPECT_EQ(ReplaceFrom(pictures, source), "JPEG 300x60 sRGB") << editor.Stderr();
    ASSERT_NO_FATAL_FAILURE(SaveAndClosePictures(pictures));

    std::string page = SavedPage();
    EXPECT_NE(page.find("<a href=\"p.htm\"><img src=\"images/p1.jpg\"></a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("banner.jpg"), std::string::npos) << page;
    EXPECT_NE(page.find("images/" + fs::path(Newest()).filename().string()), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// 图片链接 changes the link a picture lies in; a banner directly in BODY has none to change, and
// its field takes no address (which the page would never get).
TEST_F(KeepsWhatWasTyped, OnlyAPictureWithALinkTakesANewLink)
{
    ASSERT_EQ(std::system(("/usr/bin/convert -size 300x60 xc:'#0000ff' '" + images + "banner.jpg'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenPage("<a href=\"p.htm\"><img src=\"images/p1.jpg\"></a><img src=\"images/banner.jpg\">"));
    unsigned long pictures = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(pictures, 0u) << editor.Stderr();
    namespace Band = PupuLayout::PicBand;
    auto oldBox = [&] {
        PupuLayout::Box b = editor.Geometry(pictures);
        return editor.PixelAt(b.x + Band::OldBox().CenterX(), b.y + InCompactBand(Band::OldBox()).CenterY());
    };
    // The link field given an address, and what it holds then (selected and copied).
    auto typeLink = [&](const std::string& address) {
        editor.ClickCentre(editor.Geometry(pictures), InCompactBand(Band::Link()));
        editor.Keys(pictures, "key ctrl+a");
        editor.Keys(pictures, "type --delay 30 '" + address + "'");
        return CopiedBy([&] { editor.Keys(pictures, "key ctrl+a key ctrl+c"); });
    };
    ASSERT_TRUE(WaitFor([&] { return IsRed(oldBox()); }, 5000));
    EXPECT_EQ(typeLink("shop2.htm"), "shop2.htm");
    editor.ClickCentre(editor.Geometry(pictures), InCompactBand(Band::Next()));
    ASSERT_TRUE(WaitFor([&] { return IsBlue(oldBox()); }, 5000)) << std::hex << oldBox();
    EXPECT_EQ(typeLink("shop3.htm").find("shop3.htm"), std::string::npos) << "the banner's link field took an address";
    ASSERT_NO_FATAL_FAILURE(SaveAndClosePictures(pictures));

    std::string page = SavedPage();
    EXPECT_NE(page.find("<a href=\"shop2.htm\"><img src=\"images/p1.jpg\"></a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("shop3.htm"), std::string::npos) << page;
    EXPECT_NE(page.find("<img src=\"images/banner.jpg\">"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A page with a script policy of its own: step 2 finds its picture, and 保存模板 writes the
// page, its policy kept.
TEST_F(KeepsWhatWasTyped, APageWithItsOwnScriptPolicy)
{
    ASSERT_NO_FATAL_FAILURE(OpenPage("<a href=\"x.htm\"><img src=\"images/p1.jpg\"></a><span>公告</span>",
                                     "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">"));
    unsigned long pictures = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(pictures, 0u) << "message instead: " << TakeMessage() << editor.Stderr();
    editor.ClickCentre(editor.Geometry(pictures), InCompactBand(PupuLayout::PicBand::Close()));
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));

    std::string page = SavedPage();
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"x.htm\"><img src=\"images/p1.jpg\"></a><span>公告</span>"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("pupu-guard"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Two picture dialogs open: the designer's "saveok:" reloads the picture of the dialog that
// handed it over, not of the dialog opened last.
TEST_F(PupuProgram, SaveOkReachesTheDialogThatHandedThePictureOver)
{
    std::string folder = editor.Root() + "/Shop/";
    std::string picture = folder + "images/p1.jpg";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + picture + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));

    namespace Band = PupuLayout::PicBand;
    unsigned long first = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(first, 0u) << editor.Stderr();
    editor.ClickCentre(editor.Geometry(first), InCompactBand(Band::EditInDesigner()));
    unsigned long designer = editor.Windows().WaitForTitle(kDesignerTitle, 30000);
    ASSERT_NE(designer, 0u) << editor.Stderr();
    // The designer's window goes aside, the first dialog above the place of the second, clear
    // of the page's picture.
    std::system(("DISPLAY=" + editor.Display() + " xdotool windowmove " + std::to_string(designer) + " 1700 0").c_str());
    std::system(("DISPLAY=" + editor.Display() + " xdotool windowmove " + std::to_string(first) + " 0 " +
                 std::to_string(main.y + area.y + 120)).c_str());

    ClickStep(1);
    unsigned long second = editor.Windows().WaitForTitle(kPictureDialog, 10000, first);
    ASSERT_NE(second, 0u) << editor.Stderr();
    auto oldBox = [&](unsigned long dialog) {
        PupuLayout::Box b = editor.Geometry(dialog);
        return editor.PixelAt(b.x + Band::OldBox().CenterX(), b.y + InCompactBand(Band::OldBox()).CenterY());
    };
    ASSERT_TRUE(IsRed(oldBox(first)));
    ASSERT_TRUE(WaitFor([&] { return IsRed(oldBox(second)); }, 10000));

    // What the designer does on its save: the picture changes on disk and "saveok:" follows.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#0000ff' '" + picture + "'").c_str()), 0);
    ASSERT_TRUE(editor.Send("saveok:" + picture));
    EXPECT_TRUE(WaitFor([&] { return IsBlue(oldBox(first)); }, 5000));
    EXPECT_TRUE(IsRed(oldBox(second)));
    // The page shows the picture as saved.
    EXPECT_TRUE(WaitFor([&] { return IsBlue(PagePicture()); }, 5000));
    editor.Windows().RequestClose(designer);
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A page picture that cannot be read is reported and nothing replaces it (the size of the
// picture shown before it does not carry over); a replacement that cannot be saved is reported
// and the page keeps its picture.
TEST_F(PupuProgram, UnreadableAndUnsavedPicturesAreReported)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "pics");
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "pics/p1.jpg'").c_str()), 0);
    WriteTextFile(folder + "pics/bad.jpg", "not a picture");
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 xc:'#20e040' '" + source + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"pics/p1.jpg\"></a><a href=\"y.htm\" "
                                        "target=\"_blank\"><img src=\"pics/bad.jpg\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));

    namespace Band = PupuLayout::PicBand;
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    auto replace = [&] {
        PupuLayout::Box box = editor.Geometry(dialog);
        editor.Click(box.x + Band::Replace().CenterX(), box.y + kBandTop + Band::Replace().CenterY());
    };

    // The second picture cannot be read: said so, and replacing it does nothing.
    PupuLayout::Box box = editor.Geometry(dialog);
    editor.ClickCentre(box, InCompactBand(Band::Next()));
    unsigned long message = editor.Windows().WaitForTitle(kPictureMessage, 10000);
    ASSERT_NE(message, 0u) << editor.Stderr();
    ASSERT_TRUE(CloseMessageBox(message, kPictureMessage));
    ASSERT_TRUE(ImportIntoPictureDialog(dialog, source)) << editor.Stderr();
    box = editor.Geometry(dialog);
    replace();
    // 上一张 after it: once the dialog answers that click with its compact layout it has handled
    // 更换图片, which did nothing: it wrote no file and showed no message (which would have held
    // the click back).
    editor.Click(box.x + Band::Previous().CenterX(), box.y + kBandTop + Band::Previous().CenterY());
    ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h < kBandTop; }, 10000)) << "上一张 is not answered";
    EXPECT_TRUE(fs::is_empty(folder + "images"));
    EXPECT_EQ(editor.Windows().WaitForTitle(kPictureMessage, 200), 0u);

    // The first picture, with no folder to save its replacement in.
    fs::remove_all(folder + "images");
    WriteTextFile(folder + "images", "in the way");
    ASSERT_TRUE(ImportIntoPictureDialog(dialog, source)) << editor.Stderr();
    replace();
    message = editor.Windows().WaitForTitle(kPictureMessage, 10000);
    EXPECT_NE(message, 0u) << editor.Stderr();
    if (message) {
        EXPECT_TRUE(CloseMessageBox(message, kPictureMessage));
    }
    EXPECT_EQ(ReadTextFile(folder + "images"), "in the way");
    // The page still shows its own picture.
    editor.ClickCentre(editor.Geometry(dialog), InCompactBand(Band::Close()));
    std::string code = PageCodeOnClipboard();
    EXPECT_NE(code.find("src=\"pics/p1.jpg\""), std::string::npos) << code;
    EXPECT_EQ(code.find("/photo/"), std::string::npos) << code;
}

// A replacement that could not be saved leaves the imported picture and its frame as they
// were: with the folder back, 更换图片 once more writes the same cut.
TEST_F(PupuProgram, AReplacementThatFailedCanBeMadeAgain)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "pics");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "pics/p1.jpg'").c_str()), 0);
    WriteTextFile(folder + "images", "in the way");
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 gradient:'#20e040-#4020c0' '" + source + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\">"
                                        "<img src=\"pics/p1.jpg\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));
    namespace Band = PupuLayout::PicBand;
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    ASSERT_TRUE(ImportIntoPictureDialog(dialog, source));
    PupuLayout::Box box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Replace().CenterX(), box.y + kBandTop + Band::Replace().CenterY());
    unsigned long message = editor.Windows().WaitForTitle(kPictureMessage, 10000);
    ASSERT_NE(message, 0u) << editor.Stderr();
    ASSERT_TRUE(CloseMessageBox(message, kPictureMessage));

    fs::remove(folder + "images");
    fs::create_directories(folder + "images");
    editor.ClickCentre(editor.Geometry(dialog), InCompactBand(Band::Replace()));
    ASSERT_TRUE(WaitFor([&] { return Replacements(folder + "images").size() == 1; }, 10000))
        << "message: " << TakeMessage() << editor.Stderr();
    std::string replacement = Replacements(folder + "images")[0];
    EXPECT_EQ(PictureFacts(replacement), "JPEG 200x100 sRGB");
    // The centred cut of the gradient, as the first attempt would have written it.
    const double scale = std::min(double(PupuLayout::kPicDlgWidth) / 800, double(PupuLayout::kCropViewHeight) / 600);
    const long cutW = std::lround(200 / scale), cutH = std::lround(100 / scale);
    std::string reference = editor.Root() + "/reference.png";
    ASSERT_EQ(std::system(("/usr/bin/convert '" + source + "' -crop " + std::to_string(cutW) + "x" + std::to_string(cutH) +
                           "+" + std::to_string((800 - cutW) / 2) + "+" + std::to_string((600 - cutH) / 2) +
                           " +repage -resize '200x100!' '" + reference + "'").c_str()), 0);
    std::string psnr = Capture("/usr/bin/compare -metric PSNR '" + replacement + "' '" + reference + "' null: 2>&1");
    EXPECT_GE(std::atof(psnr.c_str()), 40.0) << psnr;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// The first template is loaded a second time a while after it opened, but never over edits: a
// word typed into the page in the design view before then stays. The load is made due at three
// times what opening the page and typing the word took in a first run on the machine as busy as
// it is now, and the word counts as typed before it while the editor's note of its decision is
// still to come once the line reads the word back. Each load of the page asks the stand-in site
// for a picture of its own.
TEST_F(PupuProgram, TheSecondLoadOfTheFirstTemplateKeepsEdits)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0;font:16px sans-serif'><div>Hello</div><img src=\"http://" +
                                            editor.WebHost() + "/loads/mark.png\"></body></html>");
    auto loads = [&] { return Occurrences(editor.ServerLog(), "GET /loads/mark.png"); };
    auto decided = [&](size_t since) {
        const std::string notes = editor.Stderr();
        return notes.find(kReloadedNote, since) != std::string::npos || notes.find(kKeptNote, since) != std::string::npos;
    };
    // The page opened and the word typed, from the template sent to the word shown.
    auto openAndType = [&] {
        const auto sent = std::chrono::steady_clock::now();
        const size_t before = loads();
        OpenTemplate(folder + "index.htm", true);
        EXPECT_TRUE(WaitFor([&] { return loads() > before; }, 15000)) << editor.ServerLog();
        EXPECT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
        EXPECT_TRUE(TypeAtEndOfFirstLine("Hello", " kept")) << editor.Stderr();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    };
    const auto took = openAndType();
    ASSERT_FALSE(HasFailure());
    const auto reload = 3 * took;
    ASSERT_TRUE(editor.Restart({"TESVAN_FIRST_RELOAD_MS=" + std::to_string(reload.count())})) << editor.Stderr();
    const size_t since = editor.Stderr().size();
    openAndType();
    ASSERT_FALSE(HasFailure());
    // The design view loads the page too: what counts is that no load comes after the word.
    const size_t typed = loads();
    ASSERT_FALSE(decided(since)) << "the word came after the second load was due, " << reload.count() << " ms on";

    ASSERT_TRUE(WaitFor([&] { return decided(since); }, 60000)) << editor.Stderr();
    EXPECT_EQ(editor.Stderr().find(kReloadedNote, since), std::string::npos) << "loaded again over the word";
    unsigned long save = AskToSavePage();
    ASSERT_NE(save, 0u) << editor.Stderr();
    std::string saved = editor.Root() + "/saved.htm";
    ASSERT_NO_FATAL_FAILURE(SaveThrough(save, saved));
    EXPECT_NE(ReadTextFile(saved).find("Hello kept"), std::string::npos) << ReadTextFile(saved) << editor.Stderr();
    EXPECT_EQ(loads(), typed) << "the page was loaded again over the word";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template file written by an independent script opens with its picture shown from the
// file's own folder; saved again unchanged ("保存模板" in designer mode) it has the same bytes.
TEST_F(PupuProgram, OpensAnIndependentTemplateFileAndSavesTheSameBytes)
{
    std::string fixture;
    ASSERT_NO_FATAL_FAILURE(WriteIndependentTemplate(fixture));
    EXPECT_EQ(Capture("xxd -l 5 -p '" + fixture + "'"), "0100000006\n");   // one record, then "x1.htm"
    ASSERT_NO_FATAL_FAILURE(OpenTemplate(fixture, true));
    EXPECT_TRUE(WaitFor([&] { return IsRed(PagePicture()); }, 15000)) << editor.Stderr();
    ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();

    std::string saved = editor.Root() + "/saved.pqt";
    ASSERT_NO_FATAL_FAILURE(SaveTemplateAs(saved));
    EXPECT_EQ(Capture("cmp '" + fixture + "' '" + saved + "' 2>&1"), "")
        << Capture("xxd '" + saved + "' | head -40");
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template whose page carries a script in its head, an onload handler and a "javascript:"
// link, and a text with GBK's user-defined character 0xAAA1: it opens, none of its page code
// runs (the stand-in site sees the page's picture fetched but no beacon, also after the link
// is clicked), and saved again unchanged it has the same bytes, scripts and character kept.
TEST_F(PupuProgram, KeepsPageScriptsWithoutRunningThemAndSavesTheSameBytes)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder);
    std::string fixture = folder + "Scripts.pqt";
    ASSERT_EQ(std::system(("python3 " + std::string(TESVAN_PQT_MAKER) + " scripts '" + fixture + "' " +
                           editor.WebHost()).c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(fixture, true));
    EXPECT_TRUE(WaitFor([&] { return editor.ServerLog().find("/control.png") != std::string::npos; }, 5000))
        << editor.ServerLog();
    // The link lies at the page's top left. Clicked, it is watched a moment as a person would:
    // a link that ran its code would ask the site for the beacon within it. This pause waits for
    // nothing to happen, so no event can stand in for it.
    editor.Click(main.x + 8, main.y + area.y + 6);
    std::this_thread::sleep_for(Scaled(1000));
    EXPECT_EQ(WaitForTemplate(), kTemplateColour);

    std::string saved = editor.Root() + "/saved.pqt";
    ASSERT_NO_FATAL_FAILURE(SaveTemplateAs(saved));
    EXPECT_EQ(Capture("cmp '" + fixture + "' '" + saved + "' 2>&1"), "")
        << Capture("xxd '" + saved + "' | head -40");
    EXPECT_EQ(editor.ServerLog().find("/beacon/"), std::string::npos) << editor.ServerLog();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Pages whose scripts stand before, around or in place of their HEAD: none runs, opened as a
// template by an ordinary user or as a page in designer mode (the stand-in site sees each
// page's picture fetched and no beacon).
class ScriptPages : public PupuProgram {
protected:
    void OpenEach(bool asTemplate)
    {
        const std::string host = editor.WebHost();
        auto beacon = [&](int n) { return "new Image().src='http://" + host + "/beacon/" + std::to_string(n) + "'"; };
        auto seen = [&](int n) { return "<img src=\"http://" + host + "/seen/" + std::to_string(n) + ".png\">"; };
        const std::string style = " style=\"margin:0;background:#2040c0\"";
        const std::string pages[] = {
            "<html><img src=missing.png onerror=\"" + beacon(1) + "\"><head></head><body" + style + ">" + seen(1),
            "<title><head></title><script>" + beacon(2) + "</script><body" + style + ">" + seen(2),
            "<html lang=\"<head>\"><script>" + beacon(3) + "</script><body" + style + ">" + seen(3),
            "x<html><head><script>" + beacon(4) + "</script></head><body" + style + ">" + seen(4),
            "<html><body onload=\"" + beacon(5) + "\"" + style + "><head>" + seen(5),
        };
        std::string folder = editor.Root() + "/Shop/";
        fs::create_directories(folder);
        ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
        if (!asTemplate) {
            ASSERT_TRUE(editor.Send("designerpower"));
        }
        for (int n = 1; n <= 5; n++) {
            std::string page = folder + "page" + std::to_string(n) + ".htm";
            WriteTextFile(page, pages[n - 1]);
            std::string opened = page;
            if (asTemplate) {
                opened = folder + "page" + std::to_string(n) + ".pqt";
                ASSERT_EQ(std::system(("python3 " + std::string(TESVAN_PQT_MAKER) + " raw '" + opened + "' '" + page +
                                       "'").c_str()), 0);
            }
            openedAt = editor.Stderr().size();
            ASSERT_TRUE(editor.Send("open|" + opened));
            std::string mark = "/seen/" + std::to_string(n) + ".png";
            EXPECT_TRUE(WaitFor([&] { return editor.ServerLog().find(mark) != std::string::npos; }, 15000))
                << n << ": " << editor.ServerLog();
        }
        // The last page had time to run anything it would: it is scanned, past the second load
        // of the first one.
        EXPECT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
        EXPECT_EQ(editor.ServerLog().find("/beacon/"), std::string::npos) << editor.ServerLog();
        EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
    }
};

TEST_F(ScriptPages, RunNothingAsTemplates) { OpenEach(true); }

TEST_F(ScriptPages, RunNothingAsPagesInDesignerMode) { OpenEach(false); }

// An undeclared GBK page opens with its Chinese and goes into a template as that Chinese; a
// page that declares gb2312 (after a script that names utf-8), saved with Ctrl+S, is written in
// GB18030 bytes and reads back.
TEST_F(PupuProgram, UndeclaredAndGb2312PagesKeepTheirChinese)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder);
    const std::string gbkPage = folder + "gbk.htm";
    const std::string body = "<body style=\"margin:0;background:#2040c0\"><span>店铺公告 𠀀 ✓ €</span></body>";
    auto writeAs = [&](const std::string& path, const std::string& html, const char* charset) {
        WriteTextFile(path + ".utf8", html);
        ASSERT_EQ(std::system(("iconv -f UTF-8 -t " + std::string(charset) + " '" + path + ".utf8' > '" + path + "'").c_str()),
                  0);
    };
    ASSERT_NO_FATAL_FAILURE(writeAs(gbkPage, "<html><head><title>t</title></head>" + body + "</html>", "GB18030"));
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(gbkPage, true));
    std::string saved = editor.Root() + "/saved.pqt";
    ASSERT_NO_FATAL_FAILURE(SaveTemplateAs(saved));
    // The file's integers and length prefixes are no text: iconv skips what is not GB18030.
    std::string page = Capture("iconv -c -f GB18030 -t UTF-8 '" + saved + "' 2>/dev/null");
    EXPECT_NE(page.find("店铺公告 𠀀 ✓ €"), std::string::npos) << page;
    EXPECT_EQ(page.find("&#"), std::string::npos) << page;

    const std::string declared = folder + "declared.htm";
    // A script's charset before the page's own meta is no declaration of the page.
    ASSERT_NO_FATAL_FAILURE(writeAs(declared, "<html><head><script type=\"text/javascript\" charset=\"utf-8\">"
                                              "</script><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                              "charset=gb2312\"></head>" + body + "</html>", "GB18030"));
    openedAt = editor.Stderr().size();
    ASSERT_TRUE(editor.Send("open|" + declared));
    ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计: Ctrl+S belongs to the design view
    std::string copy = editor.Root() + "/copy.htm";
    ASSERT_NO_FATAL_FAILURE(SavePageAs(copy));
    std::string text = Capture("iconv -f GB18030 -t UTF-8 '" + copy + "'");
    EXPECT_NE(text.find("店铺公告 𠀀 ✓ €"), std::string::npos) << Capture("xxd '" + copy + "' | head");
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "no U+FFFD: " << text;
    EXPECT_NE(text.find("charset=gb2312"), std::string::npos) << text;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// 保存模板 with a name typed without an extension saves NAME.pqt, which 打开文件's filter shows.
TEST_F(PupuProgram, ATemplateNameWithoutExtensionGetsPqt)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>公告</span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm", true));
    ClickInMain(PupuLayout::SaveButton(main.w));
    unsigned long save = editor.Windows().WaitForTitle("保存", 10000);
    ASSERT_NE(save, 0u) << editor.Stderr();
    const std::string typed = editor.Root() + "/mine";
    ASSERT_TRUE(TypeIntoChooser(save, typed)) << editor.Stderr();
    editor.Keys(save, "key Return");
    if (!WaitFor([&] { return fs::exists(typed + ".pqt"); }, 3000) && editor.Windows().WaitForTitle("保存", 100))
        editor.Keys(save, "key Return");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(typed + ".pqt"); }, 10000)) << editor.Stderr();
    EXPECT_FALSE(fs::exists(typed));
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A page that asks to be refreshed with a page of the site a second after it shows stays in
// the editor: the site is never asked for that page.
TEST_F(PupuProgram, APagesRefreshDoesNotNavigate)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(editor.Root() + "/site/refreshed.htm", "<html><body style='background:#30a050'>x</body></html>");
    WriteTextFile(folder + "index.htm", "<html><head><meta http-equiv=\"refresh\" content=\"1;url=http://" +
                                            editor.WebHost() + "/refreshed.htm\"></head><body style='margin:0;"
                                            "background:#2040c0'><span>t</span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplate(folder + "index.htm"));
    ASSERT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
    // The editor notes each load it turns away.
    EXPECT_TRUE(WaitFor([&] { return editor.Stderr().find("may not go to http://" + editor.WebHost() + "/refreshed.htm") !=
                                     std::string::npos; }, 15000)) << editor.Stderr();
    EXPECT_EQ(editor.PixelAt(PageFootX(), PageFootY()), kTemplateColour);
    EXPECT_EQ(editor.ServerLog().find("/refreshed.htm"), std::string::npos) << editor.ServerLog();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

namespace {

int Luminance(unsigned c)
{
    return int(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
}

// Dark (text) pixels inside a box of a screenshot, a few pixels in from its edges.
int DarkPixels(const Screenshot& shot, int x0, int y0, const PupuLayout::Box& box)
{
    int dark = 0;
    for (int y = y0 + box.y + 3; y < y0 + box.y + box.h - 3; y++)
        for (int x = x0 + box.x + 3; x < x0 + box.x + box.w - 3; x++)
            dark += Luminance(shot.Pixel(x, y)) < 110;
    return dark;
}

// Whether the icon file's opaque pixels show unchanged somewhere inside the box.
bool ShowsIcon(const Screenshot& shot, int x0, int y0, const PupuLayout::Box& box, const std::string& iconFile)
{
    codectest::Rgba icon = codectest::MagickPixels(iconFile);
    if (icon.width == 0)
        return false;
    auto matchesAt = [&](int ox, int oy) {
        for (int y = 0; y < icon.height; y++)
            for (int x = 0; x < icon.width; x++) {
                const uint8_t* p = &icon.px[(size_t(y) * icon.width + x) * 4];
                if (p[3] != 255)
                    continue;
                unsigned c = shot.Pixel(ox + x, oy + y);
                if (std::abs(int(c >> 16) - p[0]) > 8 || std::abs(int((c >> 8) & 0xFF) - p[1]) > 8 ||
                    std::abs(int(c & 0xFF) - p[2]) > 8)
                    return false;
            }
        return true;
    };
    for (int oy = y0 + box.y; oy + icon.height <= y0 + box.y + box.h; oy++)
        for (int ox = x0 + box.x; ox + icon.width <= x0 + box.x + box.w; ox++)
            if (matchesAt(ox, oy))
                return true;
    return false;
}

// Strongly coloured pixels inside a box, a few pixels in from its edges: our own pictures have
// them, a text face has none.
int ColouredPixels(const Screenshot& shot, int x0, int y0, const PupuLayout::Box& box)
{
    int coloured = 0;
    for (int y = y0 + box.y + 3; y < y0 + box.y + box.h - 3; y++)
        for (int x = x0 + box.x + 3; x < x0 + box.x + box.w - 3; x++) {
            unsigned c = shot.Pixel(x, y);
            int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40;
        }
    return coloured;
}

} // namespace

// The text dialog as a shop owner gets it: every control of its tool strip lies inside the
// dialog, the fields show their text and the tools their pictures (the desktop theme's icon
// where it has one, our own coloured one for the two colour tools); "B" is ticked while the
// caret stands in bold text and unticked again in plain text.
TEST_F(PupuProgram, TheTextDialogsStripFollowsTheCaret)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>plain plain plain <b>BOLD BOLD BOLD</b></span>"
                                        "</body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;

    {
        Screenshot shot(editor.Display(), editor.Root() + "/strip.png");
        std::vector<PupuLayout::Box> strip = {Text::FontName(), Text::FontSize()};
        for (int i = 0; i < Text::kToolCount; i++)
            strip.push_back(Text::Tool(i));
        for (size_t i = 0; i < strip.size(); i++) {
            const PupuLayout::Box& b = strip[i];
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= box.w && b.y + b.h <= Text::Editor().y) << "control " << i;
            if (i < 2) {
                EXPECT_GT(DarkPixels(shot, box.x, box.y, b), 3) << "no label on control " << i;
            }
        }
        const char* themed[Text::kToolCount] = {"format-text-bold", "format-text-italic", "format-text-underline",
                                                "format-justify-left", "format-justify-center", "format-justify-right",
                                                "edit-copy", "edit-cut", "edit-paste", "insert-link", nullptr, nullptr,
                                                "edit-undo"};
        for (int i = 0; i < Text::kToolCount; i++) {
            if (themed[i]) {
                EXPECT_TRUE(ShowsIcon(shot, box.x, box.y, Text::Tool(i),
                                      std::string("/usr/share/icons/Adwaita/24x24/legacy/") + themed[i] + ".png"))
                    << "tool " << i << " does not show the theme's " << themed[i];
            } else {
                EXPECT_GT(ColouredPixels(shot, box.x, box.y, Text::Tool(i)), 8) << "tool " << i << " has no picture";
            }
        }
    }

    // The caret into the plain words, into the bold ones, and back.
    const PupuLayout::Box bold = Text::Tool(0);
    auto boldButton = [&] { return editor.PixelAt(box.x + bold.x + 5, box.y + bold.y + bold.h - 7); };
    // The dialog opens with the caret at the start of the plain words.
    const unsigned plain = boldButton();
    // The button fades from one look to the other: it is looked at once two reads agree, as a
    // colour caught mid-fade is neither.
    auto caretAt = [&](int x, const std::function<bool(unsigned)>& shows) {
        editor.Click(box.x + x, box.y + Text::Editor().y + 10);
        unsigned before = ~0u;
        return WaitFor([&] {
            const unsigned now = boldButton();
            return std::exchange(before, now) == now && shows(now);
        }, 10000);
    };
    const auto ticked = [&](unsigned c) { return c != plain; };
    EXPECT_TRUE(caretAt(190, ticked)) << "B is not ticked in bold text";
    EXPECT_TRUE(caretAt(30, [&](unsigned c) { return c == plain; })) << "B stays ticked in plain text";
    EXPECT_TRUE(caretAt(190, ticked)) << "B is not ticked again";
    editor.ClickCentre(box, Text::Close());
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// The text dialog's font field names the face the text at the caret is drawn in: the dialog's
// own default face for plain text, and for a generic family the face the font configuration
// draws it in, never a name of the engine's own such as "-webkit-standard". The click into the
// words and the click into the field come at once, as a quick hand gives them: the field names
// the face at the caret set by the first, though the page has lost the focus to the field by
// the time the editor asks it. The field is read as a person would take its text: selected and
// copied.
TEST_F(PupuProgram, TheTextDialogsFontFieldNamesTheFaceAtTheCaret)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>plain plain plain <font face='monospace'>"
                                        "mono mono mono</font></span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TextEditorHolds(dialog, box, "mono mono mono")) << editor.Stderr();
    std::string mono = Capture("fc-match -f '%{family[0]}' monospace");
    ASSERT_FALSE(mono.empty());

    const struct {
        int x;
        std::string face;
    } cases[] = {{30, "Arial"}, {200, mono}, {30, "Arial"}};
    const PupuLayout::Box field = {Text::FontName().x + 30 - 1, Text::FontName().CenterY() - 1, 2, 2};
    for (const auto& c : cases) {
        const PupuLayout::Box words = {c.x - 1, Text::Editor().y + 10 - 1, 2, 2};
        editor.ClickCentresAtOnce(box, words, field);
        std::string shown;
        EXPECT_TRUE(WaitFor([&] {
            shown = CopiedBy([&] { editor.Keys(dialog, "key ctrl+a key ctrl+c"); });
            return shown == c.face;
        }, 10000)) << "at x " << c.x << " the field reads \"" << shown << "\"";
    }
    editor.ClickCentre(box, Text::Close());
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

namespace {

// The right edge of what the text dialog's editor draws on its first lines (its page is white).
int InkRight(const Screenshot& shot, const PupuLayout::Box& dialog)
{
    const PupuLayout::Box e = PupuLayout::TextDlg::Editor();
    int right = 0;
    for (int y = dialog.y + e.y + 2; y < dialog.y + e.y + 50; y++)
        for (int x = dialog.x + e.x + 2; x < dialog.x + e.x + e.w - 20; x++)
            if (Luminance(shot.Pixel(x, y)) < 160)
                right = std::max(right, x);
    return right;
}

} // namespace

// A size typed into "大小" goes to the words selected in the text dialog's editor, though the
// focus has left the editor for the field: once the editor shows them at that size, "更新当前"
// writes them into the page, each record's other words as they were.
TEST_F(PupuProgram, ASizeTypedIntoTheTextDialogGoesToTheSelectedWords)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><span>Old words</span><p><span>Big sale</span></p>"
                                        "</body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;

    // The record shown, the keys that select one of its words, the size typed, and the record
    // as the page then holds it.
    const struct {
        const char* shown;
        std::string select;
        const char* word;
        const char* size;
        const char* written;
    } cases[] = {
        {"Old words", "key ctrl+Home key shift+ctrl+Right", "Old", "24",
         "<span><font style=\"font-size: 24px;\">Old</font> words</span>"},
        {"Big sale", "key ctrl+End key shift+ctrl+Left", "sale", "9",
         "<span>Big <font style=\"font-size: 9px;\">sale</font></span>"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TextEditorHolds(dialog, box, c.shown)) << c.shown;
        // The word is selected once the editor copies it.
        ASSERT_EQ(CopiedBy([&] { editor.Keys(dialog, c.select + " key ctrl+c"); }), c.word) << c.shown;
        editor.Click(box.x + Text::FontSize().x + 20, box.y + Text::FontSize().CenterY());
        editor.Keys(dialog, "key ctrl+a");
        // The selection's look, which the field's focus changes, moves the line's end by a pixel
        // at most; a new size moves it by many.
        const int before = InkRight(Screenshot(editor.Display(), editor.Root() + "/before.png"), box);
        editor.Keys(dialog, std::string("type --delay 30 '") + c.size + "'");
        // The words drawn at their new size move the line's end by a few pixels at least.
        EXPECT_TRUE(WaitFor([&] {
            return std::abs(InkRight(Screenshot(editor.Display(), editor.Root() + "/after.png"), box) - before) >= 4;
        }, 10000)) << "the editor does not show \"" << c.shown << "\" at size " << c.size;
        editor.ClickCentre(box, Text::UpdateCurrent());
    }
    ASSERT_TRUE(TextEditorHolds(dialog, box, "Old words"));   // the first record again: both written
    editor.ClickCentre(box, Text::Close());

    std::string page = PageCodeOnClipboard();
    for (const auto& c : cases)
        EXPECT_NE(page.find(c.written), std::string::npos) << c.written << " in " << page;
}

// The engine's own menu on a right click on the page's picture: there while the page is browsed
// (as a shop owner sees it), not while it is designed.
TEST_F(PupuProgram, TheContextMenuShowsInBrowseViewOnly)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));
    // A click near the picture's lower right corner; a menu covers the page's background beside it.
    const int x = main.x + 190, y = main.y + area.y + 90;
    auto menuShown = [&](int waitMs) {
        const std::string xdo = "DISPLAY=" + editor.Display() + " xdotool ";
        std::system((xdo + "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3").c_str());
        bool shown = WaitFor([&] { return editor.PixelAt(x + 60, y + 30) != kTemplateColour; }, waitMs);
        std::system((xdo + "key Escape").c_str());
        EXPECT_TRUE(WaitFor([&] { return editor.PixelAt(x + 60, y + 30) == kTemplateColour; }, 5000));
        return shown;
    };
    ASSERT_EQ(editor.PixelAt(x + 60, y + 30), kTemplateColour);
    EXPECT_TRUE(menuShown(8000)) << "no menu in the browse view";

    ASSERT_TRUE(editor.Send("designerpower"));
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计
    ASSERT_TRUE(WaitFor([&] { return IsRed(editor.PixelAt(x - 20, y - 20)); }, 10000));
    EXPECT_FALSE(menuShown(2000)) << "a menu in the design view";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A shop owner (no designer mode) opens a template file written by an independent script with
// "打开文件"; a later open that is cancelled keeps that template and its records: step 2 still
// finds the page's picture.
TEST_F(PupuProgram, OpenFileOpensATemplateAndACancelledOpenKeepsIt)
{
    std::string fixture;
    ASSERT_NO_FATAL_FAILURE(WriteIndependentTemplate(fixture));
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour) << editor.Stderr();
    {
        // The strip's buttons carry pictures beside their names.
        Screenshot shot(editor.Display(), editor.Root() + "/strip.png");
        for (const PupuLayout::Box& b : {PupuLayout::TemplateTab(), PupuLayout::MakeTab(), PupuLayout::OpenButton(main.w)})
            EXPECT_GT(ColouredPixels(shot, main.x, main.y, b), 8) << "no picture on the strip's button at " << b.x;
    }

    auto chooser = [&] {
        ClickInMain(PupuLayout::OpenButton(main.w));
        return editor.Windows().WaitForTitle("打开", 10000);
    };
    unsigned long open = chooser();
    ASSERT_NE(open, 0u) << editor.Stderr();
    ASSERT_TRUE(TypeIntoChooser(open, fixture)) << editor.Stderr();
    openedAt = editor.Stderr().size();
    ASSERT_TRUE(ConfirmOpenChooser(open)) << editor.Stderr();
    ASSERT_TRUE(WaitFor([&] { return IsRed(PagePicture()); }, 15000)) << editor.Stderr();
    ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();

    open = chooser();
    ASSERT_NE(open, 0u) << editor.Stderr();
    // Esc, given again while the chooser stays: a key that comes before it takes the focus is lost.
    ASSERT_TRUE(WaitFor([&] {
        editor.Keys(open, "key Escape");
        return WaitFor([&] { return editor.Windows().WaitForTitle("打开", 50) == 0; }, 3000);
    }, 20000)) << "the chooser stays";
    EXPECT_TRUE(IsRed(PagePicture()));
    EXPECT_NE(OpenFromStep(1, kPictureDialog), 0u) << "step 2 lost the page's picture";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// "浏览" (designer mode) asks before it loads the file again over edits: declined, the edit
// stays; agreed, the page is the file's again.
TEST_F(PupuProgram, BrowseAsksBeforeItDropsEdits)
{
    std::string folder = editor.Root() + "/Shop/";
    std::string page = folder + "index.htm";
    WriteTextFile(page, "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#2040c0;"
                        "font:16px sans-serif'><div>Hello</div><span>t</span></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(page, true));
    ASSERT_TRUE(TypeAtEndOfFirstLine("Hello", " kept")) << editor.Stderr();

    auto browse = [&] {
        ClickInMain(PupuLayout::ViewButton(2));
        return editor.Windows().WaitForTitle("浏览", 10000);
    };
    unsigned long question = browse();
    ASSERT_NE(question, 0u) << editor.Stderr();
    editor.Keys(question, "key Escape");
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("浏览", 50) == 0; }, 5000));
    unsigned long save = AskToSavePage();
    ASSERT_NE(save, 0u) << editor.Stderr();
    std::string saved = editor.Root() + "/saved.htm";
    ASSERT_NO_FATAL_FAILURE(SaveThrough(save, saved));
    EXPECT_NE(ReadTextFile(saved).find("Hello kept"), std::string::npos) << ReadTextFile(saved) << editor.Stderr();

    question = browse();
    ASSERT_NE(question, 0u) << editor.Stderr();
    const size_t agreed = editor.Stderr().size();
    editor.Keys(question, "key alt+y");
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle("浏览", 50) == 0; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return editor.Stderr().find(kScannedNote, agreed) != std::string::npos; }, 15000))
        << "the file is not loaded again: " << editor.Stderr();
    std::string code = PageCodeOnClipboard();
    EXPECT_NE(code.find("<div>Hello</div>"), std::string::npos) << code;
    EXPECT_EQ(code.find("kept"), std::string::npos) << code;
}

// Another template opened with "打开" ends the picture and text dialogs of the one before: none
// of them is left to write into the new template's images folder or records.
TEST_F(PupuProgram, OpeningAnotherTemplateEndsTheDialogsOfThePreviousOne)
{
    auto makeShop = [&](const std::string& name, const std::string& colour) {
        std::string folder = editor.Root() + "/" + name + "/";
        fs::create_directories(folder + "images");
        EXPECT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'" + colour + "' '" + folder + "images/p1.jpg'").c_str()), 0);
        WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#2040c0'>"
                                            "<a href=\"x.htm\" target=\"_blank\"><img src=\"images/p1.jpg\"></a>"
                                            "<span>Old words</span></body></html>");
        return folder;
    };
    const std::string first = makeShop("Shop A", "#ff0000");
    const std::string second = makeShop("Shop B", "#ffff00");
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(first + "index.htm"));
    // The text dialog first: the picture dialog then covers the workflow buttons.
    ASSERT_NE(OpenFromStep(2, kTextDialog), 0u) << editor.Stderr();
    ASSERT_NE(OpenFromStep(1, kPictureDialog), 0u) << editor.Stderr();

    ClickInMain(PupuLayout::OpenButton(main.w));
    unsigned long open = editor.Windows().WaitForTitle("打开", 10000);
    ASSERT_NE(open, 0u) << editor.Stderr();
    ASSERT_TRUE(TypeIntoChooser(open, second + "index.htm")) << editor.Stderr();
    openedAt = editor.Stderr().size();
    ASSERT_TRUE(ConfirmOpenChooser(open)) << editor.Stderr();
    ASSERT_TRUE(WaitFor([&] { return IsYellow(PagePicture()); }, 15000)) << editor.Stderr();

    for (const std::string& title : {kPictureDialog, kTextDialog})
        EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(title, 50) == 0; }, 10000))
            << title << " stays open over the new template";
    // The new template's own dialog opens on its records, once the page scan made them.
    ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    EXPECT_NE(OpenFromStep(1, kPictureDialog), 0u) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

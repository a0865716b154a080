// The template editor's picture and text dialogs against what happens around them: a template
// that arrives while one of them or its chooser is up, texts in SPANs inside SPANs, picture
// addresses with queries and escapes, and a view switch that scans the page anew.
#include "PupuProgramFixture.h"

namespace {

bool IsGreen(unsigned c)
{
    return (c >> 16) < 0x60 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x80;
}

bool IsYellowish(unsigned c)
{
    return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) < 0x40;
}

constexpr unsigned kArchiveColour = 0xC08020;
const std::string kWaitNote = "the template waits until the dialogs on show are closed";

class DialogRecords : public PupuProgram {
protected:
    // A shop folder beside the test whose page shows a linked picture of the colour given and
    // a text; gives the page's path.
    std::string WriteShop(const std::string& name, const std::string& colour, const std::string& words)
    {
        std::string folder = editor.Root() + "/" + name + "/";
        fs::create_directories(folder + "images");
        EXPECT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'" + colour + "' '" + folder + "images/p1.jpg'").c_str()), 0);
        WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                            "background:#2040c0'><a href=\"x.htm\"><img src=\"images/p1.jpg\"></a>"
                                            "<span>" + words + "</span></body></html>");
        return folder + "index.htm";
    }

    // A green picture to import.
    std::string GreenSource()
    {
        std::string source = editor.Root() + "/green.png";
        EXPECT_EQ(std::system(("/usr/bin/convert -size 400x200 xc:'#20e040' '" + source + "'").c_str()), 0);
        return source;
    }

    // The window a click brings up (0: none came).
    unsigned long WindowOpenedBy(const std::function<void()>& click)
    {
        std::set<unsigned long> before = TitledWindows();
        click();
        unsigned long opened = 0;
        WaitFor([&] {
            for (unsigned long w : TitledWindows())
                if (!before.count(w))
                    opened = w;
            return opened != 0;
        }, 10000);
        return opened;
    }

    // Once the editor has taken up an arriving template: it said that the template waits, or
    // (as it did before) it ended the dialog.
    void WaitForArrivalTakenUp(const std::string& dialogTitle)
    {
        WaitFor([&] {
            return editor.Stderr().find(kWaitNote) != std::string::npos ||
                   editor.Windows().WaitForTitle(dialogTitle, 50) == 0;
        }, 20000);
    }

    void PressInPictureBand(unsigned long dialog, const PupuLayout::Box& button, bool full)
    {
        PupuLayout::Box box = editor.Geometry(dialog);
        editor.Click(box.x + button.CenterX(), box.y + PupuLayout::PicBandTop(full) + button.CenterY());
    }

    // The price page's three texts in the text dialog: the outer SPAN's words get "Sale " in
    // front and the inner price becomes 88, in the order asked; the page code read back after
    // 保存并退出.
    std::string EditNestedPrice(bool outerFirst)
    {
        std::string folder = editor.Root() + "/Shop/";
        WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                            "background:#2040c0'><span>价格 <span style=\"color:red\">99</span> 元"
                                            "</span><p><span>店铺公告</span></p></body></html>");
        OpenTemplateAndSettle(folder + "index.htm");
        unsigned long dialog = OpenFromStep(2, kTextDialog);
        if (!dialog)
            return "no text dialog: " + editor.Stderr();
        PupuLayout::Box box = editor.Geometry(dialog);
        namespace Text = PupuLayout::TextDlg;
        auto saleInFront = [&](const std::string& shown) {
            EXPECT_TRUE(TextEditorHolds(dialog, box, shown)) << "the outer SPAN's words";
            editor.Click(box.x + Text::Editor().CenterX(), box.y + Text::Editor().y + 10);
            editor.Keys(dialog, "key ctrl+Home");
            editor.Keys(dialog, "type --delay 30 'Sale '");
            EXPECT_TRUE(TextEditorHolds(dialog, box, "Sale ")) << editor.Stderr();
            editor.ClickCentre(box, Text::UpdateCurrent());
        };
        auto price88 = [&] {
            EXPECT_TRUE(TypeIntoTextEditor(dialog, box, "99", "88")) << editor.Stderr();
            editor.ClickCentre(box, Text::UpdateCurrent());
        };
        if (outerFirst) {
            saleInFront("99 元");
            price88();
        }
        else {
            EXPECT_TRUE(TextEditorHolds(dialog, box, "99 元"));
            editor.ClickCentre(box, Text::Next());
            price88();
            EXPECT_TRUE(TextEditorHolds(dialog, box, "店铺公告"));
            editor.ClickCentre(box, Text::Previous());
            EXPECT_TRUE(TextEditorHolds(dialog, box, "88"));
            editor.ClickCentre(box, Text::Previous());
            saleInFront("88 元");   // the outer SPAN shows the price written
        }
        // 更新当前 has moved on to the record after the one written.
        EXPECT_TRUE(TextEditorHolds(dialog, box, outerFirst ? "店铺公告" : "88"));
        editor.ClickCentre(box, Text::SaveAndClose());
        if (!WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000))
            return "the text dialog stays: " + TakeMessage("修改文字");
        return PageCodeOnClipboard();
    }

    static void ExpectNestedPriceKept(const std::string& code)
    {
        EXPECT_NE(code.find("Sale 价格 <span"), std::string::npos) << code;
        EXPECT_NE(code.find(">88</span> 元"), std::string::npos) << code;
        EXPECT_EQ(code.find("99"), std::string::npos) << code;
        EXPECT_NE(code.find("店铺公告"), std::string::npos) << code;
    }
};

} // namespace

// Template B sent over the channel while A's picture dialog shows its "打开" chooser: B waits.
// The chosen picture comes into the dialog, which replaces A's picture with it; B opens once the
// dialog is left with 保存并退出.
TEST_F(DialogRecords, ATemplateSentUnderThePictureChooserWaitsForTheDialog)
{
    const std::string first = WriteShop("Shop A", "#ff0000", "A words");
    const std::string second = WriteShop("Shop B", "#ffff00", "B words");
    const std::string source = GreenSource();
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(first));
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();

    PressInPictureBand(dialog, PupuLayout::PicBand::Import(), false);
    unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
    ASSERT_NE(chooser, 0u) << editor.Stderr();
    ASSERT_TRUE(editor.Send("open|" + second));
    WaitForArrivalTakenUp(kPictureDialog);
    ASSERT_TRUE(TypeIntoChooser(chooser, source)) << editor.Stderr();
    ASSERT_TRUE(ConfirmOpenChooser(chooser)) << editor.Stderr();
    ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h > kBandTop; }, 10000))
        << "the picture dialog did not take the picture: " << editor.Stderr();

    PressInPictureBand(dialog, PupuLayout::PicBand::Replace(), true);
    ASSERT_TRUE(WaitFor([&] { return IsGreen(PagePicture()); }, 10000)) << "A's picture replaced " << editor.Stderr();
    PressInPictureBand(dialog, PupuLayout::PicBand::SaveAndClose(), false);
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return IsYellowish(PagePicture()); }, 15000)) << "B opens " << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template of an archive the browser reported, found while the text dialog's 文字颜色
// chooser is up: after 取消 the dialog still holds what was typed, writes it, and the
// archive's template opens once the dialog is left.
TEST_F(DialogRecords, AnArchiveTemplateFoundUnderTheColourChooserWaitsForTheDialog)
{
    fs::create_directories(editor.Root() + "/site/qsqs/upload");
    WriteTextFile(editor.Root() + "/make_zip.py",
                  "import zipfile,sys\n"
                  "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                  "z.writestr('shop/index.htm',\"<html><body style='margin:0;background:#c08020'>"
                  "<span>t</span></body></html>\")\n"
                  "z.close()\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + editor.Root() + "/make_zip.py' '" + editor.Root() +
                           "/site/qsqs/upload/b1.zip'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(WriteShop("Shop A", "#ff0000", "Old words")));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    const PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TypeIntoTextEditor(dialog, box, "Old words", "Kept words")) << editor.Stderr();

    unsigned long chooser = WindowOpenedBy([&] { editor.ClickCentre(box, Text::Tool(10)); });
    ASSERT_NE(chooser, 0u) << "no colour chooser";
    ASSERT_TRUE(editor.Send("/qsqs/upload/b1.zip"));
    WaitForArrivalTakenUp(kTextDialog);
    editor.Keys(chooser, "key Escape");
    ASSERT_TRUE(WaitFor([&] { return TitledWindows().count(chooser) == 0; }, 10000));

    ASSERT_NE(editor.Windows().WaitForTitle(kTextDialog, 2000), 0u) << "the text dialog went " << editor.Stderr();
    EXPECT_TRUE(TextEditorHolds(dialog, box, "Kept words"));
    EXPECT_NE(WaitForTemplate(), kArchiveColour) << "the archive's template opened under the dialog";
    editor.ClickCentre(box, Text::SaveAndClose());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000));
    ClickInMain(PupuLayout::MakeTab());   // the browser closes itself after such a report
    EXPECT_EQ(editor.WaitForColour(PageFootX(), PageFootY(), kArchiveColour), kArchiveColour) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A price in a SPAN of its own inside the text's SPAN: both edits reach the page, whichever
// comes first.
TEST_F(DialogRecords, ANestedPriceKeepsItsEditWrittenAfterTheText)
{
    ExpectNestedPriceKept(EditNestedPrice(true));
}

TEST_F(DialogRecords, ANestedPriceKeepsItsEditWrittenBeforeTheText)
{
    ExpectNestedPriceKept(EditNestedPrice(false));
}

// Pictures whose addresses carry a query or %-escapes are read and replaced like any other.
TEST_F(DialogRecords, PicturesWithAQueryOrEscapesAreReplaced)
{
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p4.jpg'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/商品二.jpg'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><a href=\"x.htm\"><img src=\"images/p4.jpg?v=2\"></a>"
                                        "<a href=\"y.htm\"><img src=\"images/%E5%95%86%E5%93%81%E4%BA%8C.jpg\"></a>"
                                        "</body></html>");
    const std::string source = GreenSource();
    ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    for (int picture = 0; picture < 2; picture++) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(editor.Windows().WaitForTitle(kPictureMessage, 1000), 0u) << TakeMessage(kPictureMessage);
        ASSERT_TRUE(ImportIntoPictureDialog(dialog, source));
        PressInPictureBand(dialog, PupuLayout::PicBand::Replace(), true);
        ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h < kBandTop; }, 10000)) << TakeMessage(kPictureMessage);
        if (picture == 0)
            PressInPictureBand(dialog, PupuLayout::PicBand::Next(), false);
    }
    ASSERT_TRUE(IsGreen(editor.PixelAt(main.x + 100, main.y + area.y + 50)));
    ASSERT_TRUE(IsGreen(editor.PixelAt(main.x + 300, main.y + area.y + 50)));
    PressInPictureBand(dialog, PupuLayout::PicBand::SaveAndClose(), false);
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));
    std::string code = PageCodeOnClipboard();
    EXPECT_EQ(code.find("p4.jpg"), std::string::npos) << code;
    EXPECT_EQ(code.find("%E5%95%86"), std::string::npos) << code;
    EXPECT_EQ(Occurrences(code, "/photo/"), 2u) << code;
}

// 源码 then 设计 with the text dialog open scans the page anew: what is typed in the dialog
// afterwards still reaches the page.
TEST_F(DialogRecords, TheTextDialogWritesAfterAViewSwitch)
{
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><p><span>One</span></p><p><span>Two</span></p></body></html>");
    ASSERT_NO_FATAL_FAILURE(OpenTemplateAndSettle(folder + "index.htm", true));
    unsigned long dialog = OpenFromStep(2, kTextDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    const PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    ASSERT_TRUE(TextEditorHolds(dialog, box, "One"));

    // The source pane over the page, then the page loaded from it and scanned again.
    ClickInMain(PupuLayout::ViewButton(0));   // 源码
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计

    ASSERT_TRUE(TypeIntoTextEditor(dialog, box, "One", "First")) << editor.Stderr();
    editor.ClickCentre(box, Text::UpdateCurrent());
    ASSERT_TRUE(TextEditorHolds(dialog, box, "Two"));
    editor.ClickCentre(box, Text::SaveAndClose());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000))
        << TakeMessage("修改文字");
    std::string code = PageCodeOnClipboard();
    EXPECT_NE(code.find("<span>First</span>"), std::string::npos) << code;
    EXPECT_EQ(code.find("One"), std::string::npos) << code;
    EXPECT_NE(code.find("<span>Two</span>"), std::string::npos) << code;
}

// The picture dialog's 图片链接 and its 退出: a link typed and left with 退出 never reaches the
// page or the saved template, however the page is written afterwards; a link the page took
// before (at 保存并退出 or with a replacement) stays. The text dialog's 退出 likewise.
#include "PupuProgramFixture.h"

namespace {

class PictureLinkClose : public PupuProgram {
protected:
    void SetUp() override
    {
        PupuProgram::SetUp();
        folder = WriteShopWithPicture("<a href=\"x.htm\"><img src=\"images/p1.jpg\"></a><span>公告</span>");
        ASSERT_NO_FATAL_FAILURE(OpenTemplate(folder + "index.htm", true));
        ASSERT_TRUE(WaitFor([&] { return IsRed(PagePicture()); }, 15000)) << "the page's picture";
        ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    }

    unsigned long OpenPictures()
    {
        unsigned long dialog = OpenFromStep(1, kPictureDialog);
        EXPECT_NE(dialog, 0u) << editor.Stderr();
        return dialog;
    }

    // What the link field holds, selected and copied.
    std::string LinkShown(unsigned long dialog)
    {
        editor.ClickCentre(editor.Geometry(dialog), InCompactBand(PupuLayout::PicBand::Link()));
        return CopiedBy([&] { editor.Keys(dialog, "key ctrl+a key ctrl+c"); });
    }

    // The link field given an address in place of what it held, once it holds it.
    void TypeLink(unsigned long dialog, const std::string& address)
    {
        editor.ClickCentre(editor.Geometry(dialog), InCompactBand(PupuLayout::PicBand::Link()));
        editor.Keys(dialog, "key ctrl+a");
        editor.Keys(dialog, "type --delay 30 '" + address + "'");
        ASSERT_EQ(LinkShown(dialog), address);
    }

    // 保存并退出 or 退出, once the dialog is gone.
    void Leave(unsigned long dialog, const PupuLayout::Box& button)
    {
        editor.ClickCentre(editor.Geometry(dialog), InCompactBand(button));
        ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kPictureDialog, 100) == 0; }, 10000));
    }

    // 导入图片 and 更换图片: the new picture's file name once the crop view has written it.
    std::string Replace(unsigned long dialog)
    {
        std::string source = editor.Root() + "/green.png";
        EXPECT_EQ(std::system(("/usr/bin/convert -size 400x200 xc:'#20e040' '" + source + "'").c_str()), 0);
        if (!ImportIntoPictureDialog(dialog, source))
            return "";
        PupuLayout::Box box = editor.Geometry(dialog);
        editor.Click(box.x + PupuLayout::PicBand::Replace().CenterX(),
                     box.y + kBandTop + PupuLayout::PicBand::Replace().CenterY());
        std::string written;
        WaitFor([&] {
            for (const auto& entry : fs::directory_iterator(folder + "images"))
                if (entry.path().filename() != "p1.jpg")
                    written = entry.path().filename().string();
            return !written.empty();
        }, 10000);
        EXPECT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h < kBandTop; }, 10000));
        return written;
    }

    // The page of the template saved now through 保存模板, read back by the independent script.
    std::string SavedPage(const std::string& name)
    {
        std::string saved = editor.Root() + "/" + name + ".pqt";
        SaveTemplateAs(saved);
        return Capture("python3 " + std::string(TESVAN_PQT_MAKER) + " readpage '" + saved + "'");
    }

    std::string folder;
};

} // namespace

// 退出 drops the link typed since the dialog opened, also when a later 保存并退出 writes every
// picture; one kept by 保存并退出 before stays through a later 退出.
TEST_F(PictureLinkClose, DropsTheTypedLinkAndKeepsTheSavedOne)
{
    namespace Band = PupuLayout::PicBand;
    unsigned long pictures = OpenPictures();
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "typed.htm"));
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::Close()));
    pictures = OpenPictures();
    EXPECT_EQ(LinkShown(pictures), "x.htm");
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::SaveAndClose()));
    std::string page = SavedPage("closed");
    EXPECT_NE(page.find("<a href=\"x.htm\"><img src=\"images/p1.jpg\"></a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("typed.htm"), std::string::npos) << page;

    pictures = OpenPictures();
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "kept.htm"));
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::SaveAndClose()));
    pictures = OpenPictures();
    EXPECT_EQ(LinkShown(pictures), "kept.htm");
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "dropped.htm"));
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::Close()));
    pictures = OpenPictures();
    EXPECT_EQ(LinkShown(pictures), "kept.htm");
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::SaveAndClose()));
    page = SavedPage("kept");
    EXPECT_NE(page.find("<a href=\"kept.htm\"><img src=\"images/p1.jpg\"></a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("dropped.htm"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// 更换图片 writes the picture with the link typed so far: that link stays after 退出, one typed
// after the replacement does not.
TEST_F(PictureLinkClose, KeepsTheLinkWrittenWithAReplacement)
{
    namespace Band = PupuLayout::PicBand;
    unsigned long pictures = OpenPictures();
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "first.htm"));
    std::string replacement = Replace(pictures);
    ASSERT_FALSE(replacement.empty()) << editor.Stderr();
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "second.htm"));
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::Close()));
    pictures = OpenPictures();
    EXPECT_EQ(LinkShown(pictures), "first.htm");
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::SaveAndClose()));
    std::string page = SavedPage("replaced");
    EXPECT_NE(page.find("<a href=\"first.htm\"><img src=\"images/" + replacement + "\"></a>"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("second.htm"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A view switch scans the page anew while the dialog is open: the typed link goes on with the
// picture's new record, and 退出 still drops it.
TEST_F(PictureLinkClose, DropsTheTypedLinkAfterAViewSwitch)
{
    namespace Band = PupuLayout::PicBand;
    unsigned long pictures = OpenPictures();
    ASSERT_NO_FATAL_FAILURE(TypeLink(pictures, "typed.htm"));
    ClickInMain(PupuLayout::ViewButton(0));   // 源码
    ASSERT_TRUE(SwitchView(1)) << editor.Stderr();   // 设计
    EXPECT_EQ(LinkShown(pictures), "typed.htm");
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::Close()));
    pictures = OpenPictures();
    EXPECT_EQ(LinkShown(pictures), "x.htm");
    ASSERT_NO_FATAL_FAILURE(Leave(pictures, Band::SaveAndClose()));
    std::string page = SavedPage("switched");
    EXPECT_NE(page.find("<a href=\"x.htm\"><img src=\"images/p1.jpg\"></a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("typed.htm"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// The text dialog's 退出 leaves the text typed and not updated out of the record too: the
// dialog opened again shows the text as found, and its 保存并退出 writes nothing new.
TEST_F(PictureLinkClose, TheTextDialogDropsATextNotUpdated)
{
    namespace Text = PupuLayout::TextDlg;
    unsigned long texts = OpenFromStep(2, kTextDialog);
    ASSERT_NE(texts, 0u) << editor.Stderr();
    PupuLayout::Box box = editor.Geometry(texts);
    ASSERT_TRUE(TypeIntoTextEditor(texts, box, "公告", "Typed words")) << editor.Stderr();
    editor.ClickCentre(box, Text::Close());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000));
    texts = OpenFromStep(2, kTextDialog);
    ASSERT_NE(texts, 0u) << editor.Stderr();
    box = editor.Geometry(texts);
    EXPECT_TRUE(TextEditorHolds(texts, box, "公告"));
    editor.ClickCentre(box, Text::SaveAndClose());
    ASSERT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(kTextDialog, 100) == 0; }, 10000));
    std::string page = SavedPage("texts");
    EXPECT_NE(page.find("<span>公告</span>"), std::string::npos) << page;
    EXPECT_EQ(page.find("Typed words"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

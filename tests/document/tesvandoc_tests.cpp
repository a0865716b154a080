// The document inside the framework: the document template opens pictures into CTesvanDoc,
// a multi-frame picture becomes one framework document per frame, and saving goes through the
// document's own rules. Needs a display (the tests run under Xvfb).
#include "CDocShellWx.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"

#include "PxImage.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/utils.h>

namespace {

// A view without a window of its own that answers the document and records its updates.
class TestWxView : public wxView, public CDocView {
    wxDECLARE_DYNAMIC_CLASS(TestWxView);

public:
    std::vector<int> hints;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override { hints.push_back(GetViewHint(hint)); }
    bool HasWindow() const override { return false; }
    void ResetSelection() override {}
    RECT GetImageRect() override { return RECT{}; }
    RECT GetSelectionRect() const override { return RECT{}; }
    void SetSelectionRect(const RECT&) override {}
    POINT GetScrollPosition() const override { return POINT{}; }
    POINT ViewToImage(POINT p) const override { return p; }
    void UpdateBrushCursor() override {}
    bool FlattenToImage(PxImage&) override { return false; }
};
wxIMPLEMENT_DYNAMIC_CLASS(TestWxView, wxView);

class NoHandoff : public CEditorHandoff {
public:
    bool SendSaveOk(const std::string&) override { return false; }
};

class Framework : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        char tmpl[] = "/tmp/tesvan-wx-XXXXXX";
        s_dir = std::string(mkdtemp(tmpl)) + "/";
        setenv("TESVAN_HOME", (s_dir + "data").c_str(), 1);
        // A failed check of the toolkit fails the test instead of waiting on a dialog.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE() << file << ":" << line << ": " << cond << " " << msg;
        });
        wxApp::SetInstance(new CTesvanApp);
        static int argc = 1;
        static char name[] = "tesvandoc_tests";
        static char* argv[] = {name, nullptr};
        s_ready = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    static void TearDownTestSuite()
    {
        if (!s_dir.empty())
            std::filesystem::remove_all(s_dir);
    }

    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "no display";
        manager = new wxDocManager;
        new wxDocTemplate(manager, "Tesvan", "*.*", "", "png", "CTesvanDoc", "TestWxView",
                          CLASSINFO(CTesvanDoc), CLASSINFO(TestWxView));
        shell = std::make_unique<CDocShellWx>(manager, std::make_unique<NoHandoff>());
        SetDocShell(shell.get());
    }
    void TearDown() override
    {
        if (!s_ready)
            return;
        for (wxDocument* doc : manager->GetDocumentsVector())
            doc->Modify(false);
        manager->CloseDocuments(true);
        SetDocShell(nullptr);
        delete manager;
    }

    static inline std::string s_dir;
    static inline bool s_ready = false;
    wxDocManager* manager = nullptr;
    std::unique_ptr<CDocShellWx> shell;
};

}  // namespace

TEST_F(Framework, AnimatedGifBecomesOneDocumentPerFrame)
{
    std::string path = s_dir + "gifts.gif";
    ASSERT_EQ(std::system(("convert -size 8x6 xc:red xc:lime xc:blue '" + path + "'").c_str()), 0);
    wxDocument* first = manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    ASSERT_NE(first, nullptr);
    // The frames after the first open one per turn of the event loop.
    for (int turn = 0; turn < 100 && manager->GetDocumentsVector().size() < 3; turn++) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(20);
    }
    wxDocVector docs = manager->GetDocumentsVector();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0]->GetTitle(), "gifts.gif");
    EXPECT_EQ(docs[1]->GetTitle(), "gifts_2");
    EXPECT_EQ(docs[2]->GetTitle(), "gifts_3");
    EXPECT_EQ(docs[2]->GetFilename().utf8_string(), s_dir + "gifts_3.tvc");
    auto* third = dynamic_cast<CTesvanDoc*>(docs[2]);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->m_pImage->GetNumLayers(), 1);
    EXPECT_EQ(third->m_pImage->GetLayer(0)->GetPixelColor(1, 1).rgbBlue, 255);
    auto* view = dynamic_cast<TestWxView*>(third->GetFirstView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->hints.back(), HINT_IMAGE_REPLACED);
}

TEST_F(Framework, BrokenFileLeavesNoDocument)
{
    std::string path = s_dir + "broken.tvc";
    FILE* fp = std::fopen(path.c_str(), "wb");
    std::fputs("garbage", fp);
    std::fclose(fp);
    // The message box of a failed open is not wanted here: the shell reports into a list.
    struct Quiet : CDocShellWx {
        using CDocShellWx::CDocShellWx;
        std::vector<std::string> messages;
        void MessageBox(const std::string& text) override { messages.push_back(text); }
    } quiet(manager, std::make_unique<NoHandoff>());
    SetDocShell(&quiet);
    // The file is read in the background: the document that opened for it closes once the
    // read failed, after its message.
    manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    for (int turn = 0; turn < 500 && !manager->GetDocumentsVector().empty(); turn++) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(20);
    }
    EXPECT_TRUE(manager->GetDocumentsVector().empty());
    ASSERT_EQ(quiet.messages.size(), 1u);
    EXPECT_NE(quiet.messages[0].find("这不是 Tesvan 文件"), std::string::npos) << quiet.messages[0];
    SetDocShell(shell.get());
}

TEST_F(Framework, SavingUnderAFileOfItsOwnMarksTheDocumentClean)
{
    std::string path = s_dir + "photo.png";
    ASSERT_EQ(std::system(("convert -size 8x6 xc:red '" + path + "'").c_str()), 0);
    auto* doc = dynamic_cast<CTesvanDoc*>(manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->OnSaveDocument(wxString::FromUTF8(s_dir + "early.bmp"))) << "nothing to write while reading";
    for (int turn = 0; turn < 500 && doc->IsOpening(); turn++) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(20);
    }
    ASSERT_FALSE(doc->IsOpening());
    EXPECT_FALSE(doc->IsModified());
    doc->PushUndo();
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(s_dir + "copy.bmp")));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "copy");
    EXPECT_EQ(doc->GetFilename().utf8_string(), s_dir + "copy.bmp");
}

// Opening and saving documents: image files by extension, multi-frame files as one document per
// frame, layered documents, the return path of the template editor, and failed saves that keep
// the old file and the document's state.
#include "DesignBuilder.h"
#include "TestShell.h"
#include "TvcObject.h"

#include "PxImage.h"
#include "PxImageJPG.h"

#include "SafeSave.h"
#include "support/FileSizeLimit.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The bytes come back as they are on disk. A file that cannot be opened gives an empty string, so
// a comparison with text that was there before also fails when the file has gone.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The answer is true only when the shell reports exit status 0, so a tool that is not installed
// counts as a failure too. In a pipeline the status is that of the last command, which lets a
// closing grep decide.
bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Each test gets its own folder, document and recording shell. The usual path is to make a picture
// with an outside tool, open it in doc, save it, and then judge the file on disk together with
// what the shell and app recorded.
class OpenSave : public ::testing::Test, public DocFixture {
protected:
    // The closing slash lets callers append a bare file name.
    std::string Dir() { return home.Path() + "/"; }

    // A picture made by ImageMagick, so the reader meets an independent file.
    std::string MakePicture(const std::string& name, const std::string& args)
    {
        // The path is put in single quotes because names such as "Shop Photo.PNG" hold a space.
        // The arguments go to the shell unquoted, so a caller must quote its own brackets, as with
        // xc:'rgba(255,0,0,0.5)'.
        std::string path = Dir() + name;
        // EXPECT is needed here, since a gtest ASSERT cannot be used in a function that returns a
        // value. After a failed convert the path is still returned and the test runs on.
        EXPECT_TRUE(RunTool("convert " + args + " '" + path + "'")) << name;
        return path;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the lines after an
    // Open still run.
    void Open(TestDoc& d, const std::string& path) { ASSERT_TRUE(d.OnOpenDocument(path)); }

    // The design stays the caller's: tvc is only lent its address for the write. The same design
    // can therefore be changed and saved again under another name.
    void SaveDesign(PxImage& design, const std::string& path)
    {
        CTvcObject tvc;
        tvc.m_pImage = &design;
        std::string error;
        ASSERT_TRUE(SerializeToFile(path, tvc, &error)) << error;
    }

    // As a member of the derived class, doc is built after the DocFixture base and destroyed
    // before it.
    TestDoc doc;
};

// A shell that keeps the background work it is given for the test to run, and counts the
// results handed back to it (running each at once).
class HeldWorkShell : public TestShell {
public:
    // The list and the counter belong to the test and are held by reference, because the test
    // still runs the held work and reads the count after this shell has been destroyed.
    HeldWorkShell(std::vector<std::function<void()>>& held, int& posts) : m_held(held), m_posts(posts) {}
    void RunInBackground(std::function<void()> work) override { m_held.push_back(std::move(work)); }
    void ReadInBackground(std::function<void()> work) override { m_held.push_back(std::move(work)); }
    // The step runs at once on the calling thread, so whatever it sets is settled by the time that
    // thread has been joined.
    void PostFromWorker(std::function<void()> step) override
    {
        ++m_posts;
        step();
    }

private:
    std::vector<std::function<void()>>& m_held;
    int& m_posts;
};

// Only the folder's own entries are looked at, not those of its subfolders, so a test that writes
// into two folders has to ask about both.
bool NoTemporaryFileIn(const std::string& dir)
{
    for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find(".tesvan-save") != std::string::npos)
            return false;
    return true;
}

}  // namespace

// The capitals in the extension matter: GetImageTypeFromExtension tells case apart and answers 0
// for "JPEG", yet a picture named .PNG has to open as PNG. Opening keeps the extension in the
// title, whereas an image save drops it.
TEST_F(OpenSave, OpensAPictureByItsExtension)
{
    std::string path = MakePicture("Shop Photo.PNG", "-size 30x20 gradient:red-blue");
    Open(doc, path);
    ASSERT_NE(doc.m_pImage, nullptr);
    EXPECT_EQ(doc.m_pImage->GetWidth(), 30u);
    EXPECT_EQ(doc.m_pImage->GetType(), DWORD(PXIMAGE_FORMAT_PNG));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetDocTitle(), "Shop Photo.PNG");
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(shell.status[4], "(30x20x24)");
    EXPECT_EQ(doc.hints.back(), HINT_IMAGE_REPLACED);
}

// A background read that ends after the shell went (the program quit meanwhile) hands its
// result to no shell; while the shell lives the result arrives.
TEST_F(OpenSave, ABackgroundReadEndingAfterTheShellWentReachesNoShell)
{
    const std::string path = MakePicture("late.png", "-size 30x20 xc:red");
    // The turn with a living shell comes first and shows that the held work really does post.
    // Without it, a count of 0 in the second turn would prove nothing.
    for (const bool shellGoes : {false, true}) {
        std::vector<std::function<void()>> held;
        int posts = 0;
        auto late = std::make_unique<HeldWorkShell>(held, posts);
        SetDocShell(late.get());
        TestDoc d;
        bool opened = false;
        d.OpenInBackground(path, [&opened](bool ok) { opened = ok; });
        // The work must have been held and not run; held.front() on an empty list would be
        // undefined.
        ASSERT_EQ(held.size(), 1u);
        if (shellGoes) {
            // The fixture's shell is put in place before the old one is destroyed, so the current
            // shell never points at a dead object.
            SetDocShell(&shell);
            late.reset();
        }
        // The work runs on a real second thread, as a late read would. The join makes posts and
        // opened readable here without a lock.
        std::thread(held.front()).join();
        EXPECT_EQ(posts, shellGoes ? 0 : 1) << shellGoes;
        EXPECT_EQ(opened, !shellGoes);
        // In the turn where the shell lived, late is still the current shell and dies at the end
        // of this pass, so the fixture's shell must be restored first.
        SetDocShell(&shell);
    }
}

TEST_F(OpenSave, BrokenFilesAreRefusedWithAMessage)
{
    std::string png = Dir() + "broken.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // open.
    std::ofstream(png) << "not a picture";
    std::string tvc = Dir() + "broken.tvc";
    std::ofstream(tvc) << "TVC\r\n\x1a\n";
    // A fresh document for each file shows that the refused open itself left the picture null. One
    // message per file makes the two expected at the end.
    for (const std::string& path : {png, tvc}) {
        TestDoc d;
        EXPECT_FALSE(d.OnOpenDocument(path));
        EXPECT_EQ(d.m_pImage, nullptr);
    }
    EXPECT_EQ(shell.messages.size(), 2u);
}

TEST_F(OpenSave, AnimatedGifOpensOneDocumentPerFrame)
{
    std::string path =
        MakePicture("gifts.gif", "-delay 20 -size 8x6 xc:red xc:lime xc:blue -loop 0");
    // The first frame stays in doc and takes no number. The other two frames each open a document,
    // which moves the counter from 3 to 5.
    app->m_nDocNumber = 3;
    Open(doc, path);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(doc.GetDocTitle(), "gifts.gif");
    EXPECT_EQ(shell.opened[0]->GetDocTitle(), "gifts_2");
    EXPECT_EQ(shell.opened[1]->GetDocTitle(), "gifts_3");
    EXPECT_EQ(shell.opened[1]->GetPathName(), Dir() + "gifts_3.tvc");
    EXPECT_EQ(app->m_nDocNumber, 5);
    EXPECT_EQ(shell.gifMakerOpened, 1);
    // These are the expected blue values in frame order: red 0, lime 0, blue 255.
    const BYTE blues[3] = {0, 0, 255};
    PxImage* pictures[3] = {doc.m_pImage, shell.opened[0]->m_pImage, shell.opened[1]->m_pImage};
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE(f);
        ASSERT_FALSE(pictures[f]->IsValid());   // the frame became layer 0
        ASSERT_EQ(pictures[f]->GetNumLayers(), 1);
        EXPECT_EQ(pictures[f]->GetFrameLayer(), 0);
        EXPECT_EQ(pictures[f]->GetLayer(0)->GetPixelColor(1, 1).rgbBlue, blues[f]);
    }
}

// The second page follows the same route as a GIF frame, down to the _2 name and the .tvc path,
// but a TIFF must not open the GIF maker.
TEST_F(OpenSave, TwoPageTiffOpensOneDocumentPerPage)
{
    Open(doc, MakePicture("pages.tif", "-size 8x6 xc:red xc:blue"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0]->GetDocTitle(), "pages_2");
    EXPECT_EQ(shell.opened[0]->GetPathName(), Dir() + "pages_2.tvc");
    EXPECT_EQ(shell.opened[0]->m_pImage->GetLayer(0)->GetPixelColor(1, 1).rgbBlue, 255);
    EXPECT_EQ(shell.gifMakerOpened, 0);
}

TEST_F(OpenSave, JpegKeepsItsExifSummary)
{
    std::string path = MakePicture("camera.jpg", "-size 16x12 xc:gray");
    // The Make and Model tags are written by a separate tool, so the summary is checked against
    // values this program did not produce.
    ASSERT_TRUE(RunTool("exiftool -overwrite_original -Make=Tesvan -Model=Shop-1 '" + path + "'"));
    Open(doc, path);
    ASSERT_NE(doc.m_exifReader, nullptr);
    EXPECT_TRUE(doc.m_exifReader->GetExifInfo().IsExif);
    EXPECT_STREQ(doc.m_exifReader->GetExifInfo().CameraMake, "Tesvan");
    EXPECT_STREQ(doc.m_exifReader->GetExifInfo().CameraModel, "Shop-1");
}

// Opening the handed-over file itself keeps the return path; opening a different file clears it,
// so a later save does not go back to the editor's picture.
TEST_F(OpenSave, OpeningAnotherFileEndsTheReturnPath)
{
    std::string a = MakePicture("a.png", "-size 4x4 xc:red");
    std::string b = MakePicture("b.png", "-size 4x4 xc:red");
    app->m_strReturnPath = a;
    Open(doc, a);
    EXPECT_EQ(app->m_strReturnPath, a);
    TestDoc other;
    Open(other, b);
    EXPECT_TRUE(app->m_strReturnPath.empty());
}

TEST_F(OpenSave, ALayeredSaveUnderAnotherNameEndsTheReturnPath)
{
    std::string given = MakePicture("x.png", "-size 8x6 xc:red");
    // The bytes are taken before the picture is opened and blackened, so a stray write to the
    // handed-over file would show at the end.
    const std::string original = ReadFile(given);
    app->m_strReturnPath = given;
    Open(doc, given);
    doc.m_pImage->Clear(0);
    ASSERT_TRUE(doc.SaveLayeredDocument(Dir() + "y.tvc"));
    EXPECT_TRUE(app->m_strReturnPath.empty());
    EXPECT_EQ(doc.GetPathName(), Dir() + "y.tvc");
    // With the return path gone, a save without a name has to prompt. Cancelling that prompt makes
    // DoSave answer false and writes nothing.
    app->cancel = true;
    EXPECT_FALSE(doc.DoSave(std::string(), true));   // asks, instead of writing the given picture
    EXPECT_EQ(app->prompts.size(), 1u);
    EXPECT_EQ(ReadFile(given), original);
}

// Every writable format of the list takes a colour picture: the encoders that seek get a
// stream that seeks, and formats of one depth get the picture in that depth.
TEST_F(OpenSave, EveryFormatTakesAColourPicture)
{
    Open(doc, MakePicture("colour.png", "-size 80x60 gradient:red-blue"));
    struct Case {
        const char* name;
        std::string peer;   // a peer's reading, with %s for the file
    };
    // Each check is a shell command whose last program decides the result. In "%s.png" the quoted
    // path is followed by .png, which the shell joins into one word, so the decoded output lands
    // beside the file.
    for (const Case& c : {Case{"c.tif", "tiffinfo %s | grep -q 'Image Width: 80'"},
                          Case{"c.jp2", "opj_decompress -i %s -o %s.png"},
                          Case{"c.j2k", "opj_decompress -i %s -o %s.png"},
                          Case{"c.jpc", "opj_decompress -i %s -o %s.j2k.png"},
                          Case{"c.wbmp", "identify -format %%[type] %s | grep -qx Bilevel"},
                          Case{"c.pgx", "head -c 2 %s | grep -q PG && opj_compress -i %s -o %s.j2k"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir() + c.name;
        ASSERT_TRUE(doc.OnSaveDocument(path)) << (shell.messages.empty() ? "" : shell.messages.back());
        std::string command = c.peer;
        // Every %s is replaced, since some commands name the file two or three times. The path put
        // in must not hold %s itself, or the loop would not end.
        for (size_t at; (at = command.find("%s")) != std::string::npos;)
            command.replace(at, 2, "'" + path + "'");
        // This turns "%%[type]" into the "%[type]" that identify expects.
        for (size_t at; (at = command.find("%%")) != std::string::npos;)
            command.replace(at, 2, "%");
        EXPECT_TRUE(RunTool(command)) << command;
    }
    // The document keeps its colours.
    EXPECT_EQ(doc.m_pImage->GetBpp(), 24u);
    // The WBMP was written as bilevel in the loop above, so the change of depth must not have
    // touched the document's own picture.
    EXPECT_FALSE(doc.m_pImage->IsGrayScale());
    EXPECT_TRUE(NoTemporaryFileIn(Dir()));
}

TEST_F(OpenSave, LayeredDesignChoosesTheTextToolUnlessAPlaceholderComesFirst)
{
    // The picture becomes layer 0 and LayerCreate(-1) adds layer 1, which carries the text. With
    // no placeholder present, opening this design picks the text tool and shows its panel.
    auto design = std::make_unique<PxImage>(50, 40, 24);
    design->MoveToBottomLayer();
    design->LayerCreate(-1);
    std::strcpy(design->GetLayer(1)->GetTextInfo()->text, "文字");
    design->SetShowZoom(0.5);
    SaveDesign(*design, Dir() + "text.tvc");
    Open(doc, Dir() + "text.tvc");
    EXPECT_EQ(doc.m_nToolMode, TOOL_TEXT);
    EXPECT_EQ(shell.textPanelShown, 1);

    // The text layer stays and a rectangle path covering the whole 50x40 picture is added as layer
    // 2. The placeholder must win over the text, giving the select tool and resource page 3.
    design->LayerCreate(-1);
    POINT box[2] = {{0, 0}, {50, 40}};
    design->GetLayer(2)->SetPathPoints(box, 2);
    design->GetLayer(2)->SetPathType(PXPATH_RECTANGLE);
    SaveDesign(*design, Dir() + "template.tvt");
    TestDoc templ;
    Open(templ, Dir() + "template.tvt");
    EXPECT_EQ(templ.m_nToolMode, TOOL_SELECT);
    EXPECT_EQ(shell.resourcePage, 3);
}

TEST_F(OpenSave, PngOfAPlainPictureKeepsItsAlphaAndLayersAreFlattened)
{
    // Half opacity is 0.5 x 255 = 127.5, so the value read back may be 127 or 128, hence the
    // tolerance of 1. Colour type 6 makes convert write an alpha channel.
    Open(doc, MakePicture("in.png", "-size 6x4 xc:'rgba(255,0,0,0.5)' -define png:color-type=6"));
    ASSERT_TRUE(doc.m_pImage->AlphaIsValid());
    ASSERT_TRUE(doc.OnSaveDocument(Dir() + "out.png"));
    PxImage back((Dir() + "out.png").c_str(), PXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(back.AlphaIsValid());
    EXPECT_NEAR(back.AlphaGet(1, 1), 128, 1);
    EXPECT_EQ(doc.GetDocTitle(), "out");

    // Once the same picture sits in a layer, a PNG save flattens it and the file has no alpha.
    doc.m_pImage->MoveToBottomLayer();
    ASSERT_TRUE(doc.OnSaveDocument(Dir() + "flat.png"));
    PxImage flat((Dir() + "flat.png").c_str(), PXIMAGE_FORMAT_PNG);
    EXPECT_FALSE(flat.AlphaIsValid());
    EXPECT_EQ(flat.GetWidth(), 6u);
}

TEST_F(OpenSave, FlatteningBlendsEveryLayerAtItsPlace)
{
    doc.m_pImage = new PxImage();
    doc.m_pImage->ResizeHeader(6, 4);   // a design read from a layered file has no own pixels
    doc.m_pImage->LayerCreate(-1);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    layer->Copy(PxImage(2, 2, 24));
    layer->Clear(0);
    // The 2x2 black layer is placed 3 columns from the left and 1 row from the top of the 6x4
    // design.
    layer->SetLeftTop(3, 1, 0, 0);
    ASSERT_TRUE(doc.OnSaveDocument(Dir() + "flat.bmp"));
    PxImage flat((Dir() + "flat.bmp").c_str(), PXIMAGE_FORMAT_BMP);
    ASSERT_EQ(flat.GetWidth(), 6u);
    // Rows count from the bottom: the layer covers columns 3..4 of rows 1..2 from the top.
    EXPECT_EQ(flat.GetPixelColor(3, 2).rgbRed, 0);
    // With 4 rows counted from the bottom, row r from the top is y = 3 - r, so rows 1 and 2 are y
    // = 2 and 1. The two black checks are thus the layer's upper left and lower right pixels.
    EXPECT_EQ(flat.GetPixelColor(4, 1).rgbRed, 0);
    // Places that no layer covers come out white, here checked in two opposite corners.
    EXPECT_EQ(flat.GetPixelColor(0, 0).rgbRed, 255);
    EXPECT_EQ(flat.GetPixelColor(5, 3).rgbRed, 255);
}

TEST_F(OpenSave, ImageSaveEmptiesTheUndoRingAndTitlesWithoutTheLastExtension)
{
    Open(doc, MakePicture("gifts.gif", "-size 8x6 xc:red"));
    // Without this step the ring would be empty already, and the level of 0 after the save would
    // show nothing.
    doc.PushUndo();
    ASSERT_TRUE(doc.OnSaveDocument(Dir() + "gifts.gif"));
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetDocTitle(), "gifts");
    EXPECT_TRUE(RunTool("gifsicle --info '" + Dir() + "gifts.gif'"));
}

TEST_F(OpenSave, FailedSaveKeepsTheOldFileTheNameTheFlagAndTheUndoRing)
{
    std::string path = MakePicture("photo.png", "-size 8x6 xc:red");
    Open(doc, path);
    // The undo step also marks the document as modified, so a failed save has both a flag and a
    // ring entry it could wrongly lose.
    doc.PushUndo();
    std::string old = Dir() + "old.wmf";
    std::ofstream(old) << "old picture";
    EXPECT_FALSE(doc.OnSaveDocument(old));   // no writer for this format
    EXPECT_EQ(ReadFile(old), "old picture");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetDocTitle(), "photo.png");
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    ASSERT_EQ(shell.messages.size(), 1u);

    // The missing folder brings the second message. The two names after it, one without an
    // extension and one with an unknown extension, add none, so the count stays at 2.
    EXPECT_FALSE(doc.OnSaveDocument(Dir() + "missing/out.png"));
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_FALSE(doc.OnSaveDocument(Dir() + "noextension"));
    EXPECT_FALSE(doc.OnSaveDocument(Dir() + "x.unknown"));
    EXPECT_EQ(shell.messages.size(), 2u);   // unknown types fail without a word
    EXPECT_FALSE(std::filesystem::exists(Dir() + "x.unknown"));
    for (auto& entry : std::filesystem::directory_iterator(Dir()))
        EXPECT_EQ(entry.path().filename().string().find(".tesvan-save"), std::string::npos);
}

TEST_F(OpenSave, PictureWithoutAFileGoesThroughTheLayeredSaveAs)
{
    doc.m_pImage = new PxImage(10, 8, 24, PXIMAGE_FORMAT_JPG);
    // The document has a path, but no file exists there. DoSave must therefore ask for a layered
    // name instead of writing a JPG to that path, and it proposes the title without .jpg.
    doc.SetPathName(app->m_strAppFolder + "新文档_1.jpg");
    doc.PushUndo();
    EXPECT_FALSE(doc.DoSave(doc.GetPathName(), true));   // the layered dialog was cancelled
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(shell.layeredTitle, "保存文件:新文档_1");
    EXPECT_EQ(shell.layeredFilter, FILTER_DESIGN);

    // With an answer given, the same call writes the design, takes over the new path, clears the
    // modified flag and empties the undo ring.
    shell.layeredAnswer = Dir() + "design.tvc";
    EXPECT_TRUE(doc.DoSave(doc.GetPathName(), true));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), Dir() + "design.tvc");
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    PxImage back;
    CTvcObject tvc;
    tvc.m_pImage = &back;
    ASSERT_TRUE(SerializeFromFile(Dir() + "design.tvc", tvc));
    EXPECT_EQ(back.GetWidth(), 10u);
}

TEST_F(OpenSave, TemplateWithAPlaceholderIsOfferedAsTvt)
{
    doc.m_pImage = new PxImage(10, 8, 24);
    // The rectangle path layer is what changes the proposal: a design without one is offered with
    // FILTER_DESIGN.
    doc.m_pImage->LayerCreateRectPath();
    doc.OnSaveAsLayered();
    EXPECT_EQ(shell.layeredFilter, FILTER_TEMPLATE);
}

TEST_F(OpenSave, LayeredNameFromTheImageDialogIsWrittenWhole)
{
    Open(doc, MakePicture("p.png", "-size 8x6 xc:red"));
    doc.m_pImage->MoveToBottomLayer();
    // The image prompt answers with a .tvc name, so the save must go through the layered writer.
    // The one layer found on reading back shows that the picture was not flattened.
    app->answerPath = Dir() + "chosen.tvc";
    ASSERT_TRUE(doc.DoSave(std::string(), true));
    PxImage back;
    CTvcObject tvc;
    tvc.m_pImage = &back;
    ASSERT_TRUE(SerializeFromFile(Dir() + "chosen.tvc", tvc));
    EXPECT_EQ(back.GetNumLayers(), 1);
}

TEST_F(OpenSave, SaveDialogProposesUntitledImageForTitlesItCannotUse)
{
    doc.m_pImage = new PxImage(10, 8, 24, PXIMAGE_FORMAT_JPG);
    // A title that cannot serve as a file name is replaced as a whole, not trimmed. The prompt is
    // recorded even though it is cancelled, so the proposal can be read afterwards.
    doc.SetDocTitle("sale #1");
    app->cancel = true;
    EXPECT_FALSE(doc.DoSave(std::string(), true));
    ASSERT_EQ(app->prompts.size(), 1u);
    EXPECT_EQ(app->prompts[0].name, "Tesvan_comUntitledImage");
    EXPECT_EQ(app->prompts[0].defaultExt, "jpg");
}

TEST_F(OpenSave, SaveToTheReturnPathTellsTheEditorOrStaysOpen)
{
    std::string path = MakePicture("handed.png", "-size 8x6 xc:red -define png:color-type=2");
    app->m_strReturnPath = path;
    Open(doc, path);
    // Blackening the red picture makes the write visible: the red value read back from the file
    // must be 0, not 255.
    doc.m_pImage->Clear(0);
    EXPECT_TRUE(doc.DoSave(std::string(), true));   // no editor listens: the save still stands
    EXPECT_FALSE(shell.closedMain);
    PxImage saved(path.c_str(), PXIMAGE_FORMAT_PNG);
    EXPECT_EQ(saved.GetPixelColor(0, 0).rgbRed, 0);

    // The second save finds an editor, so exactly one message is sent and the main window closes.
    // Neither save may prompt, because the return path already gives the name.
    shell.handoff.editorRunning = true;
    EXPECT_TRUE(doc.DoSave(std::string(), true));
    ASSERT_EQ(shell.handoff.sent.size(), 1u);
    EXPECT_EQ(shell.handoff.sent[0], "saveok:" + path);
    EXPECT_TRUE(shell.closedMain);
    EXPECT_TRUE(app->prompts.empty());
}

// The prefix "saveok:" takes 7 bytes, so 400 more make 407 and the text is cut to 255. That leaves
// room for a closing zero in the 256-byte block the handoff test expects.
TEST(SaveOk, TextIsCutAt255Bytes)
{
    EXPECT_EQ(FormatSaveOk("/a.jpg"), "saveok:/a.jpg");
    EXPECT_EQ(FormatSaveOk(std::string(400, 'x')).size(), 255u);
}

// A disk that fills part-way through the write: the old file stays byte for byte and the
// message says why, for pictures, animations and layered files alike.
TEST_F(OpenSave, SaveThatRunsOutOfSpacePartWayKeepsTheOldFileAndSaysWhy)
{
    // At 24 bits the picture needs 600 x 400 x 3 = 720000 bytes as a BMP, far beyond the 32 KB
    // limit. The plasma pattern keeps the compressed formats large as well.
    Open(doc, MakePicture("big.png", "-size 600x400 plasma:fractal -seed 3"));
    const std::string old = std::string(64 * 1024, 'o');
    for (const char* name : {"big.bmp", "big.gif", "big.tvc"}) {
        const std::string target = Dir() + name;
        // The old file is written before the limit applies and, at 64 KB, is itself larger than
        // the limit, so a target cut short or partly overwritten would differ from it.
        std::ofstream(target, std::ios::binary) << old;
        std::string said = SaveWithFileLimit(32 * 1024, [&](std::string& message) {
            bool ok = std::string(name) == "big.tvc" ? doc.SaveLayeredDocument(target)
                                                    : doc.OnSaveDocument(target);
            message = shell.messages.empty() ? std::string() : shell.messages.back();
            return ok;
        });
        // rfind with position 0 tests only the start of the text: the message must open with the
        // words for "cannot save" and the target's path. The next check looks for the reason,
        // "file too large".
        EXPECT_EQ(said.rfind("failed: 无法保存 " + target, 0), 0u) << name << ": " << said;
        EXPECT_NE(said.find("文件太大"), std::string::npos) << name << ": " << said;
        EXPECT_EQ(ReadFile(target), old) << name;
    }
    EXPECT_TRUE(NoTemporaryFileIn(Dir()));
    // Without the limit the same saves go through.
    ASSERT_TRUE(doc.OnSaveDocument(Dir() + "big.bmp"));
    EXPECT_TRUE(RunTool("identify '" + Dir() + "big.bmp'"));
}

TEST_F(OpenSave, ReadOnlyFilesAreRefusedAndLinksAreWrittenThrough)
{
    Open(doc, MakePicture("p.png", "-size 8x6 xc:red"));
    const std::string locked = Dir() + "locked.bmp";
    std::ofstream(locked) << "keep me";
    // File mode 0444 does not by itself stop a rename over the file in a writable folder, so the
    // refusal cannot be left to such a rename failing.
    chmod(locked.c_str(), 0444);
    EXPECT_FALSE(doc.OnSaveDocument(locked));
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_NE(shell.messages.back().find("这个文件是只读的"), std::string::npos) << shell.messages.back();
    EXPECT_EQ(ReadFile(locked), "keep me");

    EXPECT_FALSE(doc.OnSaveDocument(Dir() + "missing/out.bmp"));
    EXPECT_NE(shell.messages.back().find("文件或文件夹不存在"), std::string::npos)
        << shell.messages.back();

    // A link in one folder to a picture in another: the picture is replaced, the link stays.
    std::filesystem::create_directory(Dir() + "real");
    const std::string real = Dir() + "real/target.bmp";
    std::ofstream(real) << "old";
    // The mode 0640 is set on purpose so that the check after the save can tell whether the
    // replaced file kept its permissions.
    chmod(real.c_str(), 0640);
    const std::string link = Dir() + "link.bmp";
    // A relative link is resolved from the folder that holds the link, not from the working
    // directory.
    ASSERT_EQ(symlink("real/target.bmp", link.c_str()), 0);
    ASSERT_TRUE(doc.OnSaveDocument(link)) << (shell.messages.empty() ? "" : shell.messages.back());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    PxImage back(real.c_str(), PXIMAGE_FORMAT_BMP);
    EXPECT_EQ(back.GetWidth(), 8u);
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(NoTemporaryFileIn(Dir()));
    // The temporary file could have been left beside the link or beside its target, so both
    // folders are searched.
    EXPECT_TRUE(NoTemporaryFileIn(Dir() + "real"));

    // A link to a file not made yet makes it where the link points.
    ASSERT_EQ(symlink("real/new.tvc", (Dir() + "new.tvc").c_str()), 0);
    ASSERT_TRUE(doc.SaveLayeredDocument(Dir() + "new.tvc"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Dir() + "real/new.tvc"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dir() + "new.tvc"));
}

// What a person reads after a failed open or save names the cause in Chinese: no English word is
// left beyond the file's path and format names.
TEST_F(OpenSave, FailuresAreSaidInChineseNamingTheCause)
{
    // This strips the allowed names and paths from a message and returns the first run of two or
    // more Latin letters still left, or an empty string when there is none.
    auto englishLeft = [&](std::string text) {
        // Order counts here: "/sys/out.png" must go before "/sys/", or the remaining "out.png"
        // would be reported as English.
        for (const char* kept : {"/sys/out.png", "/sys/", "BMP", "JPEG", "WebP", "PNG", "Tesvan", "tvc"})
            for (size_t at; (at = text.find(kept)) != std::string::npos;)
                text.erase(at, std::strlen(kept));
        // A path in the test folder is erased up to the next colon, bracket or space, or to the
        // end of the text when none follows.
        for (size_t at; (at = text.find(Dir())) != std::string::npos;) {
            size_t end = text.find_first_of("：（ ", at);
            text.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        static const std::regex word("[A-Za-z]{2,}");
        std::smatch m;
        return std::regex_search(text, m, word) ? m.str() : std::string();
    };
    const std::string bmp = MakePicture("cut.bmp", "-size 40x30 xc:red");
    // Even at one bit per pixel, 30 rows of 40 pixels padded to 8 bytes need 240 bytes, so a file
    // of 200 cannot hold the picture.
    std::filesystem::resize_file(bmp, 200);
    std::ofstream(Dir() + "web.webp") << "RIFF\x10\0\0\0WEBPVP8 not a picture";
    std::ofstream(Dir() + "text.jpg") << "hello, not a picture";
    std::ofstream(Dir() + "empty.png");
    auto design = std::make_unique<PxImage>(300, 200, 24);
    // Noise compresses badly, which keeps the saved design above 5000 bytes. On a smaller file
    // resize_file would add zeros instead of cutting.
    design->Noise(80);
    SaveDesign(*design, Dir() + "cut.tvc");
    std::filesystem::resize_file(Dir() + "cut.tvc", 5000);
    // An empty cause is found in any text, so those rows check only that there is one message and
    // that it is in Chinese. The JPEG and cut.tvc rows also demand the cause.
    const struct {
        std::string path;
        const char* cause;
    } opens[] = {{bmp, ""}, {Dir() + "web.webp", ""}, {Dir() + "text.jpg", "JPEG"},
                 {Dir() + "empty.png", ""}, {Dir() + "cut.tvc", "不完整"}};
    for (const auto& o : opens) {
        TestDoc broken;
        // Clearing first makes the count of 1 belong to this open alone.
        shell.messages.clear();
        EXPECT_FALSE(broken.OnOpenDocument(o.path)) << o.path;
        ASSERT_EQ(shell.messages.size(), 1u) << o.path;
        EXPECT_EQ(englishLeft(shell.messages[0]), "") << shell.messages[0];
        EXPECT_NE(shell.messages[0].find(o.cause), std::string::npos) << shell.messages[0];
    }

    Open(doc, MakePicture("p.png", "-size 8x6 xc:red"));
    std::vector<std::string> targets = {"/sys/out.png"};
    // Root may write into a folder whatever its mode, so the 0555 case is tried only for other
    // users. A new file under /sys is refused to root as well, so that target is always tried.
    if (geteuid() != 0) {
        std::filesystem::create_directory(Dir() + "ro");
        chmod((Dir() + "ro").c_str(), 0555);
        targets.push_back(Dir() + "ro/out.png");
    }
    for (const std::string& target : targets) {
        shell.messages.clear();
        EXPECT_FALSE(doc.OnSaveDocument(target)) << target;
        ASSERT_EQ(shell.messages.size(), 1u) << target;
        EXPECT_EQ(englishLeft(shell.messages[0]), "") << shell.messages[0];
        // Every refusal has to begin with the Chinese for "cannot".
        EXPECT_EQ(shell.messages[0].rfind("无法", 0), 0u) << shell.messages[0];
    }
}

// The picture document's own rules: the undo ring, zoom, tools, crop and frame-border geometry,
// duplicates and insert lists, driven headless through the stand-in shell.
#include "TestShell.h"

#include "DocRef.h"
#include "PxImage.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

class Document : public ::testing::Test, public DocFixture {
protected:
    // A picture whose frame delay tells the copies of the undo ring apart.
    void Picture(DWORD w = 40, DWORD h = 30)
    {
        doc.m_pImage = new PxImage(w, h, 24);
        doc.m_pImage->Clear(0x80);
    }

    TestDoc doc;
};

}  // namespace

TEST_F(Document, ThirteenthPushDropsTheOldestCopy)
{
    Picture();
    for (DWORD i = 1; i <= 13; i++) {
        doc.m_pImage->SetFrameDelay(i);
        doc.PushUndo();
    }
    EXPECT_EQ(doc.GetUndoLevel(), MAX_UNDO_LEVELS);
    EXPECT_EQ(doc.GetUndoSlot(0)->GetFrameDelay(), 2u);
    EXPECT_EQ(doc.GetUndoSlot(11)->GetFrameDelay(), 13u);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(Document, UndoAndRedoSwapPicturesAndANewStepDropsTheRedoTail)
{
    Picture();
    PxImage* original = doc.m_pImage;
    doc.PushUndo();
    PxImage* copy = doc.GetUndoSlot(0);
    doc.m_pImage->SetFrameDelay(7);   // the edit after the undo step
    doc.Undo();
    EXPECT_EQ(doc.m_pImage, copy);
    EXPECT_EQ(doc.GetUndoSlot(0), original);
    EXPECT_EQ(doc.m_pImage->GetFrameDelay(), 0u);
    EXPECT_EQ(doc.hints.back(), HINT_IMAGE_REPLACED);
    doc.Redo();
    EXPECT_EQ(doc.m_pImage, original);
    EXPECT_EQ(doc.GetUndoLevel(), 1);

    doc.PushUndo();
    doc.PushUndo();
    doc.Undo();
    doc.Undo();
    EXPECT_TRUE(doc.CanRedo());
    doc.PushUndo();
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_EQ(doc.GetUndoSlot(2), nullptr);
}

// The change made on a copy beside the document: the picture itself becomes the step.
TEST_F(Document, AStepMadeBesideKeepsThePictureUncopiedForUndoAndRedo)
{
    Picture();
    PxImage* original = doc.m_pImage;
    auto made = std::make_unique<PxImage>(*original);
    made->SetFrameDelay(7);
    PxImage* changed = made.get();
    doc.PushUndoReplacing(std::move(made));
    EXPECT_EQ(doc.m_pImage, changed);
    EXPECT_EQ(doc.GetUndoSlot(0), original);
    EXPECT_TRUE(doc.IsModified());
    doc.Undo();
    EXPECT_EQ(doc.m_pImage, original);
    EXPECT_EQ(doc.m_pImage->GetFrameDelay(), 0u);
    doc.Redo();
    EXPECT_EQ(doc.m_pImage, changed);
    EXPECT_EQ(doc.m_pImage->GetFrameDelay(), 7u);
}

TEST_F(Document, UndoRefusesAtTheEndsAndWhileBusy)
{
    Picture();
    doc.Undo();
    doc.Redo();
    EXPECT_TRUE(doc.hints.empty());
    doc.PushUndo();
    doc.m_hWorkerThread = 1;
    doc.Undo();
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    doc.m_hWorkerThread = 0;
    doc.FreeUndo();
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(Document, PushWithoutPictureStillDropsTheRedoTail)
{
    doc.PushUndo();
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_TRUE(doc.IsModified());
}

// The mark follows the ring: it goes whenever the ring stands at the step that holds the picture
// as in its file, until that step is dropped. Ops: 'p' push ('P' with the change made on a copy
// beside), 'u' undo, 'r' redo, 's' saved here,
// 'x' a change no step holds, 't' begin a tentative change, 'c' cancel it; after each op the
// flag is the matching character of `marks` ('*' modified, '.' not).
struct SavedMarkCase {
    const char* what;
    const char* ops;
    const char* marks;
};

class SavedMark : public Document, public ::testing::WithParamInterface<SavedMarkCase> {};

TEST_P(SavedMark, FollowsTheRing)
{
    const SavedMarkCase& c = GetParam();
    Picture();
    doc.MarkSavedState();
    std::string seen;
    for (const char* op = c.ops; *op; op++) {
        switch (*op) {
        case 'p': doc.PushUndo(); break;
        case 'P': doc.PushUndoReplacing(std::make_unique<PxImage>(*doc.m_pImage)); break;
        case 'u': doc.Undo(); break;
        case 'r': doc.Redo(); break;
        case 's': doc.MarkSavedState(); break;
        case 'x': doc.SetModifiedFlag(true); break;
        case 't': doc.BeginTentativeChange(); break;
        case 'c': doc.CancelTentativeChange(); break;
        }
        seen += doc.IsModified() ? '*' : '.';
    }
    EXPECT_EQ(seen, c.marks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedMark, ::testing::Values(
    SavedMarkCase{"undo to the opened picture, redo", "puru", "*.*."},
    SavedMarkCase{"two steps, one undone", "ppuu", "***."},
    SavedMarkCase{"a new step after undo keeps the saved step below", "pupu", "*.*."},
    SavedMarkCase{"saved above: undo marks, redo clears", "psur", "*.*."},
    SavedMarkCase{"saved in the redo tail, dropped by a new step", "psupu", "*.***"},
    SavedMarkCase{"a change no step holds loses the saved picture", "xpu", "***"},
    SavedMarkCase{"a cancelled change puts the flag back", "tppc", ".**."},
    SavedMarkCase{"a cancel after undo to the saved step marks again", "ptuc", "**.*"},
    SavedMarkCase{"the ring's overflow drops the saved step", "ppppppppppppp" "uuuuuuuuuuuu",
                  "*************" "************"},
    SavedMarkCase{"steps made beside, undone to the saved one and redone", "PPuur", "***.*"},
    SavedMarkCase{"a step made beside drops the redo tail and the saved step in it", "psuPu", "*.***"},
    SavedMarkCase{"steps made beside overflow the ring as others do", "PPPPPPPPPPPPP" "uuuuuuuuuuuu",
                  "*************" "************"}));

// A cancelled dialog's steps leave the ring, redo pictures included, as the dialog found it,
// whatever the ring did meanwhile; each case sets the ring up, then runs the dialog's steps.
struct TentativeCase {
    const char* what;
    int pushesBefore;
    int undosBefore;
    bool savedBefore;
    std::vector<char> during;   // 'p' push, 'u' undo, 'r' redo, 'd' a dab (push, then change in place),
                                // 'P' a step whose changed picture was made on a copy
};

class TentativeChange : public Document, public ::testing::WithParamInterface<TentativeCase> {};

TEST_P(TentativeChange, CancelPutsTheRingAndTheFlagBack)
{
    const TentativeCase& c = GetParam();
    Picture();
    DWORD stamp = 1;
    for (int i = 0; i < c.pushesBefore; i++) {
        doc.m_pImage->SetFrameDelay(stamp++);
        doc.PushUndo();
    }
    for (int i = 0; i < c.undosBefore; i++)
        doc.Undo();
    doc.SetModifiedFlag(!c.savedBefore);
    const int level = doc.GetUndoLevel();
    std::vector<PxImage*> slots;
    std::vector<DWORD> stamps;
    for (int i = 0; i < MAX_UNDO_LEVELS; i++) {
        slots.push_back(doc.GetUndoSlot(i));
        stamps.push_back(slots.back() ? slots.back()->GetFrameDelay() : 0);
    }

    doc.BeginTentativeChange();
    for (char step : c.during) {
        if (step == 'u')
            doc.Undo();
        else if (step == 'r')
            doc.Redo();
        else if (step == 'P')
            doc.PushUndoReplacing(std::make_unique<PxImage>(*doc.m_pImage));
        else
            doc.PushUndo();
        doc.m_pImage->SetFrameDelay(1000 + stamp++);
    }
    doc.CancelTentativeChange();

    EXPECT_EQ(doc.GetUndoLevel(), level) << c.what;
    EXPECT_EQ(doc.IsModified(), !c.savedBefore) << c.what;
    for (int i = 0; i < MAX_UNDO_LEVELS; i++) {
        EXPECT_EQ(doc.GetUndoSlot(i), slots[size_t(i)]) << c.what << ", slot " << i;
        if (slots[size_t(i)]) {
            EXPECT_EQ(doc.GetUndoSlot(i)->GetFrameDelay(), stamps[size_t(i)]) << c.what << ", slot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TentativeChange,
    ::testing::Values(TentativeCase{"three dabs on a picture never changed", 0, 0, true, {'d', 'd', 'd'}},
                      TentativeCase{"dabs after an inversion", 1, 0, false, {'d', 'd', 'd'}},
                      TentativeCase{"a push drops the redo pictures", 3, 2, false, {'p'}},
                      TentativeCase{"pushes on a full ring drop its oldest", 12, 0, false, {'p', 'p', 'd'}},
                      TentativeCase{"undo, then a dab on the picture undone to", 2, 0, false, {'u', 'd'}},
                      TentativeCase{"undo and redo within", 2, 1, false, {'r', 'u', 'u', 'r'}},
                      TentativeCase{"steps made beside, on a full ring", 12, 0, false, {'P', 'd', 'P'}},
                      TentativeCase{"a step made beside after undo", 3, 1, false, {'u', 'P'}}));

TEST_F(Document, KeptTentativeStepsStayAndASaveIsWhatACancelComesBackTo)
{
    Picture();
    doc.BeginTentativeChange();
    doc.PushUndo();
    doc.KeepTentativeChange();
    doc.CancelTentativeChange();
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_TRUE(doc.IsModified());

    doc.BeginTentativeChange();
    doc.PushUndo();
    doc.FreeUndo();   // as a save while the dialog is open
    doc.SetModifiedFlag(false);
    doc.PushUndo();
    doc.CancelTentativeChange();
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(Document, ZoomStepsAndTheirLimits)
{
    Picture();
    doc.SetZoom(15.9f);
    EXPECT_TRUE(doc.CanZoomIn());
    doc.OnZoomIn();
    EXPECT_NEAR(doc.m_fZoom, 17.49f, 1e-4);
    EXPECT_EQ(shell.status[2], "1749 %");
    EXPECT_FALSE(doc.CanZoomIn());
    doc.OnZoomIn();
    EXPECT_NEAR(doc.m_fZoom, 17.49f, 1e-4);

    doc.SetZoom(0.125f);
    EXPECT_FALSE(doc.CanZoomOut());
    doc.OnZoomOut();
    EXPECT_NEAR(doc.m_fZoom, 0.113636f, 1e-5);
    EXPECT_EQ(shell.status[2], "11.4 %");
    doc.SetZoom(0.06f);
    doc.OnZoomOut();
    EXPECT_FLOAT_EQ(doc.m_fZoom, 0.06f);
}

TEST_F(Document, SetZoomClearsSelectionsAndRefusesNonPositiveZoom)
{
    Picture();
    doc.view.selection = RECT{1, 1, 5, 5};
    doc.SetZoom(-2);
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(doc.view.selection.right, 0);
    doc.SetZoom(0);
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    doc.SetZoom(2.5f);
    EXPECT_EQ(doc.m_pImage->GetShowZoom(), 2.5);
}

TEST_F(Document, FitZoomToWindow)
{
    Picture(700, 500);
    doc.FitZoomToWindow();
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(shell.sliderMin, 100);
    EXPECT_EQ(shell.sliderMax, 100);
    EXPECT_EQ(shell.sliderPos, 100);

    shell.clientRect = RECT{0, 0, 403, 203};   // 400 x 200 available
    doc.FitZoomToWindow();
    EXPECT_FLOAT_EQ(doc.m_fZoom, 0.4f);
    EXPECT_EQ(shell.sliderMin, 40);
    EXPECT_EQ(shell.sliderMax, 160);

    shell.hasClient = false;   // the screen less the frame's bars: 1000 x 800
    delete doc.m_pImage;
    Picture(2000, 800);
    doc.FitZoomToWindow();
    EXPECT_FLOAT_EQ(doc.m_fZoom, 997.0f / 2000.0f);
}

TEST_F(Document, ToolCommands)
{
    Picture();
    doc.SetZoom(3);
    doc.OnToolZoom();
    EXPECT_EQ(doc.m_fZoom, 3.0f);
    doc.OnToolZoom();
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(doc.m_nToolMode, TOOL_ZOOM);
    doc.SetZoom(5);
    doc.OnToolPan();
    EXPECT_EQ(doc.m_fZoom, 5.0f);
    doc.OnToolPan();
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    doc.OnAddText();
    EXPECT_EQ(doc.m_nToolMode, TOOL_TEXT);
    EXPECT_EQ(shell.textPanelShown, 1);
    doc.OnInsertDecorationTool();
    EXPECT_EQ(doc.m_nToolMode, TOOL_INSERT_DECORATION);
}

TEST_F(Document, BorderHandlesOfASmallPicture)
{
    Picture(100, 30);
    doc.InitBorderHandles();
    PxFrameGeometry& g = doc.m_pImage->GetFrameGeometry();
    EXPECT_EQ(doc.m_pImage->GetFrameKind(), PXFRAME_GEOMETRY);
    EXPECT_EQ(g.rcInset.left, 1);
    EXPECT_EQ(g.rcInset.bottom, 1);
    EXPECT_EQ(g.rcBottomRight.left, 97);
    EXPECT_EQ(g.rcBottomRight.top, 27);
    EXPECT_EQ(g.rcLeft.top, 13);
    EXPECT_EQ(g.rcLeft.bottom, 16);
    EXPECT_EQ(g.rcTop.left, 48);
    EXPECT_EQ(g.rcTop.right, 51);
    // Present handles are kept.
    g.rcTopLeft = RECT{9, 9, 9, 9};
    doc.InitBorderHandles();
    EXPECT_EQ(g.rcTopLeft.left, 9);
}

TEST_F(Document, CropSelectionsAreInsetFromThePicture)
{
    Picture();
    doc.view.imageRect = RECT{10, 20, 410, 320};
    doc.InitCropSelection();
    EXPECT_EQ(doc.view.selection.left, 40);
    EXPECT_EQ(doc.view.selection.bottom, 290);
    doc.OnCrop();
    EXPECT_EQ(doc.view.selection.left, 110);
    EXPECT_EQ(doc.view.selection.top, 95);
    EXPECT_EQ(doc.view.selection.right, 310);
    EXPECT_EQ(doc.view.selection.bottom, 245);
    EXPECT_EQ(doc.m_nToolMode, TOOL_CROP);
}

TEST_F(Document, RotatedCropStartsAtTheTopLeftCorner)
{
    Picture(40, 30);
    // Two upper corners share the smallest y: the crop starts at the one further left.
    POINT outline[5] = {{10, 5}, {30, 5}, {30, 15}, {10, 15}, {10, 5}};
    std::copy(outline, outline + 5, doc.m_pOutlinePoints);
    doc.m_nOutlinePoints = 5;
    doc.m_bRotatedCrop = TRUE;
    doc.m_nToolMode = TOOL_CROP;
    doc.ApplyCrop();
    EXPECT_EQ(doc.m_pImage->GetWidth(), 20u);
    EXPECT_EQ(doc.m_pImage->GetHeight(), 10u);
    EXPECT_EQ(doc.m_nToolMode, TOOL_SELECT);
    EXPECT_EQ(doc.GetUndoLevel(), 1);
}

TEST_F(Document, CropKeepsExactlyTheSelectedRows)
{
    Picture(10, 10);
    doc.m_pImage->Clear(0);
    // Rows 2..4 from the top, columns 3..6, marked white; one marked pixel in each corner.
    for (long y = 2; y <= 4; y++)
        for (long x = 3; x <= 6; x++)
            doc.m_pImage->SetPixelColor(x, 9 - y, RGBQUAD{255, 255, 255, 0});
    doc.m_pImage->SelectionAddRect(RECT{3, 9 - 2, 6, 9 - 4});
    doc.ApplyCrop();
    ASSERT_EQ(doc.m_pImage->GetWidth(), 4u);
    ASSERT_EQ(doc.m_pImage->GetHeight(), 3u);
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < 4; x++)
            EXPECT_EQ(doc.m_pImage->GetPixelColor(x, y).rgbRed, 255) << x << "," << y;
}

TEST_F(Document, AdjustDocumentReturnsItsCropToTheSourceLayer)
{
    TestDoc source;
    source.m_pImage = new PxImage(200, 100, 24);
    source.m_pImage->LayerCreate(-1);
    PxImage* layer = source.m_pImage->GetLayer(0);
    layer->Copy(PxImage(40, 20, 24));
    layer->SetLeftTop(7, 9, 80, 40);
    layer->SetShowZoom(0.5);

    Picture(40, 20);
    doc.m_pSourceDoc = &source;
    doc.m_nSourceLayer = 0;
    doc.m_pImage->SelectionAddRect(RECT{0, 9, 19, 0});   // the bottom 10 rows, left half
    doc.ApplyCrop();
    EXPECT_TRUE(doc.closed);
    EXPECT_EQ(layer->GetWidth(), 20u);
    EXPECT_EQ(layer->GetHeight(), 10u);
    int left, top;
    layer->GetLeftTop(left, top);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(layer->GetInfo().nShowWidth, 80);
    EXPECT_EQ(layer->GetInfo().nShowHeight, 40);
    EXPECT_EQ(layer->GetShowZoom(), 0.5);

    // The source layer has gone: the adjust document stays open.
    TestDoc other;
    other.m_pImage = new PxImage(40, 20, 24);
    other.m_pSourceDoc = &source;
    other.m_nSourceLayer = 3;
    other.m_pImage->SelectionAddRect(RECT{0, 9, 19, 0});
    other.ApplyCrop();
    EXPECT_FALSE(other.closed);
}

TEST_F(Document, ClosingTheSourceForgetsItInItsAdjustDocuments)
{
    auto source = std::make_unique<TestDoc>();
    doc.m_pSourceDoc = source.get();
    source.reset();
    EXPECT_EQ(doc.m_pSourceDoc, nullptr);
}

// The windows' weak references: a closed document, a deleted layer or a picture replaced by
// undo read as gone, and a later document at the same address is not taken for the old one.
TEST_F(Document, ReferencesReadNullOnceTheirDocumentOrLayerIsGone)
{
    Picture();
    doc.m_pImage->LayerCreate(-1);
    doc.m_pImage->LayerCreate(-1);
    PxImage* layer = doc.m_pImage->GetLayer(1);
    const DocRef docRef(&doc);
    const LayerRef layerRef(&doc, layer), pictureRef(&doc, doc.m_pImage);
    EXPECT_EQ(docRef.Get(), &doc);
    EXPECT_EQ(layerRef.Get(), layer);
    EXPECT_EQ(pictureRef.Get(), doc.m_pImage);

    doc.m_pImage->LayerDelete(1);
    EXPECT_EQ(layerRef.Get(), nullptr);
    doc.PushUndo();
    doc.Undo();
    EXPECT_EQ(pictureRef.Get(), nullptr) << "undo puts another picture in its place";

    auto other = std::make_unique<TestDoc>();
    const DocRef closed(other.get());
    CPictureDoc* address = other.get();
    other.reset();
    EXPECT_EQ(closed.Get(), nullptr);
    // A new document may be given the freed memory: it is still not the one referred to.
    auto later = std::make_unique<TestDoc>();
    EXPECT_EQ(closed.Get(), nullptr) << (later.get() == address ? "made at the same address" : "made elsewhere");
    EXPECT_EQ(DocRef(later.get()).Get(), later.get());
}

// Every watch hears a closing once, with the document still whole; a watch that went is not
// called, even when another watcher ends it while the notice is going round.
TEST_F(Document, WatchesHearAClosingOnceAndStopWhenTheyGo)
{
    Picture();
    std::vector<std::string> heard;
    std::unique_ptr<DocWatch> second;
    DocWatch first([&](CPictureDoc* d) {
        heard.push_back(d ? (d->m_pImage ? "first whole" : "first empty") : "first end");
        second.reset();
    });
    second = std::make_unique<DocWatch>([&](CPictureDoc*) { heard.push_back("second"); });
    {
        DocWatch gone([&](CPictureDoc*) { heard.push_back("gone"); });
    }
    auto closing = std::make_unique<TestDoc>();
    closing->m_pImage = new PxImage(4, 4, 24);
    DocRef ref(closing.get());
    DocWatch::NotifyClosing(closing.get());
    EXPECT_EQ(ref.Get(), nullptr) << "a closing document is gone for its windows";
    closing.reset();   // the destructor does not tell a second time
    DocWatch::NotifyProgramClosing();
    // The watches run in the order they were made: the first ends the second before its turn.
    EXPECT_EQ(heard, (std::vector<std::string>{"first whole", "first end"}));
}

TEST_F(Document, DuplicateCarriesTheRunningNumber)
{
    Picture();
    doc.SetDocTitle("shop.png");
    app->m_nDocNumber = 4;
    ASSERT_TRUE(doc.DuplicateDocument());
    TestDoc& copy = *shell.opened.back();
    EXPECT_EQ(copy.GetDocTitle(), "复制 4 of shop.png");
    EXPECT_EQ(copy.GetPathName(), app->m_strAppFolder + "复制 5 of shop.png");
    EXPECT_EQ(app->m_nDocNumber, 5);
    EXPECT_NE(copy.m_pImage, doc.m_pImage);
    EXPECT_EQ(copy.hints.back(), HINT_IMAGE_REPLACED);
    shell.canOpen = false;
    EXPECT_FALSE(doc.DuplicateDocument());
}

TEST_F(Document, InsertListsAndSelectedLayers)
{
    doc.BeginInsertPictureList("/a.png,/b.png");
    doc.BeginInsertPictureList("/c.png,,/d.png,");
    EXPECT_EQ(doc.m_insertList, (std::vector<std::string>{"/c.png", "/d.png"}));
    EXPECT_EQ(doc.m_nToolMode, TOOL_INSERT_LIST);
    doc.BeginInsertPicture("/e.gif");
    EXPECT_EQ(doc.GetInsertPicturePath(), "/e.gif");
    EXPECT_EQ(doc.m_nToolMode, TOOL_INSERT_PICTURE);

    Picture();
    doc.m_pImage->LayerCreate(-1);
    doc.m_pImage->SetSelLayerID(0);
    EXPECT_FALSE(doc.HasSelectedLayerInView());
    doc.view.selection = RECT{3, 3, 4, 4};
    EXPECT_TRUE(doc.HasSelectedLayerInView());
    doc.m_pImage->SetSelLayerID(1);
    EXPECT_FALSE(doc.HasSelectedLayerInView());
}

TEST_F(Document, EllipseTransformRemapsColoursOnly)
{
    Picture(21, 21);
    doc.m_pImage->Clear(0);
    for (long y = 8; y <= 12; y++)
        for (long x = 8; x <= 12; x++)
            doc.m_pImage->SetPixelColor(x, y, RGBQUAD{200, 100, 50, 0});
    doc.m_pImage->AlphaCreate(77);
    doc.OnEllipseTransform();
    // The middle of a picture stays where it is; the corners come from outside the disc.
    EXPECT_EQ(doc.m_pImage->GetPixelColor(10, 10).rgbBlue, 200);
    EXPECT_NE(doc.m_pImage->GetPixelColor(0, 0).rgbBlue, 0);   // the background, not the black border
    EXPECT_EQ(doc.m_pImage->AlphaGet(0, 0), 77);
    EXPECT_EQ(doc.GetUndoLevel(), 1);

    double ox, oy;
    CPictureDoc::MapSquareToDisc(3, 4, ox, oy);
    EXPECT_DOUBLE_EQ(ox, 3.75);
    EXPECT_DOUBLE_EQ(oy, 5.0);
    CPictureDoc::MapSquareToDisc(0, 0, ox, oy);
    EXPECT_EQ(ox, 0);
}

TEST_F(Document, FalseColourTurnsGreyLevelsIntoHues)
{
    Picture(16, 2);
    for (long x = 0; x < 16; x++)
        for (long y = 0; y < 2; y++)
            doc.m_pImage->SetPixelColor(x, y, RGBQUAD{BYTE(x * 16), BYTE(x * 16), BYTE(x * 16), 0});
    doc.OnFalseColor();
    ASSERT_EQ(doc.m_pImage->GetBpp(), 8);
    RGBQUAD dark = doc.m_pImage->GetPixelColor(1, 0);
    RGBQUAD light = doc.m_pImage->GetPixelColor(12, 0);
    EXPECT_FALSE(dark.rgbRed == dark.rgbGreen && dark.rgbGreen == dark.rgbBlue);
    EXPECT_NE(std::memcmp(&dark, &light, 3), 0);
    EXPECT_EQ(doc.GetUndoLevel(), 1);
}

TEST_F(Document, CopyReportsOnlyAClipboardThatRefuses)
{
    Picture();
    doc.OnEditCopy();
    EXPECT_TRUE(shell.messages.empty());
    shell.clipboardRefuses = true;
    doc.OnEditCopy();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], TEXT_CLIPBOARD_FAILED);
}

// The bytes of a large picture take long: they are made in a wait for work (a worker's), with
// the document held so that it neither changes nor closes; a design goes as its composite.
TEST_F(Document, CopyMakesTheClipboardsBytesInAWaitWithTheDocumentHeld)
{
    Picture();
    doc.m_pImage->LayerCreate(-1);
    doc.m_pImage->GetLayer(0)->Create(10, 10, 24);
    bool held = false, working = false;
    long layers = -1;
    shell.onClipboardCopy = [&](const PxImage& image) {
        held = doc.IsWritingOut();
        working = shell.inWork;
        layers = image.GetNumLayers();
    };
    doc.OnEditCopy();
    EXPECT_TRUE(held);
    EXPECT_TRUE(working);
    EXPECT_EQ(layers, 0);
    ASSERT_EQ(shell.waited.size(), 1u);
    EXPECT_EQ(shell.waited[0], CDocShell::WorkKind::Copying);
    EXPECT_FALSE(doc.IsWritingOut());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(Document, StatusBarShowsSizeFormatAndTime)
{
    doc.m_pImage = new PxImage(40, 30, 8, PXIMAGE_FORMAT_GIF);
    doc.m_fElapsed = 1.23456f;
    doc.UpdateStatusBar();
    EXPECT_EQ(shell.status[4], "(40x30x8)");
    EXPECT_EQ(shell.status[3], "GIF");
    EXPECT_EQ(shell.status[2], "时长 (s): 1.235");
}

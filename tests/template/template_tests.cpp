// Pictures put into a design without a display: photos filling a template's placeholders
// (which ones, where and how large, JPEGs drawn down, unreadable photos), the rule of the
// replace-photo command, the batch's path list, and an inserted animation turned into frames.
#include "CPictureDoc.h"
#include "CTesvanAppBase.h"
#include "PxImage.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Draws a one-colour picture with ImageMagick's convert, which picks the file format from the
// extension in `name`. The check is an EXPECT because an ASSERT cannot stand in a function that
// returns a value, so the path comes back even when the drawing failed.
std::string Photo(const std::string& name, int w, int h)
{
    const std::string path = codectest::TempPath(name);
    EXPECT_TRUE(codectest::Shell("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                 " xc:'#3366cc' " + path));
    return path;
}

// Turns a RECT into a vector, which EXPECT_EQ can compare and print. Some callers use the RECT
// just as four numbers, with a width and a height in the last two places.
std::vector<long> Ints(const RECT& r)
{
    return {long(r.left), long(r.top), long(r.right), long(r.bottom)};
}

// The caller owns the picture: AddPixelLayer holds it in a unique_ptr, TemplateDoc puts it into
// m_pImage.
PxImage* Pixels(long w, long h)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    img->Clear(0x80);
    return img;
}

// A placeholder is a layer with a path but no pixels. The tests count on the new layer going to
// the end of the list, so the first one added to a fresh TemplateDoc is Layer(0).
void AddPlaceholder(PxImage& picture, int type, RECT r, int radius = 10)
{
    picture.LayerCreate(-1);
    PxImage* layer = picture.GetLayer(-1);
    const POINT points[2] = {{r.left, r.top}, {r.right, r.bottom}};
    layer->SetPathType(type);
    layer->SetCornerRadius(radius);
    layer->SetPathPoints(points, 2);
}

// Gives the new layer pixels but no path, which is what makes the filling pass over it. The source
// picture is freed on return.
void AddPixelLayer(PxImage& picture, long w, long h)
{
    picture.LayerCreate(-1);
    std::unique_ptr<PxImage> pixels(Pixels(w, h));
    picture.GetLayer(-1)->Copy(*pixels);
}

// A document showing a 400 x 300 picture at the zoom, whose view maps a view point to picture
// pixels as an unscrolled view with the picture at `origin` does.
struct TemplateDoc : CPictureDoc {
    POINT origin{0, 0};

    TemplateDoc(float zoom = 1.0f)
    {
        m_pImage = Pixels(400, 300);
        m_fZoom = zoom;
    }
    int Fill(const std::vector<std::string>& paths)
    {
        // The zoom and origin are captured by value. At zoom 2 and origin (10, 20) the view point
        // (90, 80) maps to ((90 - 10) / 2, (80 - 20) / 2) = (40, 30). The cast to LONG drops
        // fractions.
        const double z = GetZoom();
        const POINT o = origin;
        return FillTemplatePhotos(paths, origin, [o, z](POINT p) {
            return POINT{LONG((p.x - o.x) / z), LONG((p.y - o.y) / z)};
        });
    }
    PxImage* Layer(long i) const { return m_pImage->GetLayer(i); }
};

TEST(FillTemplatePhotos, FillsPlaceholdersInOrderUntilPhotosOrPlaceholdersRunOut)
{
    const std::string photo = Photo("fill_photo.png", 20, 10);
    // The number filled is the smaller of the paths given and the three placeholders: 5 paths fill
    // 3, 1 path fills 1.
    struct Case {
        int paths;
        int filled;
    } cases[] = {{5, 3}, {3, 3}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        TemplateDoc doc;
        AddPixelLayer(*doc.m_pImage, 30, 30);
        AddPlaceholder(*doc.m_pImage, PXPATH_RECTANGLE, RECT{10, 10, 60, 60});
        AddPixelLayer(*doc.m_pImage, 30, 30);   // a picture between the placeholders is left alone
        AddPlaceholder(*doc.m_pImage, PXPATH_ELLIPSE, RECT{100, 10, 160, 60});
        AddPlaceholder(*doc.m_pImage, PXPATH_RECTANGLE, RECT{200, 10, 260, 60});
        const std::vector<std::string> paths(size_t(c.paths), photo);
        EXPECT_EQ(doc.Fill(paths), c.filled) << c.paths;
        // Layers 0 and 2 are the plain pictures, so the placeholders sit at 1, 3 and 4. With one
        // path only layer 1 may become valid; the outline stays on all three either way.
        const long placeholders[] = {1, 3, 4};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(doc.Layer(placeholders[i])->IsValid(), i < c.filled) << c.paths << " paths, placeholder " << i;
            EXPECT_EQ(doc.Layer(placeholders[i])->GetPathPointCount(), 2);
        }
        // The photo is 20 pixels wide, so a width of 30 shows that it did not land in the plain
        // picture.
        EXPECT_EQ(doc.Layer(2)->GetWidth(), 30u);
    }

    // A picture without placeholders takes nothing, however many photos are offered.
    TemplateDoc empty;
    AddPixelLayer(*empty.m_pImage, 30, 30);
    EXPECT_EQ(empty.Fill({photo, photo}), 0);
    empty.m_pImage->Destroy();
    delete empty.m_pImage;
    // The pointer is cleared after the delete so that Fill meets a missing picture and not a
    // dangling pointer. The result must then be 0.
    empty.m_pImage = nullptr;
    EXPECT_EQ(empty.Fill({photo}), 0);
}

// The result counts the placeholders used up, not the photos read. Three paths meet two
// placeholders here: the broken file takes the first, the missing file the second, and the good
// photo gets no place, so Fill gives 2 while both layers stay empty.
TEST(FillTemplatePhotos, UnreadablePhotoUsesUpItsPlaceholderAndKeepsTheOutline)
{
    const std::string broken = codectest::TempPath("fill_broken.jpg");
    ASSERT_TRUE(codectest::WriteBytes(broken, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}));
    const std::string photo = Photo("fill_after_broken.png", 20, 10);
    TemplateDoc doc;
    AddPlaceholder(*doc.m_pImage, PXPATH_ROUNDRECT, RECT{10, 10, 60, 60}, 7);
    AddPlaceholder(*doc.m_pImage, PXPATH_RECTANGLE, RECT{100, 10, 160, 60});
    // The position (5, 6) and the radius 7, which differs from the helper's default of 10, make it
    // visible if a failed load resets the layer.
    doc.Layer(0)->SetLeftTop(5, 6, 0, 0);

    EXPECT_EQ(doc.Fill({broken, codectest::TempPath("fill_missing.png"), photo}), 2);
    EXPECT_FALSE(doc.Layer(0)->IsValid());
    EXPECT_EQ(doc.Layer(0)->GetPathType(), PXPATH_ROUNDRECT);
    EXPECT_EQ(doc.Layer(0)->GetCornerRadius(), 7);
    EXPECT_EQ(doc.Layer(0)->GetPathPointCount(), 2);
    int left = 0, top = 0;
    doc.Layer(0)->GetLeftTop(left, top);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(top, 6);
    // The second path went to the second placeholder, and it could not be read either.
    EXPECT_FALSE(doc.Layer(1)->IsValid());
}

TEST(FillTemplatePhotos, PhotoCoversItsBoxCentredAndKeepsTheOutline)
{
    // The photo is scaled by the larger of the two ratios of box to photo, then centred. For
    // "tall", 200 / 50 = 4 beats 100 / 200 = 0.5, so it shows at 200 x 800 with its top at 30 +
    // (100 - 800) / 2 = -320.
    struct Case {
        const char* name;
        int w, h;
        float zoom;
        POINT origin;
        int type, radius;
        RECT expect;   // picture left, top, display width, display height
    } cases[] = {
        // 200 x 100 box at (40, 30): a square photo becomes 200 x 200, overhanging 50 above and below.
        {"square", 100, 100, 1.0f, {0, 0}, PXPATH_RECTANGLE, 10, {40, -20, 200, 200}},
        {"twice", 400, 200, 1.0f, {0, 0}, PXPATH_ROUNDRECT, 23, {40, 30, 200, 100}},
        {"tall", 50, 200, 1.0f, {0, 0}, PXPATH_ELLIPSE, 10, {40, -320, 200, 800}},
        // At zoom 2 the box is 400 x 200 on screen from (90, 80); the display size is unzoomed.
        {"zoomed", 100, 100, 2.0f, {10, 20}, PXPATH_ROUNDRECT, 9, {40, -20, 200, 200}},
    };
    for (const Case& c : cases) {
        const std::string photo = Photo(std::string("cover_") + c.name + ".png", c.w, c.h);
        TemplateDoc doc(c.zoom);
        doc.origin = c.origin;
        AddPlaceholder(*doc.m_pImage, c.type, RECT{40, 30, 240, 130}, c.radius);
        doc.m_pImage->SetShowZoom(c.zoom);
        ASSERT_EQ(doc.Fill({photo}), 1) << c.name;
        const PxImage* layer = doc.Layer(0);
        const PxImageInfo& info = layer->GetInfo();
        // The layer keeps the photo's own pixels; only the display size in its info is fitted to
        // the box.
        EXPECT_EQ(layer->GetWidth(), DWORD(c.w)) << c.name;
        EXPECT_EQ(Ints(RECT{info.nLeft, info.nTop, info.nShowWidth, info.nShowHeight}), Ints(c.expect)) << c.name;
        EXPECT_EQ(layer->GetShowZoom(), double(c.zoom)) << c.name;
        EXPECT_EQ(layer->GetPathType(), c.type) << c.name;
        EXPECT_EQ(layer->GetCornerRadius(), c.radius) << c.name;
        ASSERT_EQ(layer->GetPathPointCount(), 2) << c.name;
        // The path must still be the box in picture pixels, unchanged by the zoom, the origin or
        // the overhang of the photo.
        const POINT* p = layer->GetPathPoints();
        EXPECT_EQ(Ints(RECT{p[0].x, p[0].y, p[1].x, p[1].y}), Ints(RECT{40, 30, 240, 130})) << c.name;
    }
}

TEST(FillTemplatePhotos, LargeJpegsAreDrawnDownTo800OnTheLongerSide)
{
    // The longer side becomes 800 and the other follows in proportion, with the fraction dropped:
    // 801 x 600 gives 600 * 800 / 801 = 599.25, so 599, and 600 x 1000 gives 480 x 800. A side of
    // exactly 800 is left as it is.
    struct Case {
        const char* name;
        int w, h;
        DWORD ew, eh;
    } cases[] = {
        {"edge.jpg", 800, 800, 800, 800},
        {"wide.jpg", 801, 600, 800, 599},
        {"tall.jpg", 600, 1000, 480, 800},
        {"png.png", 900, 900, 900, 900},   // only JPEGs are drawn down
    };
    for (const Case& c : cases) {
        const std::string photo = Photo(std::string("large_") + c.name, c.w, c.h);
        TemplateDoc doc;
        AddPlaceholder(*doc.m_pImage, PXPATH_RECTANGLE, RECT{0, 0, 100, 100});
        ASSERT_EQ(doc.Fill({photo}), 1) << c.name;
        const PxImage* layer = doc.Layer(0);
        EXPECT_EQ(layer->GetWidth(), c.ew) << c.name;
        EXPECT_EQ(layer->GetHeight(), c.eh) << c.name;
        EXPECT_EQ(layer->GetPathPointCount(), 2) << c.name;
        // The drawing keeps the photo's colour.
        const RGBQUAD mid = layer->GetPixelColor(long(c.ew / 2), long(c.eh / 2));
        // JPEG loses a little colour, hence the tolerance of 2. Red and blue differ widely in the
        // test colour, so swapped channels would fail here.
        EXPECT_NEAR(mid.rgbRed, 0x33, 2) << c.name;
        EXPECT_NEAR(mid.rgbBlue, 0xcc, 2) << c.name;
    }
}

TEST(TemplatePhotos, ReplacePhotoNeedsASelectedPlaceholderAndASelection)
{
    TemplateDoc doc;
    AddPixelLayer(*doc.m_pImage, 30, 30);
    AddPlaceholder(*doc.m_pImage, PXPATH_RECTANGLE, RECT{0, 0, 50, 50});
    const RECT sel{10, 10, 20, 20};
    // Both conditions are needed: the selected index must name an existing layer with a path, and
    // the selection must have a width and a height. An index out of range has to give false.
    struct Case {
        long selected;
        RECT selection;
        bool enabled;
    } cases[] = {
        {1, sel, true},
        {0, sel, false},                    // a layer without a path
        {2, sel, false},                    // no such layer
        {-1, sel, false},
        {1, RECT{10, 10, 10, 20}, false},   // no width
        {1, RECT{10, 20, 20, 20}, false},   // no height
    };
    for (const Case& c : cases) {
        doc.m_pImage->SetSelLayerID(c.selected);
        EXPECT_EQ(doc.CanReplacePlaceholderPhoto(c.selection), c.enabled) << c.selected;
    }
    // A filled placeholder keeps its path, so its photo can be replaced again.
    AddPixelLayer(*doc.m_pImage, 10, 10);
    const POINT points[2] = {{0, 0}, {9, 9}};
    doc.Layer(2)->SetPathPoints(points, 2);
    doc.m_pImage->SetSelLayerID(2);
    EXPECT_TRUE(doc.CanReplacePlaceholderPhoto(sel));
}

// Commas are the only separators: the space in "y z.png" stays in its path. Leading, doubled and
// trailing commas give no empty entries, and the order is kept.
TEST(TemplatePhotos, BatchListSplitsAtCommasAndDropsEmptyItems)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitPhotoList("/a/x.jpg,/b/y z.png"), (V{"/a/x.jpg", "/b/y z.png"}));
    EXPECT_EQ(SplitPhotoList(",,/a.jpg,,/b.jpg,"), (V{"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(SplitPhotoList(""), V{});
    EXPECT_EQ(SplitPhotoList(",,"), V{});
}

// A shell whose document template hands out documents the test owns; some may fail.
class FrameShell : public CSilentShell {
public:
    // Holds just the documents that were made, so after a refused request an index here no longer
    // matches the request's number.
    std::vector<std::unique_ptr<CPictureDoc>> docs;
    std::vector<bool> opens;   // per request: whether a document is made (default yes)
    int requests = 0, gifMakers = 0;
    std::vector<int> delayUpdates;
    bool gifPanelOpen = true;

    CPictureDoc* OpenNewDocument() override
    {
        // The request is counted before the refusal is looked up, so refused ones count too.
        // Requests beyond the end of `opens` succeed.
        const size_t i = size_t(requests++);
        if (i < opens.size() && !opens[i])
            return nullptr;
        docs.push_back(std::make_unique<CPictureDoc>());
        return docs.back().get();
    }
    void OnMakeGif() override { ++gifMakers; }
    bool IsGifPanelOpen() override { return gifPanelOpen; }
    void UpdateGifFrameDelays(int from) override { delayUpdates.push_back(from); }
};

// Puts a shell in place for one scope. The previous one is read in the initializer, before the
// body replaces it. Declare the scope after the shell it installs, so that it is destroyed first
// and the global never points to a dead shell.
struct ShellScope {
    explicit ShellScope(CDocShell* s) : previous(DocShell()) { SetDocShell(s); }
    ~ShellScope() { SetDocShell(previous); }
    CDocShell* previous;
};

// Each frame can be told by its size and delay: frame i, counted from 0, is 8 + i pixels wide with
// a delay of 10 * (i + 1). Five frames run from 8 wide with delay 10 to 12 wide with delay 50.
void LoadAnimation(CPictureDoc& doc, int frames)
{
    doc.m_pGifImage = new PxImage;
    for (int i = 0; i < frames; ++i) {
        AddPixelLayer(*doc.m_pGifImage, 8 + i, 6);
        doc.m_pGifImage->GetLayer(-1)->SetFrameDelay(DWORD(10 * (i + 1)));
    }
}

TEST(GifFrames, FirstFrameJoinsTheDesignFurtherFramesOpenAsNumberedDocuments)
{
    struct Case {
        const char* name;
        std::vector<bool> opens;
        std::vector<std::string> titles;
    } cases[] = {
        {"all", {}, {"party_2", "party_3", "party_4", "party_5"}},
        // A document that cannot be made is skipped; the numbers after it stay.
        {"one fails", {true, false}, {"party_2", "party_4", "party_5"}},
    };
    for (const Case& c : cases) {
        FrameShell shell;
        shell.opens = c.opens;
        ShellScope scope(&shell);
        TemplateDoc doc;
        AddPixelLayer(*doc.m_pImage, 30, 30);
        doc.SetDocTitle("party");
        LoadAnimation(doc, 5);
        // The counter belongs to the application and carries over between cases, so the test
        // compares with its value before the call. It rises by 4 for five frames, even when one
        // document could not be made.
        const int number = TesvanApp()->m_nDocNumber;

        // The point is where the frames' left top corner goes, in this design and in the new
        // documents alike.
        doc.ConvertGifFrames(POINT{12, 34});

        EXPECT_EQ(doc.m_pGifImage, nullptr) << c.name;
        EXPECT_EQ(shell.gifMakers, 1) << c.name;
        EXPECT_EQ(shell.delayUpdates, std::vector<int>{0}) << c.name;
        EXPECT_EQ(TesvanApp()->m_nDocNumber, number + 4) << c.name;
        ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2) << c.name;
        EXPECT_EQ(doc.Layer(1)->GetWidth(), 8u) << c.name;
        EXPECT_EQ(doc.Layer(1)->GetInfo().nLeft, 12) << c.name;
        EXPECT_EQ(doc.Layer(1)->GetInfo().nTop, 34) << c.name;
        // The design itself takes over the first frame's delay, as it now stands for that frame.
        EXPECT_EQ(doc.m_pImage->GetFrameDelay(), 10u) << c.name;

        ASSERT_EQ(shell.docs.size(), c.titles.size()) << c.name;
        for (size_t d = 0; d < shell.docs.size(); ++d) {
            const CPictureDoc& made = *shell.docs[d];
            // Skips the six characters of "party_"; the number is one more than the frame's index.
            // "party_4" is frame 3, so its layer must be 11 wide with a delay of 40, also when
            // "party_3" was refused.
            const int frame = std::stoi(c.titles[d].substr(6)) - 1;
            EXPECT_EQ(made.GetDocTitle(), c.titles[d]) << c.name;
            EXPECT_EQ(made.GetPathName(), TesvanApp()->m_strAppFolder + c.titles[d]) << c.name;
            ASSERT_NE(made.m_pImage, nullptr) << c.name;
            EXPECT_EQ(made.m_pImage->GetWidth(), 400u) << c.name;
            // This design as it was before its first frame came in, and this frame on top.
            ASSERT_EQ(made.m_pImage->GetNumLayers(), 2) << c.titles[d];
            EXPECT_EQ(made.m_pImage->GetLayer(1)->GetWidth(), DWORD(8 + frame)) << c.titles[d];
            EXPECT_EQ(made.m_pImage->GetLayer(1)->GetInfo().nLeft, 12) << c.titles[d];
            EXPECT_EQ(made.m_pImage->GetFrameDelay(), DWORD(10 * (frame + 1))) << c.titles[d];
        }
    }
}

TEST(GifFrames, WithoutAnAnimationOnlyTheMakerOpens)
{
    FrameShell shell;
    // Unlike in the test above, the panel reports itself closed and no animation is loaded: no
    // document may be requested, no delays sent, and the design gets no layer.
    shell.gifPanelOpen = false;
    ShellScope scope(&shell);
    TemplateDoc doc;
    doc.ConvertGifFrames(POINT{0, 0});
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 0);
    EXPECT_EQ(shell.requests, 0);
    EXPECT_TRUE(shell.delayUpdates.empty());
}

}  // namespace

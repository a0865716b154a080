// The picture view under a display, driven by real X events (xdotool): a design opens at the
// fitted zoom, scrolls, zooms with the wheel around the cursor, a layer is picked, dragged and
// nudged; a long job shows its progress and the please-wait window, Ctrl+Z takes it back, and
// closing a document during a job neither crashes nor leaks. Checked on the document and on
// screenshots of the window.
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "GdiCanvas.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "TvcObject.h"
#include "support/CodecTools.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/docmdi.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

namespace {

using namespace std::chrono_literals;
using codectest::Rgba;

constexpr COLORREF kBackground = RGB(200, 220, 240);
constexpr COLORREF kRed = RGB(220, 30, 30);
constexpr COLORREF kGreen = RGB(30, 180, 60);

// The please-wait window of the test shell: it polls the job and closes itself.
class WaitWindow : public wxDialog {
public:
    WaitWindow(wxWindow* parent, std::function<bool()> running, int& opened, int& closed)
        : wxDialog(parent, wxID_ANY, "wait", wxDefaultPosition, wxSize(200, 60), wxFRAME_TOOL_WINDOW | wxBORDER_NONE),
          m_running(std::move(running)), m_closed(closed), m_timer(this)
    {
        ++opened;
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!m_running()) {
                m_timer.Stop();
                ++m_closed;
                Destroy();
            }
        });
        m_timer.Start(100);
        ShowWithoutActivating();
    }

private:
    std::function<bool()> m_running;
    int& m_closed;
    wxTimer m_timer;
};

// The shell as far as the view uses it: the MDI client area, the status bar with its gauge
// and the please-wait window.
class TestShell : public CSilentShell {
public:
    wxDocMDIParentFrame* frame = nullptr;
    wxGauge* gauge = nullptr;
    int waitOpened = 0, waitClosed = 0;
    std::vector<int> progressSeen;

    // The area a maximised document window gets: the page under the tabs.
    bool GetMDIClientRect(RECT& out) override
    {
        wxRect r = frame->GetClientWindow()->GetScreenRect();
        out = RECT{r.GetLeft(), r.GetTop() + tabHeight, r.GetRight() + 1, r.GetBottom() + 1};
        return true;
    }
    int tabHeight = 0;   // the tab strip of the client window, above the documents' pages
    void SetStatusText(int pane, const std::string& text) override
    {
        if (pane < frame->GetStatusBar()->GetFieldsCount())
            frame->GetStatusBar()->SetStatusText(wxString::FromUTF8(text), pane);
    }
    void SetStatusProgress(int percent) override
    {
        gauge->SetValue(percent);
        progressSeen.push_back(percent);
    }
    int resourcePage = -1;
    int adjustApplied = 0;
    int GetResourcePage() override { return resourcePage; }
    void ApplyAdjustPanel() override { ++adjustApplied; }
    void OpenWaitWindow(std::function<bool()> running) override
    {
        new WaitWindow(frame, std::move(running), waitOpened, waitClosed);
    }
};

TestShell* g_shell = nullptr;
wxDocManager* g_manager = nullptr;
bool g_ready = false;

void Pump(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

template <class Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(20ms);
    }
    return true;
}

void Xdo(const std::string& args)
{
    ASSERT_TRUE(codectest::Shell("xdotool " + args)) << args;
    Pump(150ms);
}

wxPoint ScreenOf(CTesvanView* view, long x, long y)
{
    return view->GetCanvas()->ClientToScreen(wxPoint(int(x), int(y)));
}

void MoveTo(CTesvanView* view, long x, long y)
{
    wxPoint p = ScreenOf(view, x, y);
    Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// What the screen shows of the view's client area.
Rgba Screenshot(CTesvanView* view)
{
    Pump(200ms);
    wxRect r = view->GetCanvas()->GetScreenRect();
    wxSize c = view->GetCanvas()->GetClientSize();
    std::string file = codectest::TempPath("shot.png");
    char geometry[96];
    std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", c.x, c.y, r.x, r.y);
    EXPECT_TRUE(codectest::Shell(std::string("import -window root -crop ") + geometry + " +repage " + file));
    if (const char* keep = getenv("TESVAN_KEEP_SHOTS")) {
        static int n = 0;
        codectest::Shell("cp " + file + " " + keep + "/shot" + std::to_string(++n) + ".png");
        codectest::Shell(std::string("import -window root ") + keep + "/root" + std::to_string(n) + ".png");
    }
    return codectest::MagickPixels(file);
}

COLORREF At(const Rgba& shot, long x, long y)
{
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
        return 0xFFFFFFFF;
    const uint8_t* p = &shot.px[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
    return RGB(p[0], p[1], p[2]);
}

bool Near(COLORREF a, COLORREF b, int tolerance = 6)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

PxImage* Filled(long w, long h, COLORREF c)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    img->FillColor(c);
    return img;
}

// A design of w x h with a red layer at (50, 60) and a green one at (300, 200), saved as a
// layered document.
std::string MakeDesign(long w, long h)
{
    std::unique_ptr<PxImage> design(Filled(w, h, kBackground));
    struct {
        long w, h;
        COLORREF c;
        int left, top;
    } layers[] = {{100, 80, kRed, 50, 60}, {120, 90, kGreen, 300, 200}};
    for (const auto& l : layers) {
        design->LayerCreate(-1);
        std::unique_ptr<PxImage> pixels(Filled(l.w, l.h, l.c));
        design->GetLayer(-1)->Copy(*pixels);
        design->GetLayer(-1)->SetLeftTop(l.left, l.top, 0, 0);
    }
    design->SetSelLayerID(-1);
    static int n = 0;
    std::string path = codectest::TempPath("design" + std::to_string(++n) + ".tvc");
    CTvcObject object;
    object.m_pImage = design.get();
    EXPECT_TRUE(SerializeToFile(path, object));
    return path;
}

struct Opened {
    CTesvanDoc* doc = nullptr;
    CTesvanView* view = nullptr;
};

Opened Open(const std::string& path)
{
    Opened o;
    wxDocument* doc = g_manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    o.doc = dynamic_cast<CTesvanDoc*>(doc);
    if (o.doc)
        o.view = dynamic_cast<CTesvanView*>(o.doc->GetFirstView());
    Pump(400ms);
    if (o.view)
        o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    return o;
}

void Close(Opened& o)
{
    if (o.doc) {
        o.doc->Modify(false);
        const bool closed = g_manager->CloseDocument(o.doc, true);
        EXPECT_TRUE(closed);
    }
    o = Opened{};
    Pump(200ms);
}

int LayerLeft(const Opened& o, int index)
{
    int l = 0, t = 0;
    o.doc->m_pImage->GetLayer(index)->GetLeftTop(l, t);
    return l;
}

int LayerTop(const Opened& o, int index)
{
    int l = 0, t = 0;
    o.doc->m_pImage->GetLayer(index)->GetLeftTop(l, t);
    return t;
}

TEST(ViewGui, OpensAtTheFittedZoom)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(1600, 1200));
    ASSERT_TRUE(o.view);
    RECT client;
    ASSERT_TRUE(g_shell->GetMDIClientRect(client));
    const float expected = std::min(float(RectHeight(client) - 3) / 1200.0f, float(RectWidth(client) - 3) / 1600.0f);
    EXPECT_NEAR(o.doc->m_fZoom, expected, 1e-4);
    const double z = o.doc->m_fZoom;
    RECT image = o.view->m_rcImage;
    EXPECT_EQ(RectWidth(image), long(1600 * z));
    const wxSize shown = o.view->GetCanvas()->GetClientSize();
    EXPECT_LE(RectWidth(image), shown.x);   // the whole picture is in view
    EXPECT_LE(RectHeight(image), shown.y);
    Rgba shot = Screenshot(o.view);
    // The red layer at (50, 60) + (50, 40) / 2 of the picture, the background beside it.
    EXPECT_TRUE(Near(At(shot, image.left + long(100 * z), image.top + long(100 * z)), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + long(20 * z), image.top + long(20 * z)), kBackground));
    EXPECT_TRUE(Near(At(shot, image.left + long(360 * z), image.top + long(245 * z)), kGreen));
    Close(o);
}

TEST(ViewGui, ScrollsAndZoomsAroundTheCursor)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(600, 400));
    ASSERT_TRUE(o.view);
    o.doc->SetZoom(3.0f);   // larger than the window
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    o.view->GetCanvas()->Scroll(0, 0);
    Pump(100ms);

    // Without a selection Down scrolls a page.
    MoveTo(o.view, 100, 100);
    Xdo("click 1");   // the keys go to the view
    Xdo("key Down");
    ASSERT_TRUE(PumpUntil([&] { return o.view->GetCanvas()->GetViewStart().y > 0; }, 3s));
    const int page = o.view->GetCanvas()->GetClientSize().y;
    EXPECT_GT(o.view->GetCanvas()->GetViewStart().y, page / 2);   // a page, not a line (the end is nearer)
    Rgba shot = Screenshot(o.view);
    // The background at picture (20, 20 + scrolled / 3) is what the top-left shows.
    EXPECT_TRUE(Near(At(shot, 5, 5), kBackground));

    // The wheel zooms in keeping the picture point under the cursor.
    o.view->GetCanvas()->Scroll(100, 100);
    Pump(100ms);
    MoveTo(o.view, 120, 90);
    auto pictureUnder = [&](double& x, double& y) {
        const wxPoint s = o.view->GetCanvas()->GetViewStart();
        x = (120 + s.x - o.view->m_rcImage.left) / double(o.doc->m_fZoom);
        y = (90 + s.y - o.view->m_rcImage.top) / double(o.doc->m_fZoom);
    };
    double x0, y0, x1, y1;
    pictureUnder(x0, y0);
    const float z0 = o.doc->m_fZoom;
    Xdo("click 4");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom > z0; }, 3s));
    EXPECT_NEAR(o.doc->m_fZoom, z0 * 1.1f, 1e-4);
    pictureUnder(x1, y1);
    EXPECT_NEAR(x1, x0, 1.0);
    EXPECT_NEAR(y1, y0, 1.0);
    Xdo("click 5");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom < z0 * 1.05f; }, 3s));
    pictureUnder(x1, y1);
    EXPECT_NEAR(x1, x0, 1.5);
    EXPECT_NEAR(y1, y0, 1.5);
    Close(o);
}

TEST(ViewGui, PicksDragsAndNudgesALayer)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    ASSERT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);   // fits: shown at 1:1, centred
    const RECT image = o.view->m_rcImage;

    // A click on the red layer selects it.
    MoveTo(o.view, image.left + 100, image.top + 100);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetSelLayerID() == 0; }, 3s));
    EXPECT_EQ(o.view->GetSelectionRect().left, image.left + 50);

    // Dragging it 40 right and 30 down moves it there.
    MoveTo(o.view, image.left + 100, image.top + 100);
    Xdo("mousedown 1");
    for (int i = 1; i <= 4; ++i)
        MoveTo(o.view, image.left + 100 + 10 * i, image.top + 100 + 7 * i + (i == 4 ? 2 : 0));
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return LayerLeft(o, 0) == 90; }, 3s)) << LayerLeft(o, 0);
    EXPECT_EQ(LayerTop(o, 0), 90);
    EXPECT_EQ(o.doc->m_pImage->GetLayer(0)->GetInfo().nShowWidth, 100);   // a move keeps the size

    // The arrow keys nudge it by the nudge step (2), twice that with Shift.
    MoveTo(o.view, image.left + 150, image.top + 130);
    Xdo("key Right");
    ASSERT_TRUE(PumpUntil([&] { return LayerLeft(o, 0) == 92; }, 3s)) << LayerLeft(o, 0);
    Xdo("key shift+Down");
    ASSERT_TRUE(PumpUntil([&] { return LayerTop(o, 0) == 94; }, 3s)) << LayerTop(o, 0);

    Rgba shot = Screenshot(o.view);
    EXPECT_TRUE(Near(At(shot, image.left + 93, image.top + 95), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + 189, image.top + 170), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + 60, image.top + 70), kBackground));   // where it was
    // The tracker's handles frame the selection (the top-left one, outside the rectangle).
    EXPECT_TRUE(Near(At(shot, image.left + 92 - 3, image.top + 94 - 3), RGB(0, 0, 0), 30));

    // While a job holds the picture the keys edit nothing.
    o.doc->m_jobMutex.lock();
    StartImageJob(32777, o.doc);
    Xdo("key Right");
    Pump(200ms);
    EXPECT_EQ(LayerLeft(o, 0), 92);
    o.doc->m_jobMutex.unlock();
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning(o.doc); }, 10s));

    // Delete removes the selected layer; the frame layer above it keeps its identity.
    o.doc->m_pImage->SetFrameLayer(1);
    const int undo = o.doc->GetUndoLevel();
    Xdo("key Delete");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetNumLayers() == 1; }, 3s));
    EXPECT_EQ(o.doc->m_pImage->GetFrameLayer(), 0);
    EXPECT_EQ(o.doc->GetUndoLevel(), undo + 1);
    o.doc->m_pImage->SetSelLayerID(0);
    Xdo("key Delete");   // the frame layer is not deleted this way
    Pump(200ms);
    EXPECT_EQ(o.doc->m_pImage->GetNumLayers(), 1);
    Close(o);
}

TEST(ViewGui, DoubleClicksPickLayers)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    ASSERT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);
    PxImage* image = o.doc->m_pImage;
    // Over the red layer: a blue one whose left half is transparent, and a text layer.
    image->LayerCreate(-1);
    {
        std::unique_ptr<PxImage> blue(Filled(140, 100, RGB(20, 20, 220)));
        blue->AlphaCreate(255);
        for (long y = 0; y < 100; ++y)
            for (long x = 0; x < 70; ++x)
                blue->AlphaSet(x, y, 0);
        image->GetLayer(-1)->Copy(*blue);
        image->GetLayer(-1)->SetLeftTop(40, 50, 0, 0);
    }
    image->LayerCreate(-1);
    PxTextInfo* text = image->GetLayer(-1)->GetTextInfo();
    PxImage::InitTextInfo(text);
    std::snprintf(text->text, sizeof text->text, "AB");
    text->lfont.lfHeight = 20;
    image->GetLayer(-1)->SetLeftTop(250, 40, 0, 0);
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(300ms);   // drawing the text block gives the layer its size
    ASSERT_GT(image->GetLayer(3)->GetInfo().nShowWidth, 10);
    const RECT pic = o.view->m_rcImage;
    auto doubleClick = [&](long x, long y) {
        MoveTo(o.view, pic.left + x, pic.top + y);
        Xdo("click --repeat 2 --delay 60 1");
        Pump(200ms);
    };

    // The text tool binds the text panel to the text layer under the point.
    PxImage* bound = nullptr;
    CTesvanView::s_loadTextLayer = [&](CTesvanView* view, PxImage* layer) {
        EXPECT_EQ(view, o.view);
        bound = layer;
    };
    o.doc->m_nToolMode = TOOL_TEXT;
    doubleClick(254, 46);
    EXPECT_EQ(bound, image->GetLayer(3));
    EXPECT_EQ(image->GetSelLayerID(), 3);
    EXPECT_EQ(o.view->GetSelectionRect().left, pic.left + 250);
    CTesvanView::s_loadTextLayer = nullptr;

    // The select tool passes a transparent pixel of the top layer to the opaque one below.
    o.doc->m_nToolMode = TOOL_SELECT;
    doubleClick(60, 80);
    EXPECT_EQ(image->GetSelLayerID(), 0);
    doubleClick(160, 80);
    EXPECT_EQ(image->GetSelLayerID(), 2);

    // Beside every layer the double click applies the adjustment page while it shows.
    g_shell->resourcePage = 1;
    doubleClick(20, 300);
    EXPECT_EQ(g_shell->adjustApplied, 1);
    g_shell->resourcePage = -1;
    Close(o);
}

TEST(ViewGui, OutlineAntsAreDashesOfFourOnAnOpenPolyline)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    o.view->GetCanvas()->Scroll(0, 0);
    const COLORREF grey = RGB(100, 100, 100);
    auto draw = [&](int points, int phase) {
        GdiCanvas canvas(60, 40);
        canvas.Clear(grey);
        const POINT p[3] = {{10, 10}, {30, 10}, {30, 20}};
        std::copy(p, p + 3, o.doc->m_pOutlinePoints);
        o.doc->m_nOutlinePoints = points;
        o.view->m_nAntsPhase = phase;
        o.view->DrawOutlineAnts(canvas);
        std::string row;
        for (long x = 10; x < 30; ++x) {
            const COLORREF c = canvas.GetPixel(x, 10);
            row += c == RGB(255, 255, 255) ? 'w' : c == RGB(0, 0, 0) ? 'b' : '.';
        }
        return std::make_pair(row, canvas.GetPixel(20, 15));
    };
    EXPECT_EQ(draw(2, 0).first, std::string(20, '.'));   // two points draw nothing
    auto [row, inside] = draw(3, 0);
    EXPECT_EQ(row, "wwwwbbbbwwwwbbbbwwww");
    EXPECT_EQ(inside, grey);   // no segment back to the first point
    EXPECT_EQ(draw(3, 1).first, "wwwbbbbwwwwbbbbwwwwb");   // the next tick moves them a pixel
    o.doc->m_nOutlinePoints = 0;
    Close(o);
}

// A picture large enough that a resample takes a while.
std::string MakeLargePicture()
{
    std::unique_ptr<PxImage> picture(new PxImage(4000, 3000, 24));
    for (long y = 0; y < 3000; ++y)
        for (long x = 0; x < 4000; ++x)
            picture->SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), BYTE(x ^ y), 0});
    std::string path = codectest::TempPath("large.png");
    EXPECT_TRUE(picture->Save(path.c_str(), PXIMAGE_FORMAT_PNG));
    return path;
}

// A rotation by 33.3 degrees with Lanczos sampling: about a second on a 4000 x 3000 picture.
ImageJobParams* LongFilter()
{
    auto* p = new ImageJobParams;
    p->p1 = 33300;
    p->p2 = 5;
    p->p3 = 2;
    return p;
}

TEST(ViewGui, LongJobShowsProgressAndUndoRestores)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    static const std::string large = MakeLargePicture();
    Opened o = Open(large);
    ASSERT_TRUE(o.view);
    g_shell->progressSeen.clear();
    const int opened = g_shell->waitOpened, closed = g_shell->waitClosed;
    StartImageJob(JOB_ROTATE, o.doc, LongFilter());
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning(o.doc); }, 60s));
    Pump(500ms);
    EXPECT_GT(o.doc->m_pImage->GetWidth(), 4000u);
    EXPECT_EQ(g_shell->waitOpened, opened + 1);
    EXPECT_EQ(g_shell->waitClosed, closed + 1);   // the please-wait window closed at the end
    bool between = false;
    for (int p : g_shell->progressSeen)
        between = between || (p > 0 && p < 100);
    EXPECT_TRUE(between);
    ASSERT_FALSE(g_shell->progressSeen.empty());
    EXPECT_EQ(g_shell->progressSeen.back(), 0);   // the status bar reset after the end
    EXPECT_TRUE(o.doc->IsModified());

    MoveTo(o.view, 5, 5);
    Xdo("click 1");   // the keys go to the view
    Xdo("key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetWidth() == 4000u; }, 5s));
    Close(o);
}

TEST(ViewGui, ClosingDuringAJobWaitsForIt)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    static const std::string large = MakeLargePicture();
    Opened o = Open(large);
    ASSERT_TRUE(o.view);
    CTesvanDoc* doc = o.doc;
    StartImageJob(JOB_ROTATE, doc, LongFilter());
    StartImageJob(32777, doc);   // queued behind it
    ASSERT_TRUE(PumpUntil([&] { return GetJobProgress(doc) > 0; }, 20s));
    Close(o);
    EXPECT_EQ(g_manager->GetDocumentsVector().size(), 0u);
    Pump(300ms);
}

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The tests move the pointer and type: they get a display of their own.
        m_display = std::make_unique<VirtualDisplay>(1280, 1024);
        if (!m_display->Ok()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return;
        }
        setenv("DISPLAY", m_display->Name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        // A failed check of the toolkit fails the test instead of waiting on a dialog.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) { ADD_FAILURE() << file << ":" << line << ": " << cond << " " << msg; });
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "view_gui_tests";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return;
        g_manager = new wxDocManager;
        new wxDocTemplate(g_manager, "Picture", "*.*", "", "", "CTesvanDoc", "CTesvanView",
                          CLASSINFO(CTesvanDoc), CLASSINFO(CTesvanView));
        g_shell = new TestShell;
        auto* frame = new wxDocMDIParentFrame(g_manager, nullptr, wxID_ANY, "view tests", wxPoint(0, 0),
                                              wxSize(900, 700));
        frame->CreateStatusBar(5);
        g_shell->frame = frame;
        g_shell->gauge = new wxGauge(frame->GetStatusBar(), wxID_ANY, 100, wxPoint(400, 2), wxSize(100, 14));
        wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'Z', wxID_UNDO}, {wxACCEL_CTRL, 'Y', wxID_REDO}};
        frame->SetAcceleratorTable(wxAcceleratorTable(2, keys));
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        SetDocShell(g_shell);
        Pump(500ms);
        // A document window gets the client area less the tabs: measured on a blank document.
        wxDocument* blank = g_manager->CreateDocument(wxString(), wxDOC_NEW);
        Pump(500ms);
        if (blank) {
            if (wxMDIChildFrame* child = frame->GetActiveChild())
                g_shell->tabHeight = frame->GetClientWindow()->GetClientSize().y - child->GetClientSize().y;
            g_manager->CloseDocument(blank, true);
            Pump(200ms);
        }
        g_ready = true;
    }
    void TearDown() override
    {
        if (!g_ready)
            return;
        SetDocShell(nullptr);
        g_manager->CloseDocuments(true);
        g_shell->frame->Destroy();
        Pump(200ms);
        delete g_manager;
        delete g_shell;
        wxEntryCleanup();
    }

private:
    std::unique_ptr<VirtualDisplay> m_display;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestEnvironment);
    return RUN_ALL_TESTS();
}

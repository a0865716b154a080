// What the view's tests under a display share: a shell for the view (MDI client area, status
// bar with its gauge, please-wait window), an X server of their own with the toolkit started on
// it, real pointer and key events through xdotool, screenshots, and small designs to open.
#pragma once

#include "CChildFrame.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "PxImage.h"
#include "TvcObject.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/docmdi.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

namespace viewgui {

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
    std::vector<std::string> messages;
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    void OpenWaitWindow(std::function<bool()> running) override
    {
        new WaitWindow(frame, std::move(running), waitOpened, waitClosed);
    }
};

inline TestShell* g_shell = nullptr;
inline wxDocManager* g_manager = nullptr;
using wxtest::g_ready;
using wxtest::Pump;

template <class Pred>
inline bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(20ms);
    }
    return true;
}

inline void Xdo(const std::string& args)
{
    wxtest::Xdo(args, 150ms);
}

inline wxPoint ScreenOf(CTesvanView* view, long x, long y)
{
    return view->GetCanvas()->ClientToScreen(wxPoint(int(x), int(y)));
}

inline void MoveTo(CTesvanView* view, long x, long y)
{
    wxPoint p = ScreenOf(view, x, y);
    Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// Drags the left button from one client point to another through a few moves.
inline void Drag(CTesvanView* view, POINT from, POINT to, int steps = 4)
{
    MoveTo(view, from.x, from.y);
    Xdo("mousedown 1");
    for (int i = 1; i <= steps; ++i)
        MoveTo(view, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    Xdo("mouseup 1");
}

inline void ClickAt(CTesvanView* view, long x, long y)
{
    MoveTo(view, x, y);
    Xdo("click 1");
}

inline void DoubleClickAt(CTesvanView* view, long x, long y)
{
    MoveTo(view, x, y);
    Xdo("click --repeat 2 --delay 60 1");
}

// What the screen shows of the view's client area.
inline Rgba Screenshot(CTesvanView* view)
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

inline COLORREF At(const Rgba& shot, long x, long y)
{
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
        return 0xFFFFFFFF;
    const uint8_t* p = &shot.px[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
    return RGB(p[0], p[1], p[2]);
}

inline bool Near(COLORREF a, COLORREF b, int tolerance = 6)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline PxImage* Filled(long w, long h, COLORREF c)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    img->FillColor(c);
    return img;
}

// A design of w x h with a red layer at (50, 60) and a green one at (300, 200), saved as a
// layered document.
inline std::string MakeDesign(long w, long h)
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

inline Opened Open(const std::string& path)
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

inline void Close(Opened& o)
{
    if (o.doc) {
        o.doc->Modify(false);
        const bool closed = g_manager->CloseDocument(o.doc, true);
        EXPECT_TRUE(closed);
    }
    o = Opened{};
    Pump(200ms);
}

inline int LayerLeft(const Opened& o, int index)
{
    int l = 0, t = 0;
    o.doc->m_pImage->GetLayer(index)->GetLeftTop(l, t);
    return l;
}

inline int LayerTop(const Opened& o, int index)
{
    int l = 0, t = 0;
    o.doc->m_pImage->GetLayer(index)->GetLeftTop(l, t);
    return t;
}

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The tests move the pointer and type: they get a display of their own.
        if (!StartToolkitOnOwnDisplay(m_display, 1280, 1024, "view_tests"))
            return;
        g_manager = new wxDocManager;
        new wxDocTemplate(g_manager, "Picture", "*.*", "", "", "CTesvanDoc", "CTesvanView",
                          CLASSINFO(CTesvanDoc), CLASSINFO(CTesvanView));
        g_shell = new TestShell;
        CChildFrame::InstallForViews();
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

}  // namespace viewgui

// The cut-out editor on a 4000 x 3000 picture: how long does its window stop answering when it
// opens and when a view button (原图, 透明, 掩图) is pressed? Each step is timed from the call to
// the editor's window having painted the result, and a 10 ms timer measures the event loop's
// longest stall while the step and its paint run. A small picture's opening shows what the
// window itself costs.
//
//   cutout_window      (on a display; cutout_window.sh gives it one)
#include "CKTDlg.h"
#include "CKTView.h"
#include "PxImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "EventLoopPump.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>
#include <wx/tglbtn.h>

namespace {

using benchpump::Clock;
using namespace std::chrono_literals;

using benchpump::Ms;
using benchpump::Pump;

// Pumps until done holds (at most 60 s); whether it held.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = Clock::now() + 60s;
    while (!done() && Clock::now() < end)
        Pump(2ms);
    return done();
}

// A 4000 x 3000 colour ramp whose right half is see-through by half: every view shows it
// differently.
std::unique_ptr<PxImage> BigPicture()
{
    auto picture = std::make_unique<PxImage>(4000, 3000, 24);
    picture->AlphaCreate(255);
    for (DWORD y = 0; y < picture->GetHeight(); y++) {
        BYTE* row = picture->GetBits(y);
        BYTE* alpha = picture->AlphaGetPointer(0, long(y));
        for (DWORD x = 0; x < picture->GetWidth(); x++) {
            row[3 * x] = BYTE(x * 255 / picture->GetWidth());
            row[3 * x + 1] = 200;
            row[3 * x + 2] = BYTE(y * 255 / picture->GetHeight());
            alpha[x] = x < picture->GetWidth() / 2 ? 255 : 128;
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    (void)argc;

    // The event loop's longest stall, seen by a 10 ms timer.
    wxTimer ticker;
    Clock::time_point lastTick = Clock::now();
    double stall = 0;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const auto now = Clock::now();
        stall = std::max(stall, Ms(now - lastTick) - 10);
        lastTick = now;
    });
    ticker.Start(10);
    Pump(200ms);

    // The canvas's paints, counted as they begin: one seen begun has ended by the time the
    // loop comes back.
    int paints = 0;
    struct PaintCounter : wxEventFilter {
        wxWindow* canvas = nullptr;
        int* paints = nullptr;
        int FilterEvent(wxEvent& e) override
        {
            if (e.GetEventType() == wxEVT_PAINT && e.GetEventObject() == canvas)
                ++*paints;
            return Event_Skip;
        }
    } paintTimer;
    paintTimer.paints = &paints;
    wxEvtHandler::AddFilter(&paintTimer);

    auto picture = BigPicture();
    auto step = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& shown) {
        Pump(300ms);
        stall = 0;
        lastTick = Clock::now();
        const int before = paints;
        const auto start = Clock::now();
        act();
        const double call = Ms(Clock::now() - start);
        PumpUntil([&] { return paints > before && shown(); });
        const double total = Ms(Clock::now() - start);
        Pump(300ms);
        std::printf("%-16s call %6.0f ms, painted after %6.0f ms, longest stall %6.0f ms\n", name, call, total,
                    stall);
    };

    // The window's own cost, the same for any picture: a small one opened and closed first
    // (which also takes the one-time costs of the first window).
    for (int i = 0; i < 2; i++) {
        CKTDlg* small = nullptr;
        step("open 400x300", [&] {
            small = CKTDlg::OpenForPicture(std::make_unique<PxImage>(400, 300, 24));
            paintTimer.canvas = small ? small->GetCanvas() : nullptr;
        }, [] { return true; });
        if (small)
            small->Destroy();
    }
    CKTDlg* editor = nullptr;
    step("open 4000x3000", [&] {
        editor = CKTDlg::OpenForPicture(std::move(picture));
        if (editor)
            paintTimer.canvas = editor->GetCanvas();
    }, [] { return true; });
    if (!editor) {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    CKTView* canvas = editor->GetCanvas();
    std::printf("canvas %dx%d, zoom %.3f\n", canvas->GetClientSize().x, canvas->GetClientSize().y, canvas->GetZoom());
    // The view buttons as a click reaches them: the button turns on and tells the editor.
    auto press = [&](int id) {
        auto* button = dynamic_cast<wxToggleButton*>(editor->FindWindow(id));
        if (!button) {
            std::fprintf(stderr, "no view button %d\n", id);
            return;
        }
        button->SetValue(true);
        wxCommandEvent click(wxEVT_TOGGLEBUTTON, id);
        click.SetEventObject(button);
        click.SetInt(1);
        button->ProcessWindowEvent(click);
    };
    const struct { const char* name; int id; } views[] = {
        {"view 原图", 1033}, {"view 透明", 1034}, {"view 掩图", 1038}, {"view 透明", 1034}};
    for (const auto& view : views)
        step(view.name, [&] { press(view.id); }, [] { return true; });
    step("repaint only", [&] { canvas->Refresh(false); }, [] { return true; });

    wxEvtHandler::RemoveFilter(&paintTimer);
    ticker.Stop();
    editor->Destroy();
    Pump(200ms);
    wxEntryCleanup();
    return 0;
}

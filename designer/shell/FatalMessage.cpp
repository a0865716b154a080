// The program's message boxes.
#include "FatalMessage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

namespace {

std::atomic<bool> g_bMissingProgramFile{false};

// 0 means the box stays until answered. "500" gives 500; "500ms", "-5" and an empty value all give
// 0.
long AutoCloseMs()
{
    const char* text = std::getenv("TESVAN_MESSAGE_TIMEOUT_MS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    return (*end == '\0' && ms > 0) ? ms : 0;
}

// Answers the native box as if OK had been pressed.
class AutoClose : public wxTimer {
public:
    explicit AutoClose(wxMessageDialog& dialog) : m_dialog(dialog) {}
    void Notify() override
    {
        // Without a native dialog behind the handle a tick does nothing, and the next one tries
        // again.
        if (auto* widget = static_cast<GtkWidget*>(m_dialog.GetHandle()); widget && GTK_IS_DIALOG(widget))
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    }

private:
    wxMessageDialog& m_dialog;
};

} // namespace

void ShowProgramMessage(wxWindow* owner, const wxString& text)
{
    // Written and flushed before the box opens, so the text is out while the box still waits.
    std::fprintf(stderr, "Tesvan: %s\n", text.utf8_str().data());
    std::fflush(stderr);
    wxMessageDialog dialog(owner, text, "Tesvan", wxOK | wxICON_WARNING);
    // Declared after the dialog it refers to, so it is destroyed first and cannot fire on a dead
    // one.
    AutoClose closer(dialog);
    if (long ms = AutoCloseMs())
        closer.Start(int(ms), wxTIMER_CONTINUOUS);
    dialog.ShowModal();
}

void ReportMissingProgramFile(wxWindow* owner, const wxString& text)
{
    // Set before the box shows, so HasMissingProgramFile already answers true while it is open.
    g_bMissingProgramFile = true;
    ShowProgramMessage(owner, text);
}

bool HasMissingProgramFile()
{
    return g_bMissingProgramFile;
}

// The desktop's opener started as its own process and watched until it ends.
#include "DesktopViewer.h"

#include <wx/process.h>
#include <wx/utils.h>

namespace {

// Told of the opener's end by the toolkit; it goes with the opener.
class OpenerProcess : public wxProcess {
public:
    explicit OpenerProcess(std::function<void(int)> failed) : m_failed(std::move(failed)) {}
    void OnTerminate(int, int status) override
    {
        if (status != 0 && m_failed)
            m_failed(status);
        delete this;
    }

private:
    std::function<void(int)> m_failed;
};

}  // namespace

void OpenInDesktopViewer(const std::string& path, std::function<void(int status)> failed)
{
    auto* process = new OpenerProcess(failed);
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    if (wxExecute(argv, wxEXEC_ASYNC, process) <= 0) {
        delete process;
        if (failed)
            failed(-1);
    }
}

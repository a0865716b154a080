// The browser child of the main frame: the browser program runs inside a socket that covers the
// client area below the top tab bar, and the top tabs show the site's pages in it.
#include "CMainFrame.h"

#include "CFrameChannel.h"
#include "CTesvanApp.h"
#include "CTopHandMenuDlgBar.h"
#include "CopyDataChannel.h"
#include "DataFolder.h"
#include "EmbedSocket.h"
#include "ShellIds.h"
#include "SiteHosts.h"
#include "WindowRegistry.h"

#include <cstdio>
#include <thread>

#include <gtk/gtk.h>
#include <wx/msgdlg.h>

namespace {

// The browser's frame reads an address of at most 255 characters.
constexpr size_t kNavigateBufferSize = 255;
// A browser that was to close and is still there after this long is taken as staying.
constexpr auto kBrowserClosingGrace = std::chrono::seconds(5);

struct SiteTab {
    int id;
    const char* path;
};

const SiteTab kSiteTabs[] = {
    {IDC_TAB_MESSAGES, "qsqs/post.php?action=newthread&fid=23&extra=page%3D1"},
    {IDC_TAB_UPLOAD, "qsqs/home/cp.php?ac=upload"},
    {IDC_TAB_STATISTICS, "qsqs/home/count.php?action=imglist"},
    {IDC_TAB_TEMPLATES, "qsqs/home/pilo.php?ac=top&kid=1"},
    {IDC_TAB_TUTORIALS, "qsqs/forum-3-1.html"},
};

} // namespace

void CMainFrame::BindBrowserCommands()
{
    for (const SiteTab& tab : kSiteTabs) {
        std::string path = tab.path;
        Bind(wxEVT_MENU, [this, path](wxCommandEvent&) { ShowInBrowser(SiteHosts::GetWebRoot() + path); }, tab.id);
    }
    // The frame's own size events stop at the pane manager (it lays out an MDI frame itself);
    // the client window it sizes tells every change of the frame and of its panes.
    GetClientWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { PlaceBrowserChild(); });
    });
}

bool CMainFrame::HasBrowserChild() const
{
    return m_pBrowserSocket && m_pBrowserSocket->HasPlug();
}

bool CMainFrame::IsBrowserStaying() const
{
    return HasBrowserChild() && m_pBrowserSocket->GetWindow()->IsShown() && !IsBrowserClosing();
}

void CMainFrame::KeepBrowserOnTop()
{
    // Once the picture's window is up and laid out.
    CallAfter([this] {
        if (IsBrowserStaying())
            PlaceBrowserChild();
    });
}

wxRect CMainFrame::BrowserChildRect() const
{
    const wxSize client = GetClientSize();
    const int top = m_pTopBar && m_pTopBar->IsShown() ? m_pTopBar->GetSize().y : 0;
    return wxRect(0, top, client.x, std::max(1, client.y - top));
}

void CMainFrame::PlaceBrowserChild()
{
    if (!m_pBrowserSocket || !m_pBrowserSocket->GetWindow()->IsShown() || IsIconized())
        return;
    wxWindow* window = m_pBrowserSocket->GetWindow();
    window->SetSize(BrowserChildRect());
    window->Raise();
}

bool CMainFrame::IsBrowserClosing() const
{
    return m_browserClosingSince != std::chrono::steady_clock::time_point{} && HasBrowserChild()
           && std::chrono::steady_clock::now() - m_browserClosingSince < kBrowserClosingGrace;
}

void CMainFrame::OnBrowserClosing()
{
    m_browserClosingSince = std::chrono::steady_clock::now();
}

void CMainFrame::OnBrowserReport()
{
    if (HasBrowserChild() && !WindowRegistry::FindChild(m_pBrowserSocket->GetId(), kBrowserFrameClass))
        OnBrowserClosing();
}

// The browser left the socket: an address asked for meanwhile starts the next one, else the
// design tab is the one checked.
void CMainFrame::OnBrowserGone()
{
    m_browserClosingSince = {};
    Refresh();
    std::string next = std::move(m_strAddressAfterBrowser);
    m_strAddressAfterBrowser.clear();
    if (!next.empty()) {
        ShowInBrowser(next);
        return;
    }
    if (m_pTopBar)
        m_pTopBar->CheckDesignTab();
}

void CMainFrame::ShowInBrowser(const std::string& address)
{
    if (address.empty())
        return;
    std::string text = address.substr(0, kNavigateBufferSize);
    if (IsBrowserClosing()) {
        m_strAddressAfterBrowser = text;
        return;
    }
    m_strAddressAfterBrowser.clear();
    if (m_pBrowserSocket) {
        if (auto child = WindowRegistry::FindChild(m_pBrowserSocket->GetId(), kBrowserFrameClass);
            child && HasBrowserChild()) {
            PlaceBrowserChild();
            // Posted: a browser busy with a slow site must not hold the designer's window.
            CopyDataChannel::Post(child->id, ChannelMessage::CopyData(text, kNavigateBufferSize + 1),
                                  "Tesvan: address not handed to the browser");
            return;
        }
    }
    if (text.find("ac=class", 1) != std::string::npos && m_pTopBar)
        m_pTopBar->CheckTemplatesTab();
    StartBrowser(text);
}

// The browser runs into the socket; a worker waits until it ends.
void CMainFrame::StartBrowser(const std::string& address)
{
    if (!m_pBrowserSocket) {
        m_pBrowserSocket = std::make_unique<EmbedSocket>(this);
        m_pBrowserSocket->OnPlugRemoved = [this] { CallAfter([this] { OnBrowserGone(); }); };
    }
    m_pBrowserSocket->Prepare();
    wxWindow* window = m_pBrowserSocket->GetWindow();
    window->Show();
    window->SetSize(BrowserChildRect());
    window->Raise();
    const unsigned long socketId = m_pBrowserSocket->GetId();
    if (!socketId) {
        std::fprintf(stderr, "Tesvan: the browser's socket has no window\n");
        window->Hide();
        return;
    }
    if (m_pChannel)
        m_pChannel->ListenOnBrowserSocket(socketId);
    const wxRect r = BrowserChildRect();
    const std::string argument = std::to_string(socketId) + ":" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                 std::to_string(r.width) + "," + std::to_string(r.height) + "|" + address;
    const std::string program = DataFolder::ProgramBeside("TesvanIE.exe");
    std::thread([program, argument] {
        if (!CTesvanApp::RunAndWait(program, argument))
            std::fprintf(stderr, "Tesvan: %s could not be started\n", program.c_str());
    }).detach();
}

void CMainFrame::CloseBrowserChild()
{
    if (m_pTopBar)
        m_pTopBar->CheckDesignTab();
    if (!m_pBrowserSocket)
        return;
    m_strAddressAfterBrowser.clear();
    if (auto child = WindowRegistry::FindChild(m_pBrowserSocket->GetId(), kBrowserFrameClass)) {
        OnBrowserClosing();
        CopyDataChannel::Post(child->id, ChannelMessage::Close(), "Tesvan: the browser was not closed");
    }
}

void CMainFrame::QueueDownload(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                               std::function<void(bool ok)> done)
{
    if (m_pChannel) {
        m_pChannel->FetchFiles(name, files, std::move(done));
        return;
    }
    // The download list lives with the channel, which did not open.
    wxMessageBox(wxString::FromUTF8("素材没有下载：下载列表无法使用。"), wxString::FromUTF8("下载"),
                 wxOK | wxICON_WARNING, this);
    if (done)
        done(false);
}

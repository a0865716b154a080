// The materials view.
#include "CLeftHtmlView.h"

#include "AppGlobals.h"
#include "CTesvanAppBase.h"
#include "CTesvanDoc.h"
#include "PxImage.h"
#include "SiteArchive.h"
#include "ShellServices.h"
#include "SiteHosts.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/webview.h>

namespace fs = std::filesystem;

namespace {

// Only A to Z are folded; bytes of UTF-8 characters pass unchanged and the length stays the same.
// StartsWithNoCase callers count on that when they cut a prefix off the original text by its size.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// An empty start never matches, so an unset site root is not taken for the prefix of every
// address.
bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    return !start.empty() && text.size() >= start.size() && LowerAscii(text.substr(0, start.size())) == LowerAscii(start);
}

// A path from a page stays below its folder: no "..", not absolute.
bool StaysInside(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos)
        return false;
    // The path is checked one segment at a time: "a/../b" is refused, while "a..b/c" passes
    // because only a whole segment equal to ".." counts. The loop runs up to and including the
    // text's size so that the last segment, which has no slash after it, is checked too.
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (path.compare(start, slash - start, "..") == 0 && slash - start == 2)
            return false;
        start = slash + 1;
    }
    return true;
}

bool IsOnline()
{
    return TesvanApp()->m_bOnline;
}

} // namespace

// Both hooks are set in Create to lambdas that hold a bare pointer to the view, so the destructor
// has to empty them. Callers must test them before a call, since calling an empty std::function
// throws.
std::function<void(int, const std::string&)> CLeftHtmlView::s_navigateMaterials;
std::function<void()> CLeftHtmlView::s_startMaterialsHome;

// Both timers send their events to this view and differ only by id, which is how the two Bind
// calls in Create tell them apart.
CLeftHtmlView::CLeftHtmlView() : m_homeTimer(this, kHomeTimer), m_homeFilesTimer(this, kHomeFilesTimer)
{
}

CLeftHtmlView::~CLeftHtmlView()
{
    *m_alive = false;
    s_navigateMaterials = nullptr;
    s_startMaterialsHome = nullptr;
}

// The timers and the static hooks are wired only after the base window exists; when that fails,
// the hooks keep their former value.
bool CLeftHtmlView::Create(wxWindow* parent, int id)
{
    if (!CDHtmlViewSpec::Create(parent, id))
        return false;
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { NavigateHome(); }, kHomeTimer);
    Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        // The strings are copied here, on the GUI thread, and the detached thread takes its own
        // copies. It holds no pointer to the view and may therefore outlive it.
        const std::string root = SiteHosts::GetWebRoot() + "qsqs/record/";
        const std::string folder = g_strAppFolder;
        std::thread([root, folder] {
            for (const char* name : {"index.htm", "tesvanindex.jpg", "adsbg.JPG", "ads.htm"}) {
                SiteArchive::DownloadRequest request;
                request.url = root + name;
                request.path = folder + name;
                // 16 MiB at most for each home file.
                request.maxBytes = 16ull << 20;
                SiteArchive::Download(request);
            }
        }).detach();
    }, kHomeFilesTimer);
    s_navigateMaterials = [this](int kind, const std::string& url) {
        // A page asked for before the home page came up stays: the home page waits for no one.
        m_homeTimer.Stop();
        // The kind is set before the page loads, because a later "getpic" click on that page is
        // resolved by whatever m_nKind holds then.
        m_nKind = kind;
        std::string path = url;
        if (!path.empty() && path[0] == '/')
            path.erase(0, 1);
        NavigateMapped(StartsWithNoCase(path, "http://") || StartsWithNoCase(path, "https://")
                           ? path : SiteHosts::GetWebRoot() + path);
    };
    s_startMaterialsHome = [this] {
        // Kind 5 has no folder and no case in ApplyResource, so a resource chosen from the home
        // page is not applied.
        m_nKind = 5;
        StartHomeTimer();
    };
    return true;
}

// The saved copy of a site page: the data folder with the path after "qsqs/".
std::string CLeftHtmlView::LocalMirrorPath(const std::string& address)
{
    // For example, the web root followed by "qsqs/html/a/b.htm?x=1" gives the data folder followed
    // by "html/a/b.htm". An address outside "qsqs/html", or one whose path would leave the data
    // folder, gives an empty string, which callers read as "no copy".
    const std::string mark = SiteHosts::GetWebRoot() + "qsqs/";
    if (!StartsWithNoCase(address, mark + "html"))
        return {};
    std::string path = address.substr(mark.size());
    size_t query = path.find_first_of("?#");
    if (query != std::string::npos)
        path.erase(query);
    return StaysInside(path) ? g_strAppFolder + path : std::string();
}

void CLeftHtmlView::NavigateMapped(const std::string& address)
{
    if (!IsOnline()) {
        std::string local = LocalMirrorPath(address);
        // With an error code the file test reports a missing or unreadable path as false instead
        // of throwing.
        std::error_code ec;
        if (!local.empty() && fs::is_regular_file(local, ec)) {
            Navigate(local);
            return;
        }
    }
    Navigate(address);
}

void CLeftHtmlView::StartHomeTimer()
{
    // Half a second, once. A page asked for through s_navigateMaterials in that time stops the
    // timer, so the home page does not replace it.
    m_homeTimer.StartOnce(500);
}

void CLeftHtmlView::StartHomeFilesTimer()
{
    // A call while the timer runs is ignored; restarting it would push the two minutes back each
    // time.
    if (!m_homeFilesTimer.IsRunning())
        m_homeFilesTimer.StartOnce(kHomeFilesDelayMs);
}

void CLeftHtmlView::NavigateHome()
{
    std::string site = SiteHosts::GetWebRoot() + "qsqs/record/index.htm";
    std::string local = g_strAppFolder + "index.htm";
    std::error_code ec;
    // The local copy is used only when offline and present; offline without a copy, the site
    // address is still tried.
    Navigate(!IsOnline() && fs::is_regular_file(local, ec) ? local : site);
}

std::string CLeftHtmlView::KindFolder(int kind)
{
    static const char* folders[] = {"ioframe/", "iframe/", "ism/", "imh/", "bg/", "", "", "mask/", "gif/", "mb/", "tvk/"};
    // The kind is the index, so the order of the table matters: kind 3 gives "imh/" and kind 10
    // "tvk/". A kind outside 0 to 10 gives an empty string.
    return kind >= 0 && kind <= 10 ? folders[kind] : "";
}

bool CLeftHtmlView::NeedsDocument(int kind)
{
    // Kinds 0, 1, 4 and 9 can go on without a document because ApplyResource opens their file as a
    // picture instead.
    return kind != 0 && kind != 1 && kind != 4 && kind != 9;
}

// Turns the page's text into pairs of address and local path. With kind 3, "a.jpg,b.jpg" gives
// "imh/a.jpg" and "imh/b.jpg", each below the site root for the address and below the data folder
// for the file. The resource is meaningful only when the result is true, as a refusal can leave it
// half filled.
bool CLeftHtmlView::ResolveResource(int kind, const std::string& chosen, const std::string& siteRoot,
                                    const std::string& appFolder, Resource& resource)
{
    std::string text = chosen;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    if (text.empty())
        return false;
    const std::string folder = KindFolder(kind);
    const bool isList = kind == 3 || kind == 9;

    // Every entry (one, or a comma-separated list for kinds 3 and 9) is a path below the
    // kind's folder, or a site address whose path is kept below it. Paths keep their case.
    std::vector<std::string> entries;
    if (isList) {
        for (size_t start = 0; start <= text.size();) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos)
                comma = text.size();
            // Empty entries are dropped: "a,,b" gives two entries and "," gives none, which is
            // then refused.
            if (comma > start)
                entries.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
    } else {
        entries.push_back(text);
    }
    if (entries.empty())
        return false;
    resource = Resource();
    for (const std::string& entry : entries) {
        std::string path = StartsWithNoCase(entry, siteRoot) ? entry.substr(siteRoot.size()) : entry;
        // One path that would leave the folder refuses the whole list, so no part of it is
        // downloaded.
        if (!StaysInside(folder + path))
            return false;
        // A full site address is fetched as it stands, but its file still goes below the kind's
        // folder: with kind 3, the site root followed by "x/y.jpg" is saved as "imh/x/y.jpg".
        std::string address = StartsWithNoCase(entry, siteRoot) ? entry : siteRoot + folder + path;
        std::string local = appFolder + folder + path;
        resource.downloads.emplace_back(address, local);
        resource.list += (resource.list.empty() ? "" : ",") + local;
    }
    resource.address = resource.downloads.front().first;
    resource.file = resource.downloads.front().second;
    if (!isList)
        resource.downloads.resize(1);
    return true;
}

// Links in the pages serve as commands: a word found anywhere in the address, in any case, picks
// the action, and the navigation is vetoed so that the page stays. An address without such a word
// loads normally, unless the pane is offline and has a saved copy.
void CLeftHtmlView::OnBeforeNavigate2(wxWebViewEvent& event)
{
    const std::string address = event.GetURL().utf8_string();
    const std::string lower = LowerAscii(address);
    if (lower.find("getpic") != std::string::npos) {
        event.Veto();
        // The page's element is read once the navigation handler has returned.
        std::weak_ptr<bool> alive = m_alive;
        CallAfter([this, alive] {
            if (!alive.expired())
                ApplyChosenResource();
        });
        return;
    }
    // The selected layer's frame drawn inside or pushed outside.
    if (lower.find("tvkin") != std::string::npos || lower.find("tvkout") != std::string::npos) {
        event.Veto();
        CShellServices* frame = Shell();
        CTesvanDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
        PxImage* image = doc ? doc->m_pImage : nullptr;
        if (!image)
            return;
        // The layer number is checked against the range and the layer against null, so a click
        // with no layer selected does nothing.
        const long layer = image->GetSelLayerID();
        if (layer < 0 || layer >= image->GetNumLayers() || !image->GetLayer(layer))
            return;
        // "tvkin" passes 0 and "tvkout" passes 1.
        image->GetLayer(layer)->SetFrameOutside(lower.find("tvkin") == std::string::npos ? 1 : 0);
        doc->UpdateViews(0);
        return;
    }
    // The updater is not fetched from a page, and the log-in pages stay out of the pane.
    if (lower.find("tvcupdate") != std::string::npos || lower.find("loginbusy.php") != std::string::npos
        || lower.find("loginmore.php") != std::string::npos) {
        event.Veto();
        return;
    }
    if (!IsOnline()) {
        std::string local = LocalMirrorPath(address);
        std::error_code ec;
        if (!local.empty() && fs::is_regular_file(local, ec)) {
            event.Veto();
            // The copy is opened after the handler returns, not from inside the navigation being
            // vetoed. The path is captured by value because the local string is gone by then.
            CallAfter([this, local] { Navigate(local); });
        }
    }
}

// Downloads what is missing (everything again while Ctrl is held), then applies it.
void CLeftHtmlView::ApplyChosenResource()
{
    CShellServices* frame = Shell();
    if (!frame || (NeedsDocument(m_nKind) && !frame->GetActiveDoc()))
        return;
    // The file may arrive after the user has moved on: it goes to the picture it was clicked for.
    const DocRef target(frame->GetActiveDoc());
    std::string chosen;
    if (!ReadElementText("sel", chosen))
        return;
    Resource resource;
    if (!ResolveResource(m_nKind, chosen, SiteHosts::GetWebRoot(), g_strAppFolder, resource)) {
        std::fprintf(stderr, "Tesvan: resource refused: %s\n", chosen.c_str());
        return;
    }
    // The download may end long after the click, when another command may have changed m_nKind;
    // the kind of the click is kept for the callback.
    const int kind = m_nKind;
    // Every file of a list that is not here yet (the page mirror may have saved some of them).
    std::vector<std::pair<std::string, std::string>> missing;
    const bool again = wxGetKeyState(WXK_CONTROL);
    for (const auto& download : resource.downloads) {
        std::error_code ec;
        if (again || !fs::exists(download.second, ec))
            missing.push_back(download);
    }
    if (missing.empty()) {
        ApplyResource(kind, resource, target);
        return;
    }
    // Fetched through the download list, one row per click, in turn with the other downloads.
    std::string name = fs::path(missing.front().second).filename().string();
    // With three missing files, the first being "a.jpg", the row reads "a.jpg 等 3 个文件".
    if (missing.size() > 1)
        name += " 等 " + std::to_string(missing.size()) + " 个文件";
    std::weak_ptr<bool> alive = m_alive;
    // Kind, resource and target are captured by value, and the weak pointer expires with the view,
    // so a late callback does not touch a destroyed one.
    frame->QueueDownload(name, missing, [this, alive, kind, resource, target](bool ok) {
        // A failure or a cancel is told in its row; nothing is applied then.
        if (ok && !alive.expired())
            ApplyResource(kind, resource, target);
    });
}

void CLeftHtmlView::ApplyResource(int kind, const Resource& resource, const DocRef& target)
{
    CShellServices* frame = Shell();
    if (!frame)
        return;
    CTesvanDoc* doc = target.As<CTesvanDoc>();
    // The target was set at the click but its document is gone. Kinds 5 and 6 apply nothing and
    // kind 9 opens its files on their own, so these need no message.
    if (target.IsSet() && !doc && kind != 5 && kind != 6 && kind != 9) {
        wxMessageBox(wxString::FromUTF8(kTargetClosed), wxString::FromUTF8("素材"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    const std::string& file = resource.file;
    bool open = false;
    switch (kind) {
    // Past the check above, a null document here means that none was open at the click; the frame
    // is then opened as a picture.
    case 0: doc ? doc->LoadFrameLayer(file) : void(open = true); break;
    case 1: doc ? doc->LoadForeground(file) : void(open = true); break;
    case 2: if (doc) doc->PlacePicture(file, 150, 100, -1, TRUE, 0, 0, 0); break;
    case 3: if (doc) doc->BeginInsertPictureList(resource.list); break;
    case 4:
        // A background replaces the current one only in a maximized view; otherwise it is opened
        // as a picture of its own.
        if (doc && doc->IsViewMaximized() && resource.list.find(',') == std::string::npos)
            doc->ReplaceBackground(file);
        else
            open = true;
        break;
    case 7: if (doc) doc->ApplyLayerMask(file); break;
    case 8: if (doc) doc->BeginInsertPicture(file); break;
    case 9: open = true; break;
    case 10: if (doc) doc->ApplyFrameTemplate(file); break;
    default: break;
    }
    if (!open)
        return;
    // The comma is the separator of the list, so its presence tells several files from one.
    if (resource.list.find(',') != std::string::npos) {
        frame->OpenFileList(resource.list);
    } else {
        frame->OnBatchOpenFile(file);
    }
}

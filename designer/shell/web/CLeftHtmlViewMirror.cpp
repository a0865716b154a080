// The materials view's mirror of the site's resource pages: a page shown online is saved under
// the data folder with its marked pictures, so the pane shows it while the site is away.
#include "CLeftHtmlView.h"

#include "AppGlobals.h"
#include "CTesvanAppBase.h"
#include "PageCharset.h"
#include "SafeSave.h"
#include "SiteArchive.h"
#include "SiteHosts.h"
#include "SitePage.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include <wx/utils.h>
#include <wx/webview.h>

namespace fs = std::filesystem;

namespace {

// One page is rewritten at a time.
std::mutex g_mirrorMutex;

// 8 MiB, measured on the page's UTF-8 text before it is rewritten.
constexpr size_t kMaxPageBytes = 8u << 20;

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The search goes on after the inserted text, so a replacement that contains the searched text
// cannot loop forever. An empty search text would match at every position and is ignored.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool Confined(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash - start == 2 && path.compare(start, 2, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

// True only when opening, writing and committing all succeed; a failed write is not committed.
bool WriteWhole(const std::string& path, const std::string& text)
{
    CSafeSave save(path);
    return save.IsOpen() && save.Write(text.data(), text.size()) && save.Commit();
}

} // namespace

// Works on a copy of the page and uses each marker to find the picture after it. With depth 2, a
// picture at the site root followed by "ism/a.jpg" becomes "../../ism/a.jpg" and is listed to be
// saved as "ism/a.jpg" in the data folder.
std::string CLeftHtmlView::RewriteMirroredPage(const std::string& page, int depth, const std::string& siteRoot,
                                               const std::string& appFolder,
                                               std::vector<std::pair<std::string, std::string>>& pictures)
{
    std::string text = page;
    std::string up;
    for (int i = 0; i < depth; i++)
        up += "../";
    const std::string marker = "<a href=\"getpic\">";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        at += marker.size();
        // The first quoted text after the marker is taken as the picture's address, whatever
        // attribute it belongs to. Without a closing quote the scan ends.
        size_t open = text.find('"', at);
        size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        std::string address = text.substr(open + 1, close - open - 1);
        // Skipping is enough to move on, since the position is already past this marker. The
        // comparison with the site root minds case here.
        if (address.empty() || address.compare(0, siteRoot.size(), siteRoot) != 0)
            continue;
        std::string path = address.substr(siteRoot.size());
        if (!Confined(path))
            continue;
        ReplaceAll(text, address, up + path);
        pictures.emplace_back(address, appFolder + path);
    }
    // This comes after the loop: done earlier, it could alter a marked address that contains
    // "/tvcrs/", which would then no longer match the site root.
    ReplaceAll(text, "/tvcrs/", up);
    return text;
}

std::string CLeftHtmlView::MirrorCopyBytes(const std::string& html)
{
    // The copy is read offline from a file, by what it declares, else as the site's code page.
    std::string declared = PageCharset::Declared(html);
    if (!declared.empty())
        return PageCharset::Encode(html, declared);
    // Only the first 1024 bytes are searched for the head tag. In "<html><head><title>" it starts
    // at 6 and its ">" is at 11, so the declaration goes in at 12. Without a head tag, or without
    // its ">", it goes at the very start.
    size_t head = AsciiLower(html.substr(0, 1024)).find("<head");
    size_t at = head == std::string::npos ? 0 : html.find('>', head);
    at = at == std::string::npos ? 0 : at + (head == std::string::npos ? 0 : 1);
    return html.substr(0, at) + "<meta charset=\"utf-8\">" + html.substr(at);
}

// Runs on a detached thread and is static, so it needs no live view. The lock is held through the
// downloads, which makes a second page wait until this one is written.
void CLeftHtmlView::MirrorPage(const std::string& path, int depth, const std::string& html)
{
    std::lock_guard<std::mutex> lock(g_mirrorMutex);
    // The page's text as the view has it: its picture addresses are matched in one charset.
    const std::string& page = html;
    if (page.empty() || page.size() > kMaxPageBytes)
        return;
    std::vector<std::pair<std::string, std::string>> pictures;
    std::string rewritten = RewriteMirroredPage(page, depth, SiteHosts::GetWebRoot(), g_strAppFolder, pictures);
    for (const auto& [address, local] : pictures) {
        std::error_code ec;
        fs::create_directories(fs::path(local).parent_path(), ec);
        SiteArchive::DownloadRequest request;
        request.url = address;
        request.path = local;
        request.maxBytes = 64ull << 20;
        SiteArchive::Download(request);
    }
    // Written last, over the plain copy saved by OnDocumentComplete, so the links turn local only
    // after the pictures have been tried.
    WriteWhole(path, MirrorCopyBytes(rewritten));
}

void CLeftHtmlView::OnDocumentComplete(const std::string& address)
{
    const std::string lower = AsciiLower(address);
    if (lower.find("search.asp") != std::string::npos || lower.find("cartoon=8") != std::string::npos)
        return;
    const std::string local = LocalMirrorPath(address);
    if (local.empty() || !TesvanApp()->m_bOnline || !GetBrowser())
        return;
    std::error_code ec;
    // A page is mirrored once; holding Ctrl while it loads saves it anew.
    if (fs::exists(local, ec) && !wxGetKeyState(WXK_CONTROL))
        return;
    const std::string below = local.substr(g_strAppFolder.size());
    int depth = 0;
    // Each slash below the data folder is one level: "html/a/b.htm" gives 2, hence "../../" in the
    // rewritten page.
    for (char c : below)
        depth += c == '/';
    fs::create_directories(fs::path(local).parent_path(), ec);
    wxString html;
    if (!GetBrowser()->RunScript("document.documentElement.outerHTML", &html))
        return;
    std::string text = html.utf8_string();
    if (SitePage::IsHistoryPlace(text))
        return;
    // The page is saved as shown first, so a copy exists even if the worker does not finish. If
    // this fails, no worker is started.
    if (!WriteWhole(local, MirrorCopyBytes(text)))
        return;
    // The worker gets copies of the path and text, because both locals end with this call.
    std::thread([local, depth, text] { MirrorPage(local, depth, text); }).detach();
}

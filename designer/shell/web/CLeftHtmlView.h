// The materials view: page 0 of the resource pane, which shows the maker's resource pages. A
// click on a page's resource link ("getpic") downloads the resource the page marked in its
// element "sel" into the resource kind's folder under the data folder and applies it to the
// document shown when it was clicked (frame, foreground, background, mask, a new layer) or
// opens it.
#pragma once

#include "CDHtmlViewEvents.h"
#include "DocRef.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/timer.h>

class CLeftHtmlView : public CDHtmlViewSpec {
public:
    static constexpr int kHomeTimer = 800;
    static constexpr int kHomeFilesTimer = 111;
    static constexpr int kHomeFilesDelayMs = 120000;
    static constexpr const char* kTargetClosed = "素材下载完成时，点选它的那张图片已经关闭，素材没有应用。";

    // The materials view's navigation to a resource page of a kind, and its home page (timer
    // of the materials pane), which the main frame calls; unset while there is no view.
    static std::function<void(int kind, const std::string& url)> s_navigateMaterials;
    static std::function<void()> s_startMaterialsHome;

    CLeftHtmlView();
    ~CLeftHtmlView() override;
    bool Create(wxWindow* parent, int id);

    // The kind the last resource command set (5 at first: nothing is applied).
    int m_nKind = 5;

    // Offline, a site resource page is shown from its saved copy when there is one.
    void NavigateMapped(const std::string& address);
    void StartHomeTimer();
    // Once the site answered: two minutes later the site's home files are fetched silently
    // into the data folder (the offline home page and the ads strip's page).
    void StartHomeFilesTimer();
    void NavigateHome();

    // Where a chosen resource comes from and goes to.
    struct Resource {
        std::string address;   // A: the address of the first (or only) file
        std::string file;      // F: its local path
        std::string list;      // L: the local paths, comma-separated
        std::vector<std::pair<std::string, std::string>> downloads;   // (address, local path)
    };
    // The kind's folder under the data folder and on the site ("" for kinds 5 and 6).
    static std::string KindFolder(int kind);
    // Kinds that are applied only to an open document (the others also open as documents).
    static bool NeedsDocument(int kind);
    // Resolves the chosen text of a page; false when it is empty or a path in it would leave
    // the kind's folder.
    static bool ResolveResource(int kind, const std::string& chosen, const std::string& siteRoot,
                                const std::string& appFolder, Resource& resource);

    // The mirrored page's text rewritten to show from the data folder: every picture marked
    // by a resource link (`<a href="getpic">`) and every "/tvcrs/" path point `depth` folders
    // up; `pictures` gets each marked picture's address with its local path.
    static std::string RewriteMirroredPage(const std::string& page, int depth, const std::string& siteRoot,
                                           const std::string& appFolder,
                                           std::vector<std::pair<std::string, std::string>>& pictures);

    // The bytes a mirrored page (UTF-8 text) is saved as: in the charset it declares, else as
    // UTF-8 with that declared at the start of its head.
    static std::string MirrorCopyBytes(const std::string& html);

protected:
    void OnBeforeNavigate2(wxWebViewEvent& event) override;
    // Resource pages shown online are saved into the data folder, for the offline pane.
    void OnDocumentComplete(const std::string& address) override;

private:
    void ApplyChosenResource();
    // Applies a resource to the picture it was chosen for (none: opened as a new picture).
    void ApplyResource(int kind, const Resource& resource, const DocRef& target);
    static std::string LocalMirrorPath(const std::string& address);
    // Worker: rewrites a saved page (from its text as shown) and fetches its pictures, one
    // page at a time.
    static void MirrorPage(const std::string& path, int depth, const std::string& html);

    wxTimer m_homeTimer;
    wxTimer m_homeFilesTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The start wizard's side of the main frame: the command that opens it and the choices it
// posts back.
#include "CMainFrame.h"

#include "AppGlobals.h"
#include "CAgBgDlg.h"
#include "CDesignerOpenDlg.h"
#include "CKTDlg.h"
#include "CTesvanApp.h"
#include "CTesvanAppBase.h"
#include "DocServices.h"
#include "PxImage.h"
#include "ShellIds.h"
#include "SiteHosts.h"
#include "UserMessage.h"

#include <algorithm>

namespace {

constexpr int kKindCutout = 25;
// Labels and patterns alternate between bars, and a double bar closes the list. The patterns of
// one entry are parted by semicolons.
constexpr const char* kCutoutFilter =
    "所有支持类型 (.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG (.jpg)|*.jpg|PNG "
    "(.png)|*.png|gif (.gif)|*.gif|tif (.tif)|*.tif|位图 (*.bmp)|*.bmp||";

// Ties a message number to the page it opens. The path is joined straight to the web root, with
// nothing put between the two.
struct WizardPage {
    unsigned message;
    const char* path;   // below the site root
};

// Rows are found by number, so their order is free. A new row also needs its number in the list in
// BindWizardCommands, or its message never reaches the lookup.
const WizardPage kWizardPages[] = {
    {1155, "qsqs/home/pilo.php?ac=class&kid=1&topid=1&topclassname=宝贝图片"},
    {1159, "qsqs/home/pilo.php?ac=class&kid=2&topid=1&topclassname=描述/展示"},
    {1160, "qsqs/home/pilo.php?ac=class&kid=10&topid=1&topclassname=商品相册"},
    {1156, "qsqs/home/pilo.php?ac=class&kid=11&topid=1&topclassname=网店动画&username="},
    {1157, "qsqs/home/pilo.php?ac=class&kid=17&topid=1&topclassname=广告/闪图"},
    {1154, "qsqs/home/pilo.php?ac=class&kid=12&topid=1&bigclassname=产品分类&topclassname=分类导航&username="},
    {1158, "qsqs/home/pilo.php?ac=class&kid=12&topid=1&bigclassname=导航&topclassname=分类导航&username="},
};

constexpr unsigned kWizardCutout = 1151;
constexpr unsigned kWizardPhotoEdit = 1153;
constexpr unsigned kWizardCutoutSample = 1161;

} // namespace

void CMainFrame::BindWizardCommands()
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunStartWizard(); }, ID_START_WIZARD);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_START_WIZARD);
    // Ten numbers share one handler: the seven pages of the table and the three choices named
    // above. The handler tells them apart by the event's message.
    for (unsigned message : {1151u, 1153u, 1154u, 1155u, 1156u, 1157u, 1158u, 1159u, 1160u, 1161u})
        Bind(wxEVT_USER_MESSAGE, &CMainFrame::OnWizardChoice, this, int(message));
}

void CMainFrame::RunStartWizard()
{
    CAgBgDlg::RunStartWizard(this);
}

void CMainFrame::OnWizardChoice(CUserMessageEvent& event)
{
    const unsigned message = event.GetMessage();
    // The choice is recorded before it is acted on, so it is already set while an open dialog is
    // up. With another kind of application object only the record is skipped.
    if (auto* app = dynamic_cast<CTesvanApp*>(wxTheApp))
        app->m_nWizardChoice = int(message);
    if (message == kWizardCutout) {
        OpenForCutout({});
        return;
    }
    if (message == kWizardCutoutSample) {
        OpenForCutout(g_strAppFolder + "kttest/");
        return;
    }
    if (message == kWizardPhotoEdit) {
        OnOpenFiles();
        return;
    }
    // Only page choices get this far. For example, 1157 passes the three tests above and opens the
    // web root followed by the path with kid=17; a number without a row opens nothing.
    for (const WizardPage& page : kWizardPages)
        if (page.message == message)
            ShowInBrowser(SiteHosts::GetWebRoot() + page.path);
}

// A picture chosen in the open dialog goes to the cut-out editor on its own, without a document.
void CMainFrame::OpenForCutout(const std::string& folder)
{
    CDesignerOpenDlg dialog(this, true, "*.*", "", wxFD_FILE_MUST_EXIST, kCutoutFilter);
    dialog.m_nKind = kKindCutout;
    // A folder of the program's own (the samples) is a start folder the remembered one does
    // not replace.
    dialog.m_strStartFolder = folder;
    if (dialog.DoModal() != wxID_OK)
        return;
    const std::string path = dialog.GetPath().utf8_string();
    std::string ext = CTesvanAppBase::GetFileExtension(path);
    // Lower case makes "A.JPG" and "a.jpg" give the same image type. The unsigned char parameter
    // matters because tolower is undefined for negative values, which the bytes of a non-ASCII
    // name can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto picture = std::make_unique<PxImage>(path.c_str(), DWORD(CTesvanAppBase::GetImageTypeFromExtension(ext)));
    if (!picture->IsValid())
        return;
    // Ownership passes to the editor, so picture is empty after this call. On the earlier return
    // the unique_ptr frees it.
    CKTDlg::OpenForPicture(std::move(picture));
}

// The document's layer commands in the framework: their menu events and update handler, the
// file and choice dialogs of the insertion and frame-template commands, and the commands that
// open windows of their own.
#include "CTesvanDoc.h"

#include "CPictureDocLayers.h"
#include "CommandIds.h"
#include "PxImage.h"
#include "SiteHosts.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace {

// Labels and patterns alternate, split by "|", with ";" between the patterns of one entry. The
// first entry gathers the patterns of all the others, so a new file type has to be added there as
// well as in an entry of its own.
inline constexpr const char* FILTER_INSERT =
    "所有支持类型 (.tvc;.tvt;.tvk;.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.tvc;*.tvk;*.tvt;*.jpg;*.jpeg;*.png;*.bmp;*.gif;"
    "*.tif|TESVAN图像格式 (.tvc)|*.tvc|TESVAN套版 (.tvt)|*.tvt|TESVAN相框 (.tvk)|*.tvk|JPG (.jpg)|*.jpg|PNG "
    "(.png)|*.png|gif (.gif)|*.gif|tif (.tif)|*.tif|位图 (*.bmp)|*.bmp||";
inline constexpr const char* FILTER_FRAME_TEMPLATE = "TESVAN相框 (.tvk)|*.tvk||";
inline constexpr const char* HELP_PAGE = "huihui/function.php";

}  // namespace

// One set of hooks serves all documents. An unset std::function tests false, which is what
// OnLayerCommand and OnUpdateLayerCommand check before they call a hook or enable its item.
CTesvanDoc::LayerHooks CTesvanDoc::s_layerHooks;

void CTesvanDoc::BindLayerCommands()
{
    for (int number : kLayerCommands) {
        Bind(wxEVT_MENU, [this, number](wxCommandEvent&) { OnLayerCommand(number); }, CommandId(number));
        Bind(wxEVT_UPDATE_UI, &CTesvanDoc::OnUpdateLayerCommand, this, CommandId(number));
    }
}

// RunLayerCommand gets the first try at each command. Only the numbers for which it returns false
// reach the switch, which handles those that need a hook, the browser or the view.
void CTesvanDoc::OnLayerCommand(int command)
{
    if (RunLayerCommand(command))
        return;
    // Without a picture the selection is -1. The range check also catches an index past the end:
    // with 3 layers, a selection of 3 opens the cut-out editor with -1, the whole picture, and
    // does nothing for the shadow command.
    const long selected = m_pImage ? m_pImage->GetSelLayerID() : -1;
    const bool inRange = m_pImage && selected >= 0 && selected < m_pImage->GetNumLayers();
    switch (command) {
    case LCMD_EDIT_CUTOUT:
        if (s_layerHooks.openCutoutEditor)
            s_layerHooks.openCutoutEditor(this, inRange ? int(selected) : -1);
        break;
    case LCMD_ADD_SHADOW:
        if (inRange && s_layerHooks.runShadowDialog)
            s_layerHooks.runShadowDialog(this, int(selected));
        break;
    case LCMD_ONLINE_HELP:
        wxLaunchDefaultBrowser(wxString::FromUTF8(SiteHosts::GetWebRoot() + HELP_PAGE));
        break;
    case LCMD_MAKE_FRAME:
        // OpenLayerForAdjust runs first, whether or not a save dialog is hooked up; the dialog
        // opens only if that call succeeded.
        if (OpenLayerForAdjust(TOOL_FRAME_INSETS) && s_layerHooks.openFrameSaveDialog)
            s_layerHooks.openFrameSaveDialog(this);
        break;
    case LCMD_CONVERT_TO_GIF_FRAMES:
        // The conversion starts from 100 %. The update makes the views compose again and resize
        // their scroll range to the new zoom first.
        if (GetZoom() != 1.0f) {
            SetZoom(1.0f);
            UpdateViews(HINT_IMAGE_REPLACED);
        }
        // A cast across to the view's other base class; it gives null when there is no view or the
        // view is no CDocView, and the command then does nothing.
        if (auto* view = dynamic_cast<CDocView*>(GetFirstView()))
            view->ConvertGifToFrames();
        break;
    default: break;
    }
}

void CTesvanDoc::FitCanvasToFrame(CDocView* view)
{
    // On the main thread the fit runs at once and is finished on return. From a worker it is only
    // queued, so the caller must not count on its result yet.
    if (wxThread::IsMain()) {
        CPictureDoc::FitCanvasToFrame(view);
        return;
    }
    // Dropped with the document's pending events when it closes first.
    CallAfter([this] {
        // Keeps a job from changing the picture during the fit. The mutex is recursive, so a view
        // that composes on this same thread during UpdateViews can still take it. The view
        // argument is not captured, as it could be gone by the time this runs.
        std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
        OnFitCanvasToFrame();
        UpdateViews(HINT_IMAGE_REPLACED);
    });
}

bool CTesvanDoc::IsViewMaximized()
{
    wxView* view = GetFirstView();
    wxWindow* frame = view ? view->GetFrame() : nullptr;
    RECT client{};
    if (!frame)
        return false;
    // Tabbed documents always fill the client area: their frames say they are maximized.
    if (auto* child = dynamic_cast<wxMDIChildFrame*>(frame))
        return child->IsMaximized();
    if (!DocShell()->GetMDIClientRect(client))
        return false;
    // Only the sizes are compared, not the positions: in a client area of 800 by 600 a frame of
    // 800 by 600 counts as maximized, one of 799 by 600 does not.
    const wxSize size = frame->GetSize();
    return size.GetWidth() == client.right - client.left && size.GetHeight() == client.bottom - client.top;
}

bool CTesvanDoc::IsFirstViewPlayingGif()
{
    auto* view = dynamic_cast<CDocView*>(GetFirstView());
    return view && view->IsPlayingGif();
}

void CTesvanDoc::OnUpdateLayerCommand(wxUpdateUIEvent& event)
{
    // The event carries the mapped id; CommandNumber turns it back into the LCMD_ number that
    // BindLayerCommands started from.
    const int command = CommandNumber(event.GetId());
    // Without a picture the centring command's item stays as it is.
    if (command == LCMD_CENTER_ALL_LAYERS && !HasPicture())
        return;
    if (command == LCMD_CONVERT_TO_GIF_FRAMES)
        event.Enable(IsFirstViewPlayingGif());
    else
        event.Enable(IsLayerCommandEnabled(command));
    // Commands whose window is not part of the program stay disabled.
    if ((command == LCMD_EDIT_CUTOUT && !s_layerHooks.openCutoutEditor) ||
        (command == LCMD_ADD_SHADOW && !s_layerHooks.runShadowDialog) ||
        (command == LCMD_MAKE_FRAME && !s_layerHooks.openFrameSaveDialog))
        event.Enable(false);
    // Only the four path tools carry a tick; calling Check for the other items would give them a
    // state they do not have.
    switch (command) {
    case LCMD_TOOL_PATH_POLYGON:
    case LCMD_TOOL_PATH_LASSO:
    case LCMD_TOOL_PATH_RECT:
    case LCMD_TOOL_PATH_ELLIPSE: event.Check(IsLayerCommandChecked(command)); break;
    default: break;
    }
}

std::string CTesvanDoc::WatermarkFolder() const
{
    return DocApp()->m_strAppFolder;
}

bool CTesvanDoc::ChooseInsertFiles(std::vector<std::string>& files)
{
    return DocShell()->ChooseFilesOfKind(29, FILTER_INSERT, files);
}

bool CTesvanDoc::AskAutomaticLayout()
{
    return DocShell()->ChooseAutomaticInsert();
}

bool CTesvanDoc::ChooseFrameTemplate(std::string& path)
{
    // The path is written only after a choice was made, so a cancelled dialog leaves the caller's
    // string as it was. A true result has to come with at least one file, since front() of an
    // empty vector is undefined.
    std::vector<std::string> files;
    if (!DocShell()->ChooseFilesOfKind(28, FILTER_FRAME_TEMPLATE, files))
        return false;
    path = files.front();
    return true;
}

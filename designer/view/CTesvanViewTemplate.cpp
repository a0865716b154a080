// The view's side of putting pictures into a design: the template-filling batch's photos, the
// "更新图像" command that replaces one placeholder's photo, and the playing animation turned
// into frames.
#include "CTesvanView.h"

#include "CTesvanDoc.h"
#include "DocServices.h"
#include "PxImage.h"

#include <memory>

#include <wx/app.h>
#include <wx/filedlg.h>

namespace {

// The open dialog remembers this command's folder under its own kind.
constexpr int kKindUpdatePicture = 24;
// The open dialog's filter: every kind first, then one kind at a time.
constexpr const char* kPictureFilter =
    "所有支持类型 (.tvc;.tvt;.tvk;.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.tvc;*.tvk;*.tvt;*.jpg;*.jpeg;*.png;*.bmp;*.gif;"
    "*.tif|TESVAN图像格式 (.tvc)|*.tvc|TESVAN套版 (.tvt)|*.tvt|TESVAN相框 (.tvk)|*.tvk|JPG (.jpg)|*.jpg|PNG "
    "(.png)|*.png|gif (.gif)|*.gif|tif (.tif)|*.tif|位图 (*.bmp)|*.bmp";

}  // namespace

void CTesvanView::BindTemplateCommands()
{
    Bind(wxEVT_MENU, &CTesvanView::OnUpdatePicture, this, MenuIdOf(CMD_UPDATE_PICTURE));
    Bind(wxEVT_UPDATE_UI, &CTesvanView::OnUpdateUpdatePicture, this, MenuIdOf(CMD_UPDATE_PICTURE));
}

BOOL CTesvanView::FillTemplatePhotos(const std::vector<std::string>* paths, int* filled)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return FALSE;
    if (filled)
        *filled = 0;
    if (!doc->m_pImage || !paths)
        return TRUE;
    // The placeholders' outlines in client coordinates, where the view's conversion to picture
    // pixels starts.
    RECT image = m_rcImage;
    GetImageRect(&image, doc, true);
    const POINT scroll = ScrollPosition();
    const POINT origin{image.left - scroll.x, image.top - scroll.y};
    const int n = doc->FillTemplatePhotos(*paths, origin, [this](POINT p) { return ViewToImage(p); });
    if (filled)
        *filled = n;
    if (n > 0)
        OnUpdate(nullptr, nullptr);
    return TRUE;
}

long CTesvanView::OnFillTemplatePhotos(CPictureDoc*, char* list)
{
    std::unique_ptr<char[]> owned(list);
    if (s_panels.setFrameBusy)
        s_panels.setFrameBusy(true);
    const std::vector<std::string> paths = SplitPhotoList(owned ? std::string(owned.get()) : std::string());
    owned.reset();
    int filled = 0;
    FillTemplatePhotos(&paths, &filled);
    if (s_panels.setFrameBusy)
        s_panels.setFrameBusy(false);
    return 1;
}

void CTesvanView::OnUpdateUpdatePicture(wxUpdateUIEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    event.Enable(doc && doc->CanReplacePlaceholderPhoto(m_tracker.m_rect));
}

void CTesvanView::OnUpdatePicture(wxCommandEvent&)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc ? doc->m_pImage : nullptr;
    if (!image)
        return;
    const long selected = image->GetSelLayerID();
    if (selected < 0 || selected >= image->GetNumLayers())
        return;
    std::vector<std::string> chosen;
    if (!DocShell()->ChooseFilesOfKind(kKindUpdatePicture, kPictureFilter, chosen))
        return;
    // The dialog may have run a job's end meanwhile: look at the layer again.
    image = doc->m_pImage;
    if (chosen.empty() || !image || selected >= image->GetNumLayers())
        return;
    PxImage* layer = image->GetLayer(selected);
    if (layer->GetPathPointCount() <= 1)
        return;
    int left = 0, top = 0;
    layer->GetLeftTop(left, top);
    doc->PlacePicture(chosen[0], left, top, int(selected), TRUE, 0, 0, 0);
}

int CTesvanView::PlaceholderAt(POINT client, RECT* box)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc ? doc->m_pImage : nullptr;
    if (!image)
        return -1;
    GetImageRect(&m_rcImage, doc, true);
    for (long i = 0; i < image->GetNumLayers(); ++i) {
        RECT r{};
        PxImage* layer = image->GetLayer(i);
        if (layer && PathBoxOnScreen(layer, &r, &client)) {
            // A rectangle's ticks stand a little off its edges.
            if (layer->GetPathType() == PXPATH_RECTANGLE)
                r = RECT{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
            if (box)
                *box = r;
            return int(i);
        }
    }
    return -1;
}

void CTesvanView::ShowDropTicks(const RECT* box)
{
    m_bDropTicks = box != nullptr;
    if (box)
        m_rcDropTicks = *box;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CTesvanView::ConvertGifToFrames()
{
    CTesvanDoc* doc = GetDocument();
    POINT corner{};
    if (!doc || !s_panels.stopGifPlayer || !s_panels.stopGifPlayer(this, &corner))
        return;
    doc->ConvertGifFrames(ViewToImage(corner));
}

void CTesvanView::DestroyGifPlayer()
{
    if (s_panels.destroyGifPlayer)
        s_panels.destroyGifPlayer(this);
}

void CTesvanView::PlayGifAt(PxImage* animation, int x, int y)
{
    CTesvanDoc* doc = GetDocument();
    // The animation may have been replaced or dropped since the job posted it.
    if (!doc || !animation || doc->m_pGifImage != animation || !s_panels.playGif)
        return;
    const RECT client{x, y, x + LONG(animation->GetWidth()), y + LONG(animation->GetHeight())};
    auto background = std::make_unique<PxImage>();
    if (!SnapshotComposed(client, *background))
        background.reset();
    s_panels.playGif(this, animation, client, background.release());
}

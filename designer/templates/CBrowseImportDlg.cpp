// The picture import window.
#include "CBrowseImportDlg.h"

#include "CDialogBar.h"
#include "CMbLoadImageDlg.h"
#include "CRegistry.h"
#include "CThumbnailGrid.h"
#include "NameOrder.h"
#include "PhotoFilling.h"
#include "PxImage.h"
#include "UserMessage.h"
#include "Utf8Text.h"
#include "WorkerThreads.h"
#include "WxImageBridge.h"

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The picture read whole, as a wxImage; empty when it cannot be read.
// The picture's own size from its header; false when the file is no picture we read.
bool ReadPictureSize(const std::string& path, int& width, int& height)
{
    PxImage head;
    head.SetEscape(-1);
    if (!head.Load(path.c_str()) || head.GetWidth() == 0 || head.GetHeight() == 0)
        return false;
    width = int(head.GetWidth());
    height = int(head.GetHeight());
    return true;
}

// A picture read for a thumbnail of boxWidth x boxHeight: a JPEG is decoded at the smallest
// scale that still fills the box. Its own size goes to width and height.
wxImage ReadThumbnailSource(const std::string& path, int boxWidth, int boxHeight, int& width, int& height)
{
    if (!ReadPictureSize(path, width, height))
        return {};
    PxImage picture;
    BYTE scale = 1;
    while (scale < 8 && width / (scale * 2) >= boxWidth && height / (scale * 2) >= boxHeight)
        scale = BYTE(scale * 2);
    picture.SetJpegScale(scale);
    if (!picture.Load(path.c_str()) || !picture.IsValid())
        return {};
    return ToWxImage(picture);
}

// A chosen picture on its way into the panel's photo list, with its thumbnail once read (RGB,
// kept apart from any wxImage so that nothing reference-counted crosses threads).
struct ImportedPhoto {
    std::string name, path, size, bytes;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// The worker's part of an import: each picture read small and made a thumbnail.
bool ReadPhotoThumbnail(ImportedPhoto& photo, int side)
{
    int width = 0, height = 0;
    const wxImage thumb =
        CThumbnailGrid::MakeThumbnail(ReadThumbnailSource(photo.path, side, side, width, height), side, side);
    if (!thumb.IsOk())
        return false;
    photo.width = thumb.GetWidth();
    photo.height = thumb.GetHeight();
    photo.rgb.assign(thumb.GetData(), thumb.GetData() + size_t(photo.width) * size_t(photo.height) * 3);
    return true;
}

void AddPhotoRow(CThumbnailGrid* photos, const ImportedPhoto& photo)
{
    wxImage thumb(photo.width, photo.height, const_cast<unsigned char*>(photo.rgb.data()), true);
    const int image = photos->AddImage(wxBitmap(thumb));
    const int added = photos->InsertItem(photos->GetItemCount(), wxString::FromUTF8(photo.name), image);
    const POINT at = PhotoGridPosition(added, photos->GetCellHeight());
    photos->SetItemPosition(added, wxPoint(at.x, at.y));
    photos->SetItemText(added, 1, wxString::FromUTF8(photo.path));
    photos->SetItemText(added, 2, wxString::FromUTF8(photo.size));
    photos->SetItemText(added, 3, wxString::FromUTF8(photo.bytes));
    photos->SetItemText(added, 4, "0");
}

// The way back from an import's worker to the list it fills: cut when the list goes.
std::shared_ptr<CWorkerLink> LinkCutWith(CThumbnailGrid* photos)
{
    auto link = std::make_shared<CWorkerLink>();
    photos->Bind(wxEVT_DESTROY, [link, photos](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == photos)
            link->Cut();
        event.Skip();
    });
    return link;
}

// The photos are read again, each at the size of the panel's thumbnails, on a worker: many
// camera photos take seconds. Each lands in the list as it is read, in the chosen order; then
// the photo panel (when the list is its own) takes the rows and the main window is asked to fill
// the templates. A picture gone or spoilt since it was listed gets no row: the filling would
// fail on it.
void ImportPhotos(CThumbnailGrid* list, std::vector<ImportedPhoto> photos, wxEvtHandler* notify)
{
    std::shared_ptr<CWorkerLink> link = LinkCutWith(list);
    WorkerThreads::Start([link, list, photos = std::move(photos), notify]() mutable {
        for (ImportedPhoto& photo : photos) {
            if (link->StopAsked())
                return;
            if (ReadPhotoThumbnail(photo, CBrowseImportDlg::kPhotoSide))
                link->Post([list, photo = std::move(photo)] { AddPhotoRow(list, photo); });
        }
        link->Post([list, notify] {
            if (auto* panel = dynamic_cast<CMbLoadImageDlg*>(list->GetParent()))
                panel->AdoptListRows();
            if (notify)
                PostUserMessage(notify, CBrowseImportDlg::WM_AUTO_FILL, 0, 0);
        });
    });
}

}  // namespace

CBrowseImportDlg::CBrowseImportDlg(wxWindow* parent, CThumbnailGrid* photos, wxEvtHandler* notify)
    : CDlgEx(IDD, parent), m_pPhotos(photos), m_pNotify(notify), m_loadTimer(this, kTimerLoad)
{
    m_strTemplateTitle = U(kCaption);
    m_nTemplateStyle = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER;
}

CBrowseImportDlg::~CBrowseImportDlg()
{
    StopThumbnails();
}

bool CBrowseImportDlg::OnInitDialog()
{
    if (!CDlgEx::OnInitDialog())
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    folderRow->Add(new wxStaticText(this, wxID_ANY, U("图片目录记录 :")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // A folder typed into the box loads with Enter (without the style Enter would press 导入).
    m_pFolderBox = new wxComboBox(this, IDC_FOLDER, "", wxDefaultPosition, wxSize(420, -1), 0, nullptr,
                                  wxTE_PROCESS_ENTER);
    CDialogBar::SetAccessibleName(m_pFolderBox, U("图片目录"));
    folderRow->Add(m_pFolderBox, 1);
    top->Add(folderRow, 0, wxEXPAND | wxALL, 8);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_pTree = new wxGenericDirCtrl(this, IDC_TREE, wxDirDialogDefaultFolderStr, wxDefaultPosition, wxSize(200, 440),
                                   wxDIRCTRL_DIR_ONLY);
    middle->Add(m_pTree, 0, wxEXPAND | wxRIGHT, 6);
    m_pList = new CThumbnailGrid;
    m_pList->Create(this, IDC_LIST, wxDefaultPosition, wxSize(4 * 102 + 24, 440), wxSize(kThumbWidth, kThumbHeight),
                    102);
    m_pList->InsertColumn(0, U("文件名"), 125);
    m_pList->InsertColumn(1, U("路径"), 155);
    m_pList->InsertColumn(2, U("长X宽"), 60);
    m_pList->InsertColumn(3, U("大小"), 60);
    m_pList->InsertColumn(4, "ID", 0);
    CDialogBar::SetAccessibleName(m_pList, U("图片列表"));
    middle->Add(m_pList, 1, wxEXPAND);
    top->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_pIcons = new wxRadioButton(this, IDC_VIEW_ICONS, U("缩略图"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pReport = new wxRadioButton(this, IDC_VIEW_REPORT, U("详细列表"));
    m_pIcons->SetValue(true);
    bottom->Add(m_pIcons, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    bottom->Add(m_pReport, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    bottom->Add(new wxButton(this, wxID_OK, U("导入")), 0, wxRIGHT, 6);
    bottom->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    top->Add(bottom, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    m_pIcons->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_pList->SetView(CThumbnailGrid::VIEW_ICON); });
    m_pReport->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_pList->SetView(CThumbnailGrid::VIEW_REPORT); });
    m_pList->Bind(wxEVT_THUMBGRID_ITEM_ACTIVATED, [this](CThumbnailGridEvent&) { OnOK(); });
    m_pTree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) { OnTreeSelection(); });
    m_pFolderBox->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        LoadFolder(m_pFolderBox->GetValue().utf8_string());
    });
    m_pFolderBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        LoadFolder(m_pFolderBox->GetValue().utf8_string());
    });
    CentreOnParent();

    // The folder of the last import opens in the tree and loads half a second later.
    CRegistry registry(HKEY_CURRENT_USER);
    std::string remembered;
    if (registry.Open(kRegistryKey)) {
        if (registry.Read(kRegistryValue, remembered) && !remembered.empty()) {
            m_strFolder = remembered;
            m_pFolderBox->SetValue(wxString::FromUTF8(remembered));
            m_bLoadingFromTree = true;
            m_pTree->ExpandPath(wxString::FromUTF8(remembered));
            m_bLoadingFromTree = false;
            Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                if (!m_strFolder.empty())
                    LoadFolder(m_strFolder);
            }, kTimerLoad);
            m_loadTimer.StartOnce(500);
        }
    } else {
        registry.CreateKey(kRegistryKey);
    }
    registry.Close();
    return true;
}

void CBrowseImportDlg::OnTreeSelection()
{
    if (m_bLoadingFromTree)
        return;
    LoadFolder(m_pTree->GetPath().utf8_string());
}

// ---- Listing and thumbnails ----

std::vector<std::string> CBrowseImportDlg::ListPictures(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.empty() || name[0] == '.' || it->is_directory(kind) || !it->is_regular_file(kind))
            continue;
        if (name.size() < 3)
            continue;
        const std::string last = LowerAscii(name.substr(name.size() - 3));
        if (last == "bmp" || last == "jpg" || last == "png" || last == "gif" || last == "tif")
            names.push_back(name);
    }
    SortNaturally(names);
    return names;
}

wxPoint CBrowseImportDlg::ListPosition(int index)
{
    return {(index % 4) * 102 + 2, (index / 4) * 105 + 10};
}

void CBrowseImportDlg::LoadFolder(const std::string& folderText)
{
    if (folderText.empty())
        return;
    StopThumbnails();
    m_pList->DeleteAllItems();
    std::string folder = folderText;
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    m_strFolder = folder;
    m_pFolderBox->SetValue(wxString::FromUTF8(folder));
    std::error_code ec;
    m_names.clear();
    if (!fs::is_directory(fs::path(folder), ec))
        return;
    m_names = ListPictures(folder);
    if (m_names.empty())
        return;
    m_pList->SetFocus();
    m_pList->SetImageCount(int(m_names.size()));
    m_bRunning = true;
    const unsigned generation = m_pList->NewGeneration();
    auto link = std::make_shared<CWorkerLink>();
    m_thumbnails = link;
    WorkerThreads::Start([this, link, list = m_pList, generation, folder, names = m_names] {
        ThumbnailThread(link, list, generation, folder, names);
        // Reaches the window only while this worker is still its own.
        link->Post([this] { m_bRunning = false; });
    });
}

// The worker reads pictures and makes their thumbnails; the rows are made by the
// user-interface thread, and only while the window lives and the folder is still the one shown.
void CBrowseImportDlg::ThumbnailThread(std::shared_ptr<CWorkerLink> link, CThumbnailGrid* list, unsigned generation,
                                       std::string folder, std::vector<std::string> names)
{
    for (size_t i = 0; i < names.size() && !link->StopAsked(); ++i) {
        const std::string path = folder + "/" + names[i];
        int width = 0, height = 0;
        const wxImage picture = ReadThumbnailSource(path, kThumbWidth, kThumbHeight, width, height);
        if (!picture.IsOk() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
            continue;
        const wxImage thumb = CThumbnailGrid::MakeThumbnail(picture, kThumbWidth, kThumbHeight);
        const wxString size = wxString::Format("%d X %d", width, height);
        const int index = int(i);
        link->Post([list, generation, index, thumb, size, name = names[i], path] {
            if (list->GetGeneration() != generation)
                return;
            list->SetImage(index, wxBitmap(thumb));
            const int row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(name), index);
            list->SetItemPosition(row, ListPosition(index));
            list->SetItemText(row, 1, wxString::FromUTF8(path));
            list->SetItemText(row, 2, size);
            list->SetItemText(row, 4, wxString::Format("%d", index));
            if (row == 0) {
                list->SelectItem(0);
                list->SetFocusedItem(0);
            }
        });
    }
}

void CBrowseImportDlg::StopThumbnails()
{
    if (m_thumbnails)
        m_thumbnails->Cut();
    m_thumbnails.reset();
    m_bRunning = false;
}

// ---- Import ----

void CBrowseImportDlg::OnOK()
{
    StopThumbnails();
    const std::vector<int> rows = m_pList->GetSelectedItems();
    if (rows.empty() || !m_pPhotos)
        return;
    std::vector<ImportedPhoto> photos;
    for (int row : rows) {
        ImportedPhoto photo;
        photo.name = m_pList->GetItemText(row, 0).utf8_string();
        photo.path = m_pList->GetItemText(row, 1).utf8_string();
        photo.size = m_pList->GetItemText(row, 2).utf8_string();
        photo.bytes = m_pList->GetItemText(row, 3).utf8_string();
        photos.push_back(std::move(photo));
    }
    std::string folder = m_strFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    CRegistry registry(HKEY_CURRENT_USER);
    if (registry.Open(kRegistryKey))
        registry.Write(kRegistryValue, folder);
    registry.Close();
    ImportPhotos(m_pPhotos, std::move(photos), m_pNotify);
    Destroy();
}

// Not while thumbnails are being made; otherwise the window goes.
void CBrowseImportDlg::OnCancel()
{
    if (m_bRunning)
        return;
    StopThumbnails();
    Destroy();
}

// The main window's side of the other programs: its channel endpoint, the embedded browser,
// the commands it reads, the routing of "saveok:" and the update decision.
#include "CPupuDlg.h"

#include "CHtmlEditor.h"
#include "CPicModifyDlg.h"
#include "CPupuApp.h"
#include "ChannelEndpoint.h"
#include "CopyDataChannel.h"
#include "CRegistry.h"
#include "DataFolder.h"
#include "EmbedSocket.h"
#include "GLibEndpointWatch.h"
#include "PupuLayout.h"
#include "SiteHosts.h"
#include "StartupRules.h"
#include "TemplateFile.h"
#include "TemplateText.h"
#include "WindowRegistry.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/tglbtn.h>
#include <wx/msgdlg.h>

extern char** environ;

namespace {

// The browser's frame takes the address of a navigation in a 256-byte buffer.
constexpr size_t kNavigateBufferSize = 255;
// How long a browser may take to show its window, and how often the editor looks for it.
constexpr int kBrowserStartSeconds = 60;
constexpr int kBrowserLookMs = 200;

} // namespace

// The window other programs address: the browser's socket stands for this window's handle,
// and the record carries the caption the designer looks for.
void CPupuDlg::StartChannel()
{
    WindowRecord record;
    record.id = m_pSocket->GetId();
    record.windowClass = "PupuDlg";
    record.title = TEXT_PUPU_CAPTION;
    m_pEndpoint = std::make_unique<ChannelEndpoint>();
    bool opened = m_pEndpoint->Open(record, [this](const ChannelMessage& message) -> int64_t {
        // A command that arrives while the editor waits for its page is taken up afterwards.
        if (CDomDocument::InCall()) {
            CDomDocument::RunOutsideCalls([this, message] {
                if (message.command == ChannelCommand::CopyData)
                    OnCopyData(message.Text());
                else if (message.command == ChannelCommand::Close)
                    Close();
            });
            return 1;
        }
        if (message.command == ChannelCommand::CopyData)
            return OnCopyData(message.Text());
        if (message.command == ChannelCommand::Close)
            CallAfter([this] { Close(); });
        return 0;
    });
    if (!opened) {
        std::fprintf(stderr, "pupu: %s\n", m_pEndpoint->GetLastError().c_str());
        return;
    }
    m_pWatch = std::make_unique<GLibEndpointWatch>(*m_pEndpoint);
}

void CPupuDlg::ShowInBrowser(const std::string& url)
{
    if (url.empty())
        return;
    std::string address = url.substr(0, kNavigateBufferSize);
    if (auto frame = WindowRegistry::FindChild(m_pSocket->GetId(), kBrowserFrameClass); frame && BrowserChildExists()) {
        // Posted: a browser busy with a slow site must not hold the editor's window.
        CopyDataChannel::Post(frame->id, ChannelMessage::CopyData(address, kNavigateBufferSize + 1),
                              "pupu: address not handed to the browser");
        return;
    }
    m_btnTemplateTab->SetValue(true);
    m_btnMakeTab->SetValue(false);
    m_closeStartingBrowser.Stop();
    StartBrowser(address);
}

// The browser runs into the socket over the editor; a worker waits until it ends.
void CPupuDlg::StartBrowser(const std::string& url)
{
    m_pSocket->Prepare();
    m_pSocket->GetWindow()->Show();
    PlaceControls();
    wxSize client = m_pSocket->GetWindow()->GetSize();
    std::string argument = std::to_string(m_pSocket->GetId()) + ":0," + std::to_string(PupuLayout::kStripHeight) +
                           "," + std::to_string(client.x) + "," + std::to_string(client.y) + "|" + url;
    std::string program = DataFolder::ProgramBeside("TesvanIE.exe");
    std::thread([program, argument] {
        std::vector<std::string> words{program, argument};
        std::vector<char*> argv{words[0].data(), words[1].data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return;
        int status;
        waitpid(pid, &status, 0);
    }).detach();
}

void CPupuDlg::CloseBrowserChild()
{
    if (!m_pSocket)
        return;
    m_closeStartingBrowser.Stop();
    if (auto frame = WindowRegistry::FindChild(m_pSocket->GetId(), kBrowserFrameClass)) {
        CopyDataChannel::Post(frame->id, ChannelMessage::Close(), "pupu: the browser was not closed");
        return;
    }
    // A browser still starting has no window to tell yet: it would come up over the page the
    // user went on to. It is told as soon as its window is there.
    if (m_pSocket->GetWindow()->IsShown()) {
        m_browserCloseUntil = wxDateTime::UNow() + wxTimeSpan::Seconds(kBrowserStartSeconds);
        m_closeStartingBrowser.Start(kBrowserLookMs);
    }
}

void CPupuDlg::CloseStartingBrowser()
{
    if (auto frame = WindowRegistry::FindChild(m_pSocket->GetId(), kBrowserFrameClass)) {
        m_closeStartingBrowser.Stop();
        CopyDataChannel::Post(frame->id, ChannelMessage::Close(), "pupu: the browser was not closed");
    } else if (wxDateTime::UNow() > m_browserCloseUntil) {
        m_closeStartingBrowser.Stop();
    }
}

// Command words are recognised without regard to case; paths and addresses keep theirs.
int64_t CPupuDlg::OnCopyData(const std::string& text)
{
    TemplateText::ChannelCommand command = TemplateText::ParseCommand(text, !m_picDialogs.empty());
    switch (command.command) {
    case TemplateText::Command::SaveOk: {
        CPicModifyDlg* target = m_pLastHandOff;
        for (CPicModifyDlg* dlg : m_picDialogs)
            if (dlg->HandedOffPath() == command.argument)
                target = dlg;
        if (target && std::find(m_picDialogs.begin(), m_picDialogs.end(), target) != m_picDialogs.end())
            target->ReloadEditedPicture();
        return 1;
    }
    case TemplateText::Command::Open: {
        std::string path = command.argument;
        // A refused file leaves the gallery the user came from on show.
        CallAfter([this, path] {
            TakeArrivingTemplate(path, [this, path] {
                if (OpenTemplate(path))
                    CloseBrowserChild();
            });
        });
        return 1;
    }
    case TemplateText::Command::Archive: {
        std::string address = command.argument;
        CallAfter([this, address] { FetchArchive(address); });
        return 1;
    }
    case TemplateText::Command::Upload: {
        auto codeBase = TemplateText::CodeBaseOfUpload(command.argument, SiteHosts::GetWebHost(),
                                                       SiteHosts::GetImageHost());
        if (!codeBase) {
            CallAfter([this] { wxMessageBox(wxString::FromUTF8(TEXT_UPLOAD_FAILED), wxEmptyString, wxOK, this); });
            return 0;
        }
        m_pEditor->m_strCodeBase = *codeBase;
        m_bUploaded = true;
        EnableGenerateCode(true);
        m_timers[2].Start(500);
        return 1;
    }
    case TemplateText::Command::DesignerPower:
        m_bDesignerMode = true;
        m_btnSave->Show();
        m_btnOpen->Show();
        for (wxButton* button : m_btnViews)
            button->Show();
        return 1;
    default:
        return 0;
    }
}

void CPupuDlg::RegisterPictureDialog(CPicModifyDlg* dlg)
{
    m_picDialogs.push_back(dlg);
}

void CPupuDlg::UnregisterPictureDialog(CPicModifyDlg* dlg)
{
    m_picDialogs.erase(std::remove(m_picDialogs.begin(), m_picDialogs.end(), dlg), m_picDialogs.end());
    if (m_pLastHandOff == dlg)
        m_pLastHandOff = nullptr;
}

void CPupuDlg::NoteHandOff(CPicModifyDlg* dlg, const std::string& path)
{
    m_pLastHandOff = dlg;
}

void CPupuDlg::NoteLinkWritten(const IMG_STU& record)
{
    for (CPicModifyDlg* dlg : m_picDialogs)
        dlg->KeepWrittenLink(record);
}

// The update page is read unless the last check, stored as an ISO 8601 time, lies within 48
// hours; the read runs on a worker so an offline start never waits.
void CPupuDlg::DecideUpdate()
{
    bool due = true;
    CRegistry registry(HKEY_CURRENT_USER);
    if (!registry.VerifyKey("Software\\Tesvan"))
        registry.CreateKey("Software\\Tesvan");
    std::string lastCheck;
    if (registry.Open("Software\\Tesvan") && registry.Read(StartupRules::kLastCheckValue, lastCheck))
        due = StartupRules::IsUpdateCheckDueIso(lastCheck, wxDateTime::Now());
    registry.Close();
    if (!due)
        return;
    m_updateCheck = std::thread([this] {
        if (CPupuApp::CheckForUpdate(m_cancel.get()) && !*m_cancel)
            CallAfter([this] { m_timers[3].Start(2000); });
    });
}

namespace {

// The "images" folder of an archive's own folder, when it lies inside the temp folder; empty
// (nothing to delete) otherwise.
std::string ImagesFolderInside(const std::string& targetFolder, const std::string& tempFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path temp = fs::weakly_canonical(tempFolder, ec);
    if (ec)
        return {};
    fs::path images = fs::weakly_canonical(fs::path(targetFolder) / "images", ec);
    if (ec)
        return {};
    auto [end, at] = std::mismatch(temp.begin(), temp.end(), images.begin(), images.end());
    if (end != temp.end() || at == images.end())
        return {};
    return images.string();
}

} // namespace

// An archive reported by the browser: downloaded under the temp folder when it is not there
// yet, unpacked into its own folder (again when it was there: its "images" go first), and the
// templates found in it opened.
void CPupuDlg::FetchArchive(const std::string& address)
{
    std::string text = address;
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    std::string temp = (std::filesystem::path(DataFolder::UserFolder()) / "temp").string();
    SiteArchive::ArchivePlace place;
    std::string error;
    if (!SiteArchive::Locate(text, SiteHosts::GetWebRoot(), temp, SiteArchive::NameRule::WithoutEveryExtension, place,
                             &error)) {
        std::fprintf(stderr, "pupu: archive refused: %s\n", error.c_str());
        return;
    }
    if (m_bFetching.exchange(true))
        return;
    m_strArchivePath = place.archivePath;
    if (m_archiveWork.joinable())
        m_archiveWork.join();
    std::error_code ec;
    if (std::filesystem::exists(place.archivePath, ec)) {
        std::string images = ImagesFolderInside(place.targetFolder, temp);
        if (!images.empty())
            std::filesystem::remove_all(images, ec);
        m_archiveWork = std::thread([this, place] { UnpackAndScan(place); });
        return;
    }
    SiteArchive::DownloadRequest request;
    request.url = place.downloadUrl;
    request.path = place.archivePath;
    request.agent = "Pupu";
    std::weak_ptr<bool> alive = m_alive;
    m_pDownload = std::make_unique<SiteArchive::DownloadJob>(
        request, SiteArchive::ProgressFn{}, [this, alive, place](const SiteArchive::DownloadResult& result) {
            if (alive.expired())
                return;
            if (!result.ok) {
                std::fprintf(stderr, "pupu: archive not downloaded: %s\n", result.error.c_str());
                CallAfter([this] { m_bFetching = false; });
                return;
            }
            UnpackAndScan(place);
        });
}

// On a worker: unpacking and the scan for templates; the result goes to timer 168.
void CPupuDlg::UnpackAndScan(const SiteArchive::ArchivePlace& place)
{
    SiteArchive::UnpackResult unpacked = SiteArchive::Unpack(place.archivePath, place.targetFolder);
    for (const std::string& refused : unpacked.refused)
        std::fprintf(stderr, "pupu: archive entry left out: %s\n", refused.c_str());
    if (!unpacked.ok)
        std::fprintf(stderr, "pupu: archive not unpacked: %s\n", unpacked.error.c_str());
    std::vector<std::string> found = SiteArchive::FindTemplateFiles(place.targetFolder);
    std::string list;
    for (const std::string& file : found)
        list += (list.empty() ? "" : ",") + file;
    std::weak_ptr<bool> alive = m_alive;
    CallAfter([this, alive, list] {
        if (alive.expired())
            return;
        m_bFetching = false;
        if (list.empty())
            return;
        m_strFoundTemplates = list;
        m_timers[1].StartOnce(500);
    });
}

// Each template of the list opens in turn (the last one stays shown); those that are missing
// are named in one message.
void CPupuDlg::OpenFoundTemplates(const std::string& list)
{
    std::string missing;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(',', pos);
        std::string path = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_regular_file(path, ec))
            OpenTemplate(path);
        else if (!path.empty())
            missing += "\n" + path;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    if (!missing.empty())
        wxMessageBox(wxString::FromUTF8(std::string(TEXT_TEMPLATE_UNREADABLE) + missing), wxEmptyString,
                     wxOK | wxICON_ERROR, this);
}

namespace {

constexpr const char* kUploadTitlePrefix = "选择要上载的文件自 ";
constexpr const char* kUploadDialogClass = "#32770";
constexpr const char* kUploadOpenButton = "打开(&O)";

std::optional<WindowRecord> UploadDialog()
{
    return WindowRegistry::FindWindow(kUploadDialogClass, kUploadTitlePrefix + SiteHosts::GetWebHost());
}

} // namespace

// Timer 1688: polls for the browser's upload dialog; once it is there, fills it a second on.
void CPupuDlg::FindUploadDialog()
{
    if (!UploadDialog())
        return;
    m_uploadFind.Stop();
    m_uploadFill.StartOnce(1000);
}

// Timer 1689: the dialog is moved into the template's picture folder, then given the names of
// its pictures that the page still uses.
void CPupuDlg::FillUploadDialog()
{
    auto dialog = UploadDialog();
    if (!dialog || m_strTemplateFolder.empty())
        return;
    std::string folder = m_strTemplateFolder + "images/";
    std::vector<std::string> pictures =
        SiteArchive::FindFiles(folder, {"jpg", "bmp", "jpeg", "gif", "png"}, true);
    CopyDataChannel::Send(dialog->id, ChannelMessage::SetText("Edit", folder), nullptr, 2000);
    CopyDataChannel::Send(dialog->id, ChannelMessage::Click(kUploadOpenButton), nullptr, 2000);
    std::string names;
    for (const std::string& path : pictures) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (IsSuperseded(name))
            continue;
        names += (names.empty() ? "\"" : " \"") + name + "\"";
    }
    if (names.empty())
        return;
    CopyDataChannel::Send(dialog->id, ChannelMessage::SetText("Edit", names), nullptr, 2000);
    CopyDataChannel::Send(dialog->id, ChannelMessage::Click(kUploadOpenButton), nullptr, 2000);
}

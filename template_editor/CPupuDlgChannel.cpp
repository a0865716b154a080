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
#include "TemplateText.h"
#include "WindowRegistry.h"

#include <algorithm>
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
        std::string error;
        if (!CopyDataChannel::SendCopyData(frame->id, address, kNavigateBufferSize + 1, &error))
            std::fprintf(stderr, "pupu: address not handed to the browser: %s\n", error.c_str());
        return;
    }
    m_btnTemplateTab->SetValue(true);
    m_btnMakeTab->SetValue(false);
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
    if (auto frame = WindowRegistry::FindChild(m_pSocket->GetId(), kBrowserFrameClass))
        CopyDataChannel::Send(frame->id, ChannelMessage::Close(), nullptr, 2000);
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
        CallAfter([this, path] {
            OpenTemplate(path);
            CloseBrowserChild();
        });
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

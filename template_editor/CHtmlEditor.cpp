// The editor over a web view: the page is read and changed through scripts run in it.
#include "CHtmlEditor.h"

#include "CPupuDlg.h"
#include "TemplateText.h"

#include <cstdio>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/webview.h>

wxDEFINE_EVENT(wxEVT_HTMLEDITOR_NOTIFY, wxCommandEvent);

wxBEGIN_EVENT_TABLE(CHtmlEditor, wxPanel)
    EVT_TIMER(wxID_ANY, CHtmlEditor::OnTimer)
    EVT_SIZE(CHtmlEditor::OnSize)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* kStartPage = "<html><head></head><body><div></div></body></html>";

// MSHTML command numbers and the names the web engine gives the same commands.
const char* CommandName(int id)
{
    switch (id) {
    case IDM_COPY: return "copy";
    case IDM_CUT: return "cut";
    case IDM_FONTNAME: return "fontName";
    case IDM_PASTE: return "paste";
    case IDM_UNDO: return "undo";
    case IDM_BACKCOLOR: return "backColor";
    case IDM_BOLD: return "bold";
    case IDM_FORECOLOR: return "foreColor";
    case IDM_ITALIC: return "italic";
    case IDM_JUSTIFYCENTER: return "justifyCenter";
    case IDM_JUSTIFYLEFT: return "justifyLeft";
    case IDM_JUSTIFYRIGHT: return "justifyRight";
    case IDM_UNDERLINE: return "underline";
    case IDM_HYPERLINK: return "createLink";
    default: return nullptr;
    }
}

std::string FileUrlOfFolder(const std::string& folder)
{
    return TemplateText::FolderFileAddress(folder);
}

} // namespace

std::string JsString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a string literal in older engines.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        }
        else {
            out += char(c);
        }
    }
    return out + "\"";
}

bool CHtmlEditor::CreateFromPlaceholder(wxWindow* placeholder, wxWindow* owner, bool bodyOnly, bool themed)
{
    if (!placeholder || !placeholder->GetParent())
        return false;
    m_pOwner = owner;
    m_bBodyOnly = bodyOnly;
    m_bFirstReady = m_bDesignInitialised = false;
    wxRect rect = placeholder->GetRect();
    placeholder->Hide();
    if (!Create(placeholder->GetParent(), wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    m_pSource = new wxTextCtrl(this, 55553, wxEmptyString, wxPoint(0, 0), rect.GetSize(),
                               wxTE_MULTILINE | wxTE_DONTWRAP | wxBORDER_SUNKEN);
    m_pSource->Hide();
    m_pView = wxWebView::New(this, 55554, "about:blank", wxPoint(0, 0), rect.GetSize());
    if (!m_pView)
        return false;
    m_pView->Bind(wxEVT_WEBVIEW_LOADED, &CHtmlEditor::OnLoaded, this);
    m_pView->EnableContextMenu(false);
    return true;
}

void CHtmlEditor::OnSize(wxSizeEvent& event)
{
    wxSize size = GetClientSize();
    if (m_pView)
        m_pView->SetSize(size);
    if (m_pSource)
        m_pSource->SetSize(size);
    event.Skip();
}

void CHtmlEditor::StartTimer(int id, int ms)
{
    wxTimer& timer = id == IDT_EDITOR_DOC_READY ? m_docReady : id == IDT_EDITOR_SCAN_PAGE ? m_scanPage : m_textReady;
    timer.Start(ms);
}

void CHtmlEditor::Notify(int code, bool post)
{
    if (!m_pOwner)
        return;
    auto* event = new wxCommandEvent(wxEVT_HTMLEDITOR_NOTIFY, GetId());
    event->SetInt(code);
    if (post) {
        wxQueueEvent(m_pOwner, event);
    }
    else {
        m_pOwner->GetEventHandler()->ProcessEvent(*event);
        delete event;
    }
}

bool CHtmlEditor::RunScript(const std::string& script, std::string* result)
{
    if (!m_pView)
        return false;
    wxString output;
    if (!m_pView->RunScript(wxString::FromUTF8(script), &output))
        return false;
    if (result)
        *result = output.utf8_string();
    return true;
}

// The first completion turns on design mode and loads the start page; a real page starts the
// page scan (main dialog's editor) or the hand-over to the text dialog.
void CHtmlEditor::OnLoaded(wxWebViewEvent& event)
{
    std::string url = event.GetURL().utf8_string();
    StartTimer(IDT_EDITOR_DOC_READY, 100);
    if (!m_bDesignInitialised) {
        m_bDesignInitialised = true;
        if (m_nOwnerId != 102) {
            m_bDesignMode = true;
            m_pView->SetEditable(true);
            m_pView->SetPage(kStartPage, "about:blank");
            return;
        }
    }
    if (url.find("about:blank") != std::string::npos)
        return;
    if (m_nOwnerId == 102) {
        StartTimer(IDT_EDITOR_SCAN_PAGE, 500);
    }
    else {
        m_nOwnerId = 129;
        StartTimer(IDT_EDITOR_TEXT_READY, 500);
    }
}

bool CHtmlEditor::IsReady()
{
    std::string state;
    return !m_pView->IsBusy() && RunScript("document.body ? 'yes' : 'no'", &state) && state == "yes";
}

void CHtmlEditor::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId()) {
    case IDT_EDITOR_DOC_READY:
        if (!IsReady())
            return;
        m_docReady.Stop();
        if (m_bPendingBody) {
            m_bPendingBody = false;
            SetHtml(false, m_strPendingBody);
        }
        if (!m_bFirstReady) {
            m_bFirstReady = true;
            Notify(HEN_FIRST_READY, false);
            Notify(HEN_HTML_CLEANED, false);
        }
        Notify(HEN_DOCUMENT_READY, true);
        break;
    case IDT_EDITOR_SCAN_PAGE:
        if (!IsReady())
            return;
        m_scanPage.Stop();
        ScanPage();
        break;
    case IDT_EDITOR_TEXT_READY:
        m_textReady.Stop();
        SetViewMode(false, true);
        break;
    default:
        event.Skip();
    }
}

void CHtmlEditor::SetViewMode(bool sourceView, bool designMode)
{
    if (sourceView != m_bSourceView) {
        m_bSourceView = sourceView;
        if (sourceView) {
            std::string html = GetHtml(!m_bBodyOnly);
            m_pSource->SetValue(wxString::FromUTF8(TemplateText::ReplaceAllNoCase(html, "<br>", "\n<br>")));
        }
        else {
            SetHtml(!m_bBodyOnly, m_pSource->GetValue().utf8_string(), m_strBase);
        }
    }
    else if (!sourceView && designMode != m_bDesignMode) {
        m_bDesignMode = designMode;
        m_pView->SetEditable(designMode);
    }
    ShowEditor(m_bVisible);
    Notify(HEN_UI_CHANGED, true);
}

void CHtmlEditor::ShowEditor(bool visible)
{
    m_bVisible = visible;
    m_pSource->Show(visible && m_bSourceView);
    m_pView->Show(visible && !m_bSourceView);
}

bool CHtmlEditor::NavigateTo(const std::string& address)
{
    if (m_bSourceView)
        return false;
    SetViewMode(false, false);
    std::string url = address;
    if (!url.empty() && url[0] == '/')
        url = "file://" + url;
    m_strBase = TemplateText::FolderOf(address);
    m_pView->LoadURL(wxString::FromUTF8(url));
    return true;
}

std::string CHtmlEditor::GetHtml(bool wholePage)
{
    std::string html;
    if (wholePage)
        RunScript("document.documentElement ? document.documentElement.outerHTML : ''", &html);
    else
        RunScript("(function(){var b=document.body;if(!b)return '';if(!b.innerHTML)b.innerHTML='<div></div>';"
                  "return b.innerHTML;})()", &html);
    return html;
}

void CHtmlEditor::SetHtml(bool wholePage, const std::string& html, const std::string& baseFolder)
{
    if (wholePage) {
        m_strBase = baseFolder;
        std::string base = baseFolder.empty() ? "about:blank" : FileUrlOfFolder(baseFolder);
        m_pView->SetPage(wxString::FromUTF8(html), wxString::FromUTF8(base));
        StartTimer(IDT_EDITOR_DOC_READY, 100);
        return;
    }
    if (!IsReady()) {
        // The start page is still loading: the body follows once it is there.
        m_strPendingBody = html;
        m_bPendingBody = true;
        StartTimer(IDT_EDITOR_DOC_READY, 100);
        return;
    }
    RunScript("document.body.innerHTML=" + JsString(html) + ";'ok'");
    Notify(HEN_HTML_CLEANED, false);
}

// Rebuilds the owner's record lists from the page's IMG and SPAN elements.
void CHtmlEditor::ScanPage()
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return;
    std::string result;
    if (!RunScript("(function(){var r=[];var im=document.getElementsByTagName('img');"
                   "for(var i=0;i<im.length;i++){var p=im[i].parentElement;r.push('I'+(p?p.outerHTML:''));}"
                   "var sp=document.getElementsByTagName('span');"
                   "for(var i=0;i<sp.length;i++){r.push('S'+sp[i].innerHTML);}return r.join('\\u0001');})()",
                   &result))
        return;
    m_strCodeBase.clear();
    owner->ClearTemplateLists();
    int img = 0, span = 0;
    size_t pos = 0;
    while (pos <= result.size() && !result.empty()) {
        size_t end = result.find('\x01', pos);
        std::string item = result.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!item.empty() && item[0] == 'I') {
            if (auto record = TemplateText::PictureRecordOf(item.substr(1), img, owner->m_strTemplateFolder))
                owner->m_arrPictures.push_back(std::make_shared<IMG_STU>(std::move(*record)));
            img++;
        }
        else if (!item.empty() && item[0] == 'S') {
            if (auto record = TemplateText::TextRecordOf(item.substr(1), span))
                owner->m_arrTexts.push_back(std::make_shared<TEXT_STU>(std::move(*record)));
            span++;
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    owner->m_bUploaded = false;
    owner->EnableGenerateCode(false);
}

bool CHtmlEditor::UpdatePicture(int imgIndex, int recordIndex)
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner || recordIndex < 0 || size_t(recordIndex) >= owner->m_arrPictures.size() || imgIndex < 0)
        return false;
    std::string parent;
    std::string find = "(function(){var im=document.getElementsByTagName('img');if(" + std::to_string(imgIndex) +
                       ">=im.length)return '';var p=im[" + std::to_string(imgIndex) +
                       "].parentElement;return p?p.outerHTML:'';})()";
    if (!RunScript(find, &parent) || parent.empty() || TemplateText::SplitLink(parent).empty())
        return false;
    const IMG_STU& record = *owner->m_arrPictures[size_t(recordIndex)];
    auto html = TemplateText::RewrittenPictureHtml(record, owner->m_strTemplateFolder);
    if (!html)
        return false;
    std::string name = TemplateText::SupersededName(record);
    if (!name.empty())
        owner->AddSuperseded(name);
    return RunScript("(function(){var p=document.getElementsByTagName('img')[" + std::to_string(imgIndex) +
                     "].parentElement;p.outerHTML=" + JsString(*html) + ";return 'ok';})()");
}

void CHtmlEditor::ApplyPictureChanges()
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return;
    std::string count;
    RunScript("String(document.getElementsByTagName('img').length)", &count);
    int images = std::atoi(count.c_str());
    size_t r = 0;
    for (int i = 0; i < images && r < owner->m_arrPictures.size(); i++) {
        std::string parent;
        RunScript("(function(){var p=document.getElementsByTagName('img')[" + std::to_string(i) +
                      "].parentElement;return p?p.outerHTML:'';})()", &parent);
        if (parent.empty() || TemplateText::SplitLink(parent).empty())
            continue;
        if (auto html = TemplateText::RewrittenPictureHtml(*owner->m_arrPictures[r], owner->m_strTemplateFolder))
            RunScript("(function(){var p=document.getElementsByTagName('img')[" + std::to_string(i) +
                      "].parentElement;p.outerHTML=" + JsString(*html) + ";return 'ok';})()");
        r++;
    }
}

// A SPAN index past the page's SPANs or a record index past the list writes nothing.
bool CHtmlEditor::UpdateText(int spanIndex, int recordIndex)
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner || spanIndex < 0 || recordIndex < 0 || size_t(recordIndex) >= owner->m_arrTexts.size())
        return false;
    const TEXT_STU& record = *owner->m_arrTexts[size_t(recordIndex)];
    if (record.m_strOldText.empty())
        return false;
    std::string done;
    RunScript("(function(){var s=document.getElementsByTagName('span');if(" + std::to_string(spanIndex) +
                  ">=s.length)return 'no';s[" + std::to_string(spanIndex) + "].innerHTML=" +
                  JsString(record.m_strNewText) + ";return 'ok';})()", &done);
    return done == "ok";
}

void CHtmlEditor::ApplyTextChanges()
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return;
    std::string count;
    RunScript("String(document.getElementsByTagName('span').length)", &count);
    if (size_t(std::atoi(count.c_str())) != owner->m_arrTexts.size())
        return;
    for (size_t i = 0; i < owner->m_arrTexts.size(); i++) {
        const TEXT_STU& record = *owner->m_arrTexts[i];
        if (record.m_strOldText.empty())
            continue;
        RunScript("(function(){var s=document.getElementsByTagName('span')[" + std::to_string(i) +
                  "];if(s.innerHTML)s.innerHTML=" + JsString(record.m_strNewText) + ";return 'ok';})()");
    }
}

bool CHtmlEditor::ExecCommand(int id, const std::string& argument)
{
    std::string done;
    if (id == IDM_FONTSIZE_PX) {
        int px = std::atoi(argument.c_str());
        if (px <= 0)
            return false;
        RunScript("(function(){if(!document.execCommand('fontSize',false,'7'))return 'no';"
                  "var f=document.querySelectorAll('font[size]');for(var i=0;i<f.length;i++){"
                  "f[i].removeAttribute('size');f[i].style.fontSize='" + std::to_string(px) + "px';}return 'ok';})()",
                  &done);
        return done == "ok";
    }
    const char* name = CommandName(id);
    if (!name)
        return false;
    std::string value = argument;
    if (id == IDM_HYPERLINK) {
        wxString url = wxGetTextFromUser("URL:", "修改链接", "http://", this);
        if (url.empty())
            return false;
        value = url.utf8_string();
    }
    RunScript(std::string("document.execCommand('") + name + "',false," + JsString(value) + ")?'ok':'no'", &done);
    return done == "ok";
}

int CHtmlEditor::QueryCommandLatched(int id)
{
    if (id == IDM_BROWSEMODE)
        return m_bDesignMode ? 0 : OLECMDF_LATCHED;
    if (id == IDM_EDITMODE)
        return m_bDesignMode ? OLECMDF_LATCHED : 0;
    if (id == IDM_VIEWSOURCE)
        return m_bSourceView ? OLECMDF_LATCHED : 0;
    const char* name = CommandName(id);
    if (!name || !m_bDesignMode)
        return 0;
    std::string state;
    RunScript(std::string("document.queryCommandState('") + name + "')?'1':'0'", &state);
    return state == "1" ? OLECMDF_LATCHED : 0;
}

bool CHtmlEditor::QueryCommandValue(int id, std::string& value)
{
    value.clear();
    if (id == IDM_FONTSIZE_PX)
        return RunScript("(function(){var s=window.getSelection();var n=s&&s.anchorNode;if(!n)return '';"
                         "if(n.nodeType!=1)n=n.parentElement;return n?String(parseInt(getComputedStyle(n).fontSize)):'';})()",
                         &value) && !value.empty();
    const char* name = CommandName(id);
    if (!name)
        return false;
    return RunScript(std::string("String(document.queryCommandValue('") + name + "'))", &value) && !value.empty();
}

int CHtmlEditor::GetEditMode() const
{
    if (m_bSourceView)
        return IDM_VIEWSOURCE;
    return m_bDesignMode ? IDM_EDITMODE : IDM_BROWSEMODE;
}

bool CHtmlEditor::SetStyleRule(const std::string& selector, const std::string& property, const std::string& value)
{
    std::string done;
    RunScript("(function(){var s=document.getElementById('pupu-rules');if(!s){s=document.createElement('style');"
              "s.id='pupu-rules';(document.head||document.documentElement).appendChild(s);}"
              "s.sheet.insertRule(" + JsString(selector + "{" + property + ":" + value + "}") +
              ",s.sheet.cssRules.length);return 'ok';})()", &done);
    return done == "ok";
}

bool CHtmlEditor::SetBodyAttribute(const std::string& name, const std::string& value)
{
    std::string done;
    RunScript("(function(){if(!document.body)return 'no';document.body.setAttribute(" + JsString(name) + "," +
              JsString(value) + ");return 'ok';})()", &done);
    return done == "ok";
}

bool CHtmlEditor::HasSelectedElement()
{
    std::string state;
    RunScript("(function(){var s=window.getSelection();return s&&s.rangeCount&&!s.isCollapsed?'1':'0';})()", &state);
    return state == "1";
}

// The page's readers of the site's answers: the text behind a download link, and the archive
// and picture addresses cut out of what the site says.
#include "IEView.h"

#include <curl/curl.h>

namespace {

// Fetches a small text over HTTP with libcurl and picks addresses out of text by plain substring
// search, without parsing HTML or URLs. The static methods keep no state between calls: a transfer
// gathers its bytes in a sink local to ReadUrlText, and results are returned as strings, with
// empty standing for failure or no match. The searches are case-sensitive, so a caller must
// lower-case an address or page before testing it.
struct UrlTextSink {
    std::string text;
    bool tooLong = false;
};

// libcurl calls this once per received block, which may end anywhere. Dropped line breaks still
// count in the returned size, because libcurl takes any other number than it delivered as a write
// error.
size_t AppendWithoutLineBreaks(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<UrlTextSink*>(user);
    size_t bytes = size * count;
    for (size_t i = 0; i < bytes; ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            continue;
        // The limit counts kept bytes only: exactly kMaxUrlText of them pass, and the next one
        // ends the transfer.
        if (sink->text.size() >= CIEView::kMaxUrlText) {
            sink->tooLong = true;
            return 0;   // stops the transfer
        }
        sink->text.push_back(data[i]);
    }
    return bytes;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so the loop ends even if `to` contains `from`.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string CIEView::ToLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string CIEView::ReadUrlText(const std::string& address, bool lower, std::string* error)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (error)
            *error = "no internet session";
        return {};
    }
    UrlTextSink sink;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "OExplore");
    // A link on a page must not make the browser read local files or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // This limits the whole transfer, connecting included, not each single read.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kReadTimeoutSeconds);
    // A status of 400 or above fails the transfer, so an error page is not taken for the answer.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendWithoutLineBreaks);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // An aborted write is only a general write error to libcurl; the flag tells the real
        // reason. Text received before a failure is dropped.
        if (error)
            *error = sink.tooLong ? "answer too long" : curl_easy_strerror(result);
        return {};
    }
    return lower ? ToLowerAscii(sink.text) : sink.text;
}

std::string CIEView::ExtractBetween(const std::string& source, std::string open, std::string close,
                                    bool lower)
{
    if (lower) {
        open = ToLowerAscii(open);
        close = ToLowerAscii(close);
    }
    size_t start = source.find(open);
    if (start == std::string::npos)
        return {};
    start += open.size();
    // Searching from behind the opening marker lets both markers be the same text.
    size_t end = source.find(close, start);
    if (end == std::string::npos || end == start)
        return {};
    return source.substr(start, end - start);
}

std::string CIEView::ArchiveAddress(const std::string& link, const std::string& answer)
{
    std::string text = answer;
    // An answer that names its scheme is absolute; anything else lies in the link's folder.
    if (text.find("http://") == std::string::npos && text.find("https://") == std::string::npos) {
        size_t slash = link.rfind('/');
        text = (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + text;
    }
    size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return {};
    // Everything behind the last dot must match, so "x.rar?k=1" is refused.
    std::string extension = ToLowerAscii(text.substr(dot + 1));
    if (extension != "rar" && extension != "zip")
        return {};
    ReplaceAll(text, "/./", "/");
    return text;
}

std::string CIEView::UploadAddress(const std::string& html)
{
    // The flag lower-cases only the markers, so `html` must already be lower case.
    std::string part = ExtractBetween(html, "<!--pic_start-->", "<!--pic_end-->", true);
    if (part.empty())
        return {};
    const std::string mark = "copytext('";
    size_t p = part.find(mark);
    if (p == std::string::npos)
        return {};
    // The closing quote is looked for from ten characters into the address on.
    size_t quote = part.find('\'', p + 20);
    if (quote == std::string::npos)
        return {};
    return part.substr(p + mark.size(), quote - (p + mark.size()));
}

bool CIEView::IsDownloadLink(const std::string& lowerAddress)
{
    size_t at = lowerAddress.find("ac=down");
    return at != std::string::npos && at > 0;
}

bool CIEView::IsDesignerPage(const std::string& lowerAddress)
{
    size_t at = lowerAddress.find("pilo.php?ac=top");
    return at != std::string::npos && at > 0;
}

bool CIEView::IsSiteAddress(const std::string& lowerAddress, const std::string& webHost)
{
    size_t scheme = lowerAddress.find("://");
    if (scheme == std::string::npos || webHost.empty())
        return false;
    size_t start = scheme + 3;
    size_t end = lowerAddress.find_first_of("/?#", start);
    std::string authority = lowerAddress.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    return authority == ToLowerAscii(webHost);
}

bool CIEView::IsAlbumPage(const std::string& lowerAddress, const std::string& webHost)
{
    return lowerAddress.find("http://" + ToLowerAscii(webHost) + "/qsqs/home/space.php?do=album&id=")
           != std::string::npos;
}

// HTTP reads over libcurl.
#include "UrlText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// libcurl wants its global setup done before the first handle is made; call_once also holds back a
// second thread until the first has finished it.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string text;
    // Counted after line ends are dropped, so the limit applies to the text kept and not to the
    // bytes received.
    size_t maxBytes = 0;
    bool bodyWanted = true;
};

// Returning a count other than the bytes offered makes libcurl end the transfer with a write
// error. That is how both reads stop early: at the first body chunk for a status, at the limit for
// a text. With maxBytes 4, "ab\r\ncdef" leaves "abcd" and returns 0.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t bytes = size * count;
    if (!sink->bodyWanted)
        return 0;   // the status is known once the body begins: stop here
    for (size_t i = 0; i < bytes && sink->text.size() < sink->maxBytes; i++)
        if (data[i] != '\r' && data[i] != '\n')
            sink->text += data[i];
    return sink->text.size() >= sink->maxBytes ? 0 : bytes;
}

// libcurl calls this during the transfer, also while no data arrives, and a non-zero result aborts
// it.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// The caller owns the handle and must clean it up. The handle keeps pointers to `sink` and
// `cancel`, so both must outlive the transfer.
CURL* NewRequest(const std::string& url, const std::string& agent, long timeoutMs, Sink& sink,
                 const std::atomic<bool>* cancel)
{
    InitOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return nullptr;
    // libcurl copies string options, so the temporary may go at the end of this statement.
    curl_easy_setopt(curl, CURLOPT_URL, UrlText::ForRequest(url).c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Connecting may not take longer than the whole read: a limit of 2000 gives 2000 here, one of
    // 10000 gives 3000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, UrlText::kConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Fresh from the site, as the probe asks for a reload.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    if (cancel) {
        // Progress calls are off by default; without this line CheckCancel would not run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    }
    return curl;
}

} // namespace

namespace UrlText {

// '%' is not among the escaped characters, so an escape already present is not escaped twice: "a
// b%20c" becomes "a%20b%20c". The loop variable is unsigned so that bytes from 0x80 up index kHex
// with 0 to 15.
std::string ForRequest(const std::string& address)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (unsigned char c : address) {
        if (c <= ' ' || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else {
            out += char(c);
        }
    }
    return out;
}

std::string WithScheme(const std::string& address)
{
    if (address.find("://") != std::string::npos)
        return address;
    return "http://" + address;
}

long StatusOf(const std::string& url, const std::string& agent, long timeoutMs,
              const std::atomic<bool>* cancel)
{
    Sink sink;
    sink.bodyWanted = false;
    CURL* curl = NewRequest(url, agent, timeoutMs, sink, cancel);
    if (!curl)
        return 0;
    // The result is not checked because Collect refuses the body, which counts as an error
    // although the status has arrived. Without an answer the code stays 0.
    curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

std::string ReadText(const std::string& url, const std::string& agent, long timeoutMs, size_t maxBytes,
                     const std::atomic<bool>* cancel)
{
    Sink sink;
    sink.maxBytes = maxBytes;
    CURL* curl = NewRequest(url, agent, timeoutMs, sink, cancel);
    if (!curl)
        return {};
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // A status of 400 or above fails the transfer, so the text of an error page is not returned as
    // if it were the page.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return sink.text;
}

} // namespace UrlText

// Short HTTP reads over libcurl with a time limit, so an offline start never waits long: the
// status of a site's root and the text of a small page. Proxies come from the environment.
#pragma once

#include <atomic>
#include <string>

namespace UrlText {

// Time limits of the reads, in milliseconds.
constexpr long kConnectTimeoutMs = 3000;
constexpr long kProbeTimeoutMs = 4000;
constexpr long kPageTimeoutMs = 10000;

// The HTTP status of a GET of the address, redirects not followed; 0 when nothing answered.
// Setting `cancel` ends a read early (a program that quits need not wait for the site).
long StatusOf(const std::string& url, const std::string& agent, long timeoutMs = kProbeTimeoutMs,
              const std::atomic<bool>* cancel = nullptr);

// The page at the address with every line end removed (its lines joined without separators).
// A failure ends the reading: what arrived before it is returned, an empty text when nothing
// did. Pages are small; reading stops after `maxBytes`.
std::string ReadText(const std::string& url, const std::string& agent,
                     long timeoutMs = kPageTimeoutMs, size_t maxBytes = 1 << 20,
                     const std::atomic<bool>* cancel = nullptr);

// "http://" put in front of an address that has no scheme.
std::string WithScheme(const std::string& address);

// The address as it goes on the wire: spaces, bytes outside ASCII (a Chinese file name in
// UTF-8) and the other characters an address cannot carry as they stand are written as %XX;
// what is already escaped and the address's own punctuation stay.
std::string ForRequest(const std::string& address);

} // namespace UrlText

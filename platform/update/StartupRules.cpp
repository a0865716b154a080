// Start-up decisions without windows.
#include "StartupRules.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <wx/utils.h>

#include "DataFolder.h"

namespace StartupRules {

namespace {

// The date formats a stored check time may come in: ISO, or what a date-and-time variant
// parses (slashes, a time with or without seconds).
bool ParseMoment(const std::string& text, wxDateTime& moment)
{
    wxString s = wxString::FromUTF8(text).Trim().Trim(false);
    if (s.empty())
        return false;
    wxString::const_iterator end;
    if (moment.ParseISOCombined(s, ' ') || moment.ParseISOCombined(s, 'T'))
        return true;
    // The parser may stop before the end of the text, so comparing `end` refuses a date with other
    // words behind it.
    if (moment.ParseDateTime(s, &end) && end == s.end())
        return true;
    if (moment.ParseDate(s, &end) && end == s.end())
        return true;
    return false;
}

} // namespace

// The distance is taken without sign, so a last check far in the future, as after a clock was set
// back, does not silence the check for good. Exactly 48 hours is still quiet; anything more is
// due.
bool IsUpdateCheckDue(const std::string& lastCheck, const wxDateTime& now)
{
    wxDateTime moment;
    if (!ParseMoment(lastCheck, moment) || !moment.IsValid())
        return true;
    wxTimeSpan span = now.IsLaterThan(moment) ? now.Subtract(moment) : moment.Subtract(now);
    return span > wxTimeSpan::Hours(kUpdateQuietHours);
}

// Leaves out the free-form parsing of ParseMoment, whose reading of a date such as "05/01/2010"
// can depend on the locale.
bool IsUpdateCheckDueIso(const std::string& lastCheck, const wxDateTime& now)
{
    wxString s = wxString::FromUTF8(lastCheck).Trim().Trim(false);
    wxDateTime moment;
    if (s.empty() || !(moment.ParseISOCombined(s, 'T') || moment.ParseISOCombined(s, ' ')) || !moment.IsValid())
        return true;
    wxTimeSpan span = now.IsLaterThan(moment) ? now.Subtract(moment) : moment.Subtract(now);
    return span > wxTimeSpan::Hours(kUpdateQuietHours);
}

// Writes the form that IsUpdateCheckDueIso tries first, so a stored moment reads back.
std::string FormatIsoMoment(const wxDateTime& moment)
{
    return moment.FormatISOCombined('T').utf8_string();
}

std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end)
{
    size_t from = text.find(start);
    if (from == std::string::npos)
        return {};
    from += start.size();
    // The search starts behind the start marker, so an end marker earlier in the text does not
    // count.
    size_t to = text.find(end, from);
    if (to == std::string::npos || to == from)
        return {};
    return text.substr(from, to - from);
}

long ReleaseDateOf(const std::string& page)
{
    std::string date = ExtractBetween(page, "RELEASEDATE:", ";");
    if (date.empty())
        return 0;
    // strtol skips leading blanks, stops at the first character that is no digit and gives 0 when
    // there is no number. "RELEASEDATE:20100426;" gives 20100426.
    return std::strtol(date.c_str(), nullptr, 10);
}

// Dates written yyyymmdd order as numbers: 20100426 itself already counts as newer, 20100425 does
// not, and neither does the 0 of a page without a date.
bool AnnouncesNewerRelease(const std::string& page)
{
    return ReleaseDateOf(page) >= kFirstNewerRelease;
}

// UrlText::StatusOf does not follow redirects, so a redirecting root shows up as 302 itself.
bool IsReachableStatus(long status)
{
    return status == 200 || status == 302;
}

bool StartPendingUpdate(const std::string& appFolder, const char* copyArgument)
{
    namespace fs = std::filesystem;
    // The name is appended without a separator, so `appFolder` must end in a slash.
    const std::string marker = appFolder + kUpdateMarker;
    std::error_code ec;
    // The error_code forms do not throw on file errors; a check that fails counts as no marker.
    if (!fs::exists(marker, ec))
        return false;
    // Removed before the updater starts, so the next start does not find the marker and end the
    // program again. This holds even when there is no updater to run.
    fs::remove(marker, ec);
    const std::string updater = DataFolder::ProgramBeside(kUpdaterName);
    if (fs::exists(updater, ec)) {
        const char* argv[] = {updater.c_str(), copyArgument, nullptr};
        // Asynchronous, so the caller can end while the updater runs.
        wxExecute(argv, wxEXEC_ASYNC);
    }
    return true;
}

CommandLineFile ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineFile given;
    // The option counts only as the first word; further on it is taken as a file name.
    if (arguments.empty() || arguments[0] != kReturnPathOption) {
        for (const std::string& word : arguments)
            if (!word.empty())
                given.paths.push_back(word);
        return given;
    }
    // The editor's path with blanks may come as several words, as an unquoted command line
    // gives it.
    std::string path;
    // {"--return-path", "/home/my", "picture.bmp"} gives the single path "/home/my picture.bmp".
    // Only one blank is put between words, whatever stood there before.
    for (size_t i = 1; i < arguments.size(); i++)
        path += (i > 1 ? " " : "") + arguments[i];
    // The option without a path leaves both fields at their defaults, so `returnPath` being true
    // means there is exactly one path.
    if (!path.empty()) {
        given.paths.push_back(path);
        given.returnPath = true;
    }
    return given;
}

} // namespace StartupRules

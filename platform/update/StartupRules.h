// The start-up decisions of the editors that need no window: the pending update, whether the
// update check is due, and what the update page announces.
#pragma once

#include <string>
#include <vector>

#include <wx/datetime.h>

namespace StartupRules {

inline constexpr const char* kUpdateMarker = "updatesuc.txt";
inline constexpr const char* kUpdaterName = "update.exe";
inline constexpr const char* kUpdaterCopyArgument = "copyfile|tesvan";
inline constexpr const char* kPupuUpdaterCopyArgument = "copyfile|pupu";
inline constexpr const char* kLastCheckValue = "tesvan_update";
inline constexpr const char* kUpdatePage = "/tvcupdate.htm";
inline constexpr const char* kProbeAgent = "InetURL:/1.0";
constexpr long kFirstNewerRelease = 20100426;
constexpr int kUpdateQuietHours = 48;

// The update check is due unless the last check (a date and time as text) lies within 48
// hours of now, before or after. A text that is no date counts as long ago.
bool IsUpdateCheckDue(const std::string& lastCheck, const wxDateTime& now);

// The same rule for a time stored as ISO 8601 ("2010-05-01T12:00:00", a blank in place of the
// 'T' also read); any other text counts as long ago, whatever the locale.
bool IsUpdateCheckDueIso(const std::string& lastCheck, const wxDateTime& now);
std::string FormatIsoMoment(const wxDateTime& moment);

// The text between the first start marker and the first end marker after it; empty when
// either is missing or nothing lies between.
std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end);

// The release date (yyyymmdd) the update page announces between "RELEASEDATE:" and ";"; 0
// when it names none.
long ReleaseDateOf(const std::string& page);
bool AnnouncesNewerRelease(const std::string& page);

// An update that was unpacked but not yet copied into place: when the marker file is in the
// program folder, removes it and starts the updater beside the running program (if it is
// there) with the copy argument. True when the marker was there and the program must end.
bool StartPendingUpdate(const std::string& appFolder, const char* copyArgument);

// The template editor hands a picture to the designer as "--return-path PATH": the designer
// saves it back there and reports the save. A command line without the option (the desktop's
// "Tesvan FILE...", several files chosen together) names files that open as any others do,
// one word each.
inline constexpr const char* kReturnPathOption = "--return-path";

struct CommandLineFile {
    // The option's path (its words joined by blanks), or every word without it; empty: none.
    std::vector<std::string> paths;
    bool returnPath = false;    // handed over by the template editor
};
// `arguments` without the program's name.
CommandLineFile ParseCommandLine(const std::vector<std::string>& arguments);

// A site answers when its root gives 200 or 302.
bool IsReachableStatus(long status);

} // namespace StartupRules

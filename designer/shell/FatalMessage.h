// The program's message boxes, among them those that end the program when an essential program
// file is missing. The text also goes to standard error, so a start from a terminal or a script
// says why it ended; with TESVAN_MESSAGE_TIMEOUT_MS set (tests do) a box closes itself after
// that many milliseconds, so no one has to be there to press OK.
#pragma once

#include <wx/string.h>

class wxWindow;

// Exit status of a start that ended on a missing or unreadable program file.
constexpr int EXIT_MISSING_PROGRAM_FILE = 3;

// Shows the message box (OK only) owned by `owner` and writes the text to standard error.
void ShowProgramMessage(wxWindow* owner, const wxString& text);

// ShowProgramMessage, then remembers that the start failed: the program's main returns
// EXIT_MISSING_PROGRAM_FILE once the application's start-up has returned.
void ReportMissingProgramFile(wxWindow* owner, const wxString& text);
bool HasMissingProgramFile();

/*
 * Routes toolkit assertions to standard error in place of the toolkit's own handler; the program
 * name is kept as a bare pointer, so it must outlive later assertions.
 */
#include "AssertLog.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

namespace {

const char* s_program = "";

void PrintAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "%s: %s:%d %s: %s %s\n", s_program, file.utf8_str().data(), line, func.utf8_str().data(),
            cond.utf8_str().data(), msg.utf8_str().data());
}

} // namespace

void LogToolkitAssertions(const char* program)
{
    s_program = program;
    wxSetAssertHandler(PrintAssertion);
}

// The programs' toolkit assertions: a line on standard error, never a modal debug dialog.
#include "AssertLog.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <string>

TEST(AssertLog, AnAssertionIsALineOnStandardErrorAndTheProgramGoesOn)
{
    const wxAssertHandler_t before = wxSetAssertHandler(nullptr);
    LogToolkitAssertions("Tesvan");
    testing::internal::CaptureStderr();
    wxFAIL_MSG("the reason");
    const std::string printed = testing::internal::GetCapturedStderr();
    wxSetAssertHandler(before);
    EXPECT_EQ(printed.rfind("Tesvan: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("assert_log_tests.cpp"), std::string::npos) << printed;
    EXPECT_NE(printed.find("the reason"), std::string::npos) << printed;
}

// Where the tests find their fixtures, helper scripts, build folder and the programs they start.
// The values live in one source that the build writes (TestPaths.cpp in the build folder), so
// no other object holds a path of one checkout and the compiler cache serves every checkout.
// A test program names the value it means by a macro its build rules set to one of these.
#pragma once

namespace tesvan_test {

extern const char* const fixtures;           // tests/fixtures
extern const char* const binaryDir;          // the build folder
extern const char* const browserSiteServer;  // tests/browser/site_server.py
extern const char* const browserSiteDir;     // tests/browser/site
extern const char* const shellSiteServer;    // tests/shell/site_server.py
extern const char* const manyFramesScript;   // tests/support/make_many_frames.py
extern const char* const makeArchives;       // tests/archive/make_archives.py
extern const char* const pqtMaker;           // tests/template_editor/make_pqt.py
extern const char* const browserProgram;     // bin/TesvanIE
extern const char* const testCaller;         // the browser tests' calling program

}  // namespace tesvan_test

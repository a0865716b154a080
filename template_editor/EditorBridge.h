// The script module the HTML editor injects into the pages it shows, and the one line that
// puts a freshly loaded page into design mode.
#pragma once

extern const char* const kEditorBridgeScript;
extern const char* const kDesignModeScript;

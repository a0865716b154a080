// Command ids, control ids and fixed texts of the browser program.
#pragma once

#include <wx/defs.h>

// Commands of the frame (accelerator table 128).
enum {
    ID_EDIT_CUT = 20001,
    ID_EDIT_COPY = 20003,
    ID_EDIT_PASTE = 20006,
    ID_EDIT_SELECT_ALL = 20004,
    ID_EDIT_FIND = 57636,
    ID_FILE_SAVE_AS = 1236,
    ID_FILE_OPEN = 1234,
    ID_FILE_NEW_WINDOW = 32774,
    ID_CLOSE_PAGE = 2600,
    ID_CLOSE_ALL_PAGES = 2601,
    ID_VIEW_STOP = 32780,
    ID_VIEW_REFRESH = 20002,
    ID_GO_HOME = 32773,
    ID_GO_SEARCH = 32775,
    ID_FILE_PRINT = 32776,
    ID_VIEW_FONTS = 32778,
    ID_GO_FORWARD = 32781,
    ID_GO_BACK = 32782,
    ID_ZOOM_LARGEST = 32783,
    ID_ZOOM_LARGER = 32784,
    ID_ZOOM_MEDIUM = 32785,
    ID_ZOOM_SMALLER = 32786,
    ID_ZOOM_SMALLEST = 32787,
    ID_VIEW_ADDRESS_BAR = 20005,
    ID_ADDRESS_GO = 1,
    ID_INTERNET_OPTIONS = 2502,
    ID_VIEW_PAGE_TITLE = 2700,
    ID_SHOW_MAIN_FRAME = 3001,
    ID_SET_DEFAULT_BROWSER = 2605,
    ID_ALWAYS_ACTIVATE_NEW = 2769,
    ID_EDIT_BACKSPACE = 57643,     // Alt+Backspace: taken by the table, handled by nobody
    ID_EDIT_CUT_ALT = 57635,
    ID_EDIT_COPY_ALT = 57634,
    ID_EDIT_PASTE_ALT = 57637,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    // Keys that the page control itself answers (back, forward, reload, stop, text size).
    ID_PAGE_ZOOM_IN = 32790,
    ID_PAGE_ZOOM_OUT = 32791,
};

// Controls.
enum {
    IDC_ADDRESS = 5939,     // 59393 in the original; wx window ids stay below 32767
    IDC_TAB_BAR = 133,
    IDC_FLAT_TAB = 101,
    IDC_TAB_LEFT = 5031,
    IDC_TAB_RIGHT = 5032,
    IDC_TAB_HOME = 5033,
    IDC_TAB_END = 5034,
    IDC_REFRESH_LINK = 1134,
};

constexpr int kReadyTimerId = 1;
constexpr int kReadyDelayMs = 5000;

// COPYDATA_NAVIGATE buffer of a second start, and the buffers of the reports to the caller.
constexpr size_t kNavigateBufferSize = 1024;
constexpr size_t kArchiveBufferSize = 1024;
constexpr size_t kDesignerPowerBufferSize = 1024;
constexpr size_t kUploadBufferSize = 2024;

constexpr const char* kFrameClassName = "TesvanIEFrame";
constexpr const char* kWaitLabel = "请稍候……";
constexpr const char* kHomePage = "about:blank";

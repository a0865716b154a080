// Command, control, timer and message numbers of the picture designer's shell.
#pragma once

#include "CommandIds.h"

#include <wx/defs.h>

// Commands of the application and the main frame, as wx ids.
enum : int {
    ID_FILE_NEW = wxID_NEW,
    ID_APP_ABOUT = wxID_ABOUT,
    ID_FILE_PRINT_SETUP = wxID_PRINT_SETUP,
    ID_FILE_CLOSE_ALL = CommandId(32791),
    ID_VIEW_FULLSCREEN = CommandId(32872),
    ID_FILE_OPEN_MANY = CommandId(32954),
};

// Windows of the main frame.
enum : int {
    IDD_TOP_TAB_BAR = 271,
    IDD_MAIN_TOOL_BAR = 272,
    IDC_ZOOM_SLIDER = 1143,
    IDW_RESOURCE_PANE = 123,
    IDW_MATERIALS_VIEW = 127,
    IDD_ADJUST_PANEL = 326,
    IDD_TEMPLATE_PANEL = 405,
    IDD_PHOTO_PANEL = 406,
    IDD_TEXT_PANEL = 220,
    IDD_SPLASH = 416,
    IDD_WINDOW_MASK = 334,
    IDD_THREAD_RUN = 343,
    IDC_THREAD_RUN_LINK = 1177,
    IDW_STATUS_PROGRESS = 59142,   // beyond wx's window ids: the bar is known by its pointer
};

// Timers of the main frame.
enum : int {
    TIMER_RUN_UPDATER = 777,
    TIMER_OPEN_FOUND = 168,
};

// Messages to the main frame.
constexpr unsigned WM_RESOURCE_PAGE_CHANGED = 1145;

// Pages of the resource pane.
enum : int {
    PAGE_MATERIALS = 0,
    PAGE_ADJUST = 1,
    PAGE_TEMPLATE = 2,
    PAGE_PHOTOS = 3,
};

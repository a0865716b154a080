// Command, control, timer and message numbers of the picture designer's shell.
#pragma once

#include "CommandIds.h"
#include "ShellServices.h"

#include <wx/defs.h>

// The wx id of a command number of the program's menus and bars: the framework's own commands
// (new, save, copy, paste, undo ...) take wx's stock ids, which the framework's handlers know;
// every other number is CommandId's.
constexpr int DesignerCommandId(int number)
{
    switch (number) {
    case 57603: return wxID_SAVEAS;        // "另存为": the layered Save As
    case 57604: return wxID_SAVE;          // "保存": the image Save
    case 57606: return wxID_PRINT_SETUP;
    case 57607: return wxID_PRINT;
    case 57609: return wxID_PREVIEW;
    case 57634: return wxID_COPY;
    case 57637: return wxID_PASTE;
    case 57643: return wxID_UNDO;
    case 57644: return wxID_REDO;
    case 57664: return wxID_ABOUT;
    case 57665: return wxID_EXIT;
    default: return CommandId(number);
    }
}

// Commands of the application and the main frame, as wx ids. The new-picture command keeps its
// own number: the framework's new-document handler would open a document without a picture.
enum : int {
    ID_FILE_NEW = CommandId(57600),
    ID_APP_ABOUT = wxID_ABOUT,
    ID_FILE_PRINT_SETUP = wxID_PRINT_SETUP,
    ID_EDIT_PASTE = wxID_PASTE,
    ID_FILE_CLOSE_ALL = CommandId(32791),
    ID_FILE_CLOSE = CommandId(57602),
    ID_VIEW_FULLSCREEN = CommandId(32872),
    ID_VIEW_HISTOGRAM = CommandId(32876),
    ID_FILE_OPEN_MANY = CommandId(32954),
    ID_BATCH_THUMBNAILS = CommandId(32964),
    ID_RES_BACKGROUND = CommandId(33005),
    ID_RES_TEMPLATE_MATERIALS = CommandId(33064),
    ID_RES_SIMPLE_FRAME = CommandId(32937),
    ID_RES_FOREGROUND = CommandId(33000),
    ID_RES_FRAME_TEMPLATES = CommandId(33085),
    ID_RES_HOME = CommandId(32962),
    ID_MAKE_GIF = CommandId(33038),
    ID_CARTOON_PANEL = CommandId(33045),
    ID_CLEAR_WEB_PAGES = CommandId(33089),
    ID_START_WIZARD = CommandId(33091),
    ID_ZOOM_LABEL = CommandId(32955),
};

// The top tab bar's tabs.
enum : int {
    IDC_TAB_MESSAGES = 1030,
    IDC_TAB_DESIGN = 1140,
    IDC_TAB_UPLOAD = 1141,
    IDC_TAB_TEMPLATES = 1142,
    IDC_TAB_STATISTICS = 1207,
    IDC_TAB_TUTORIALS = 1144,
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

// Timers of the main frame and its tool bar.
enum : int {
    TIMER_RUN_UPDATER = 777,
    TIMER_OPEN_FOUND = 168,
    TIMER_TEXT_TOOL_BLINK = 555,
    TIMER_MENU_STATES = 779,   // one more look at the closed menus' states
    TIMER_MISSING_FILES = 780,   // the files found missing in a row of openings are said once
    TIMER_MASK_AGAIN = 781,   // the mask laid again over a window that changed its size
};


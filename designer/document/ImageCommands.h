// The document's image commands: their numbers, the commands that start a job of the same
// number without values, and the values the rotate and resize dialogs exchange with the
// document.
#pragma once

#include "WinTypes.h"

// Commands with values or dialogs.
enum ImageCommandId : int {
    CMD_ROTATE = 32779,
    CMD_RESIZE = 32794,
    CMD_COLOR_ADJUST = 32808,
    CMD_BRIGHTEN = 32809,
    CMD_DARKEN = 32810,
    CMD_CONTRAST_UP = 32811,
    CMD_LEVELS = 32863,
    CMD_CONTRAST_DOWN = 32900,
};

// Job ids of the starters that the job machinery does not name itself; a command's own job
// has the command's number.
enum ImageStarterJob : int {
    JOB_COLORIZE = 32761,
    JOB_COLOR_ADJUST = CMD_COLOR_ADJUST,
    JOB_BRIGHTNESS = CMD_BRIGHTEN,
    JOB_CONTRAST = CMD_CONTRAST_UP,
    JOB_SATURATION = 32858,
    JOB_SOFT_SKIN = 32859,
    JOB_AUTO_COLOR = 32892,
    JOB_SHADOW = 33019,
    JOB_LAYER_MASK = 33035,
    JOB_GIF_ANIMATION = 33041,
};

// Commands whose job has the command's number and takes no values.
inline constexpr int kPlainImageCommands[] = {
    32774, 32775, 32777, 32778, 32812, 32813, 32814, 32815, 32816, 32817, 32818,
    32855, 32856, 32864, 32865, 32889, 32890, 32891, 32894, 32895, 32896, 32897,
    32898, 32901, 32904, 32905, 32906, 32907, 32909, 32911, 32912, 32914,
};

// Every command that the image-command update handler serves.
inline constexpr int kValueImageCommands[] = {
    CMD_BRIGHTEN, CMD_DARKEN, CMD_CONTRAST_UP, CMD_CONTRAST_DOWN,
    CMD_ROTATE, CMD_RESIZE, CMD_COLOR_ADJUST, CMD_LEVELS,
};

bool IsPlainImageCommand(int command);

// What the rotate dialog shows and answers.
struct RotateDlgValues {
    float fAngle = 0;
    int nMethod = 0;      // interpolation index 0..6
    int nOverflow = 0;    // filling of the uncovered corners 0..6
    BOOL bKeepSize = FALSE;
};

// What the resize dialog is given and answers.
struct ResizeDlgValues {
    DWORD nDibSize = 0;
    WORD nBpp = 24;
    DWORD nSrcWidth = 0, nSrcHeight = 0;
    float fFactor = 0;
    DWORD nWidth = 0, nHeight = 0;
    float fRatio = 1;
    int nMode = 0;        // 1: by factor; 0: by width and height
    int nMethod = 0;      // interpolation index 0..7
};

// The numbers of the document's layer commands, and the arithmetic of the picture insertion
// that the commands share with their tests.
#pragma once

#include "WinTypes.h"

#include <vector>

enum LayerCommandId : int {
    LCMD_IMAGE_ADJUST = 32784,
    LCMD_FIT_TO_WINDOW = 32789,
    LCMD_BACKGROUND_TO_LAYER = 32957,
    LCMD_FIT_CANVAS_TO_FRAME = 32966,
    LCMD_COPY_LAYER = 32968,
    LCMD_DELETE_FRAME_LAYER = 32970,
    LCMD_LAYER_TO_TOP = 32977,
    LCMD_LAYER_TO_BOTTOM = 32978,
    LCMD_LAYER_DOWN = 32979,
    LCMD_LAYER_UP = 32980,
    LCMD_MERGE_LAYERS = 32987,
    LCMD_INSERT_IMAGE = 32989,
    LCMD_DREAM_PICTURES = 32997,
    LCMD_EDIT_CUTOUT = 33006,
    LCMD_FIT_LAYER_TO_CONTENT = 33014,
    LCMD_FRAME_TO_LAYER = 33017,
    LCMD_ADD_SHADOW = 33019,
    LCMD_ONLINE_HELP = 33029,
    LCMD_MASK_PANEL = 33035,
    LCMD_GIF_PANEL = 33041,
    LCMD_CONVERT_TO_GIF_FRAMES = 33043,
    LCMD_TOOL_PATH_POLYGON = 33048,
    LCMD_TOOL_PATH_LASSO = 33049,
    LCMD_TOOL_PATH_RECT = 33050,
    LCMD_TOOL_PATH_ELLIPSE = 33051,
    LCMD_CENTER_ALL_LAYERS = 33066,
    LCMD_LAYER_TO_FRAME = 33069,
    LCMD_MAKE_TEMPLATE = 33081,
    LCMD_MAKE_FRAME = 33083,
    LCMD_ADD_FRAME_TEMPLATE = 33087,
    LCMD_SAVE_PICTURE_WATERMARK = 33093,
    LCMD_ADD_PICTURE_WATERMARK = 33095,
    LCMD_DELETE_IMAGE = 57646,
};

// Every layer command, for binding them.
inline constexpr int kLayerCommands[] = {
    32784, 32789, 32957, 32966, 32968, 32970, 32977, 32978, 32979, 32980, 32987,
    32989, 32997, 33006, 33014, 33017, 33019, 33029, 33035, 33041, 33043, 33048,
    33049, 33050, 33051, 33066, 33069, 33081, 33083, 33087, 33093, 33095, 57646,
};

// low + trunc(r / 32767 × (high − low)) for a 15-bit random r: high comes only from the
// largest r. Seeds the generator from the clock on its first use.
int RandomInRange(int low, int high);

// The cells of the automatic collage for count pictures (capped at 4) on a canvas of
// width × height, shown shownWidth × shownHeight on screen; choice picks the variant for 2
// (1..3) and 3 (1..4) pictures. Each cell is deflated by a share of the shown size.
std::vector<RECT> InsertLayoutCells(int count, long width, long height, long shownWidth, long shownHeight,
                                    int choice);

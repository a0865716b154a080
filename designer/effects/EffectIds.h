// Control ids and messages of the adjustment panel, the quick-fix strip, the photo-effect
// dialogs, the skin retouch dialog and the shadow dialog. The sliders' ids travel in wParam of
// their WM_SLIDER_MOVING and WM_SLIDER_MOVED, so they are the numbers the hub dispatches on.
#pragma once

// Posted by the colour-space dialog on each pick: wParam the strength switch, lParam the colour.
constexpr unsigned WM_COLORIZE_PREVIEW = 1146;

enum EffectControlId : int {
    IDC_QUICKFIX_SLIDER = 1145,
    IDC_SOFTLIGHT_STRENGTH = 1146,
    IDC_SOFTLIGHT_OPACITY = 1147,
    IDC_SOFTSKIN_STRENGTH = 1148,
    IDC_SOFTLIGHT_HIGHLIGHT = 1149,
    IDC_SOFTSKIN_TOLERANCE = 1151,
    IDC_SOFTFOCUS_BLUR = 1152,
    IDC_SOFTFOCUS_RADIUS = 1153,
    IDC_REVEAL_HUE = 1154,
    IDC_REVEAL_RADIUS = 1155,
    IDC_REVEAL_FEATHER = 1156,
    IDC_SOFTFOCUS_FEATHER = 1157,
    IDC_RETOUCH_RADIUS = 1158,
    IDC_RETOUCH_STRENGTH = 1163,
    IDC_SOFTSKIN_HIGHLIGHT = 1186,
};

// The adjustment panel's buttons.
enum AdjustPanelId : int {
    IDC_ADJUST_AUTO_LEVELS = 1030,
    IDC_ADJUST_FILL_LIGHT = 1031,
    IDC_ADJUST_HIGHLIGHT = 1032,
    IDC_ADJUST_DARKEN = 1033,
    IDC_ADJUST_CONTRAST = 1034,
    IDC_ADJUST_SATURATION = 1035,
    IDC_ADJUST_SHADOW = 1036,
    IDC_ADJUST_AUTO_COLOUR = 1037,
    IDC_ADJUST_UNDO = 1038,
    IDC_ADJUST_REDO = 1039,
    IDC_ADJUST_OLD_PHOTO = 1042,
    IDC_ADJUST_GREY = 1043,
    IDC_ADJUST_FILM_GRAIN = 1044,
    IDC_ADJUST_SOFT_LIGHT = 1045,
    IDC_ADJUST_SOFT_SKIN = 1046,
    IDC_ADJUST_COLORIZE = 1047,
    IDC_ADJUST_SOFT_FOCUS = 1048,
    IDC_ADJUST_COLOUR_REVEAL = 1049,
    IDC_ADJUST_SKIN_RETOUCH = 1050,
    IDC_ADJUST_COLOUR_BALANCE = 1051,
};

// The quick-fix kinds.
enum QuickFixKind : int {
    QUICKFIX_FILL_LIGHT = 20,
    QUICKFIX_HIGHLIGHT = 21,
    QUICKFIX_CONTRAST = 22,
    QUICKFIX_DARKEN = 23,
    QUICKFIX_SHADOW = 24,
    QUICKFIX_SATURATION = 25,
};

// The skin retouch dialog's tools.
enum RetouchToolId : int {
    IDC_RETOUCH_REDEYE = 1160,
    IDC_RETOUCH_SPOT = 1161,
    IDC_RETOUCH_SMOOTH = 1162,
    IDC_RETOUCH_ZOOM_IN = 1165,
    IDC_RETOUCH_PAN = 1166,
    IDC_RETOUCH_ZOOM_OUT = 1167,
};

// The shadow dialog's controls.
enum ShadowDlgId : int {
    IDC_SHADOW_COLOUR = 1010,
    IDC_SHADOW_USE = 1104,
    IDC_SHADOW_DIR_FIRST = 1105,   // 1105..1113: directions 1..9
    IDC_SHADOW_DIR_LAST = 1113,
    IDC_SHADOW_OFFSET = 1114,
    IDC_SHADOW_TRANSPARENCY = 1116,
    IDC_SHADOW_SIZE = 1117,
};

// The background of the panels and effect dialogs.
constexpr unsigned char EFFECT_BACK_GREY = 231;

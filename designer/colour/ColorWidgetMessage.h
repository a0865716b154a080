// The message by which the colour widgets tell each other and their owner of a change.
#pragma once

#include "UserMessage.h"

#include <cstdint>

class wxWindow;

// wParam the sender's id, lParam a pointer to a ColorWidgetRecord on the sender's stack
// (the message is handled at once, never queued).
constexpr unsigned WM_COLOR_WIDGET_CHANGED = 1294;

struct ColorWidgetRecord {
    wxWindow* sender;
    int id;
    int value;   // a COLORREF from the colour field, the position from the slider
};

// Channel modes of the field and the slider; MODE_REVERSED added makes the slider's value grow
// upwards.
enum ColorChannel : int {
    CHANNEL_RED = 0,
    CHANNEL_GREEN = 1,
    CHANNEL_BLUE = 2,
    CHANNEL_HUE = 3,
    CHANNEL_SATURATION = 4,
    CHANNEL_VALUE = 5,
};
constexpr int MODE_REVERSED = 0x80;

// Largest value of a channel in the widgets' units (hue in tenths of a degree, saturation
// and value in thousandths).
constexpr int ChannelMaximum(int channel)
{
    return channel <= CHANNEL_BLUE ? 255 : channel == CHANNEL_HUE ? 3599 : 1000;
}

// Sends the record to target; the handler's result, -1 without a target or handler.
inline int SendColorWidgetChanged(wxEvtHandler* target, wxWindow* sender, int id, int value)
{
    ColorWidgetRecord record{sender, id, value};
    return SendUserMessage(target, WM_COLOR_WIDGET_CHANGED, uintptr_t(id), intptr_t(&record)) ? 0 : -1;
}

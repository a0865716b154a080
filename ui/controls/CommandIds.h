// Command numbers of the programs as wx ids. wx keeps window and menu ids below 32767, while
// the programs' own commands are numbered from 32768 up: those move down by 16384, where no
// control, dialog or stock id of wx lies (controls and dialogs stay below 12288; wx's stock
// ids lie between 4999 and 5999). The framework's command numbers (57344 up) that have no
// stock id of wx move down to 12288 up. The framework's own commands (new, open, about,
// paste ...) use wx's stock ids (wxID_NEW, wxID_ABOUT, wxID_PASTE ...).
#pragma once

constexpr int CommandId(int number)
{
    if (number >= 32768 && number < 49152)
        return number - 16384;
    if (number >= 57344 && number < 61440)
        return number - 57344 + 12288;
    return number;
}

// The program's number of a wx command id.
constexpr int CommandNumber(int id)
{
    if (id >= 16384 && id < 32768)
        return id + 16384;
    if (id >= 12288 && id < 16384)
        return id - 12288 + 57344;
    return id;
}

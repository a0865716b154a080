// Command numbers of the programs as wx ids. wx keeps window and menu ids below 32767, while
// the programs' own commands are numbered from 32768 up: those move down by 16384, where no
// control, dialog or stock id of wx lies (controls and dialogs stay below 16384; wx's stock
// ids lie between 4999 and 5999). The framework's own commands (new, open, about, paste ...)
// use wx's stock ids (wxID_NEW, wxID_ABOUT, wxID_PASTE ...).
#pragma once

constexpr int CommandId(int number)
{
    return number >= 32768 && number < 49152 ? number - 16384 : number;
}

// The program's number of a wx command id.
constexpr int CommandNumber(int id)
{
    return id >= 16384 && id < 32768 ? id + 16384 : id;
}

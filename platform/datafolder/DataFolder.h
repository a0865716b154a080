// Where the programs find their files: the per-user data folder that stands for the program
// folder, the read-only folder of shipped files beside the executables, and the programs
// that sit beside the running one.
#pragma once

#include <string>

namespace DataFolder {

// The folder of the running executable, with a trailing '/'.
std::string ExecutableFolder();

// The read-only folder of shipped data files: "data/" beside the executables.
std::string ShippedFolder();

// $TESVAN_HOME when set, else $XDG_DATA_HOME/tesvan, else ~/.local/share/tesvan; with a
// trailing '/'.
std::string UserFolder();

// Copies every regular file under `shipped` that is missing under `user` (sub-folders
// included), creating `user` when needed. Files already there are never touched, so the
// user's own changes stay. A missing `shipped` folder copies nothing. False with the reason
// in `error` when the user folder cannot be made or a copy fails.
bool Seed(const std::string& shipped, const std::string& user, std::string* error = nullptr);

// Puts the shipped copy of one file (a name relative to both folders) in place of the user's,
// for a user copy that can no longer be read: seeding never replaces a file that is there, so
// a damaged copy would otherwise stop every start. False when nothing of that name is shipped
// or the copy fails.
bool RestoreShipped(const std::string& shipped, const std::string& user, const std::string& name,
                    std::string* error = nullptr);

// An executable that a program names ("update.exe", "TesvanIE.exe", "pupu.exe") looked up
// beside the running one, without the ".exe".
std::string ProgramBeside(const std::string& name);

} // namespace DataFolder

// The template editor's text rules: the file addresses of a template's folder, the page as it
// is stored and as it becomes page code, the split of a picture's or text's HTML into its
// source and link, and the commands that arrive over the channel. Paths and pages keep their
// case; only command words, markers and host names are compared without regard to case.
#pragma once

#include "EditRecords.h"

#include <optional>
#include <string>

namespace TemplateText {

// Case-insensitive search (ASCII letters only) and replacement of every occurrence.
size_t FindNoCase(const std::string& text, const std::string& what, size_t from = 0);
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);
std::string ReplaceAllNoCase(std::string text, const std::string& what, const std::string& with);
bool EqualsNoCase(const std::string& a, const std::string& b);

// The folder of a path, up to and including its last '/'.
std::string FolderOf(const std::string& path);
// "file://" + the folder (which starts with '/'), every blank as "%20".
std::string FolderFileAddress(const std::string& folder);

// The page as the template file stores it: the folder's address removed wherever it occurs,
// so local pictures read "images/NAME".
std::string PageForStorage(const std::string& page, const std::string& folder);
// The stored page shown from a folder: every "images/" gets the folder's address in front.
std::string PageFromStorage(const std::string& page, const std::string& folder);
// The finished page code: the folder's address removed, every "images/" replaced by the
// folder address of the uploaded pictures.
std::string PageCode(const std::string& page, const std::string& folder, const std::string& codeBase);

// Source text and link target of a picture's parent HTML; both empty when not found.
void SplitImageTag(const std::string& html, std::string& source, std::string& link);
std::string SplitLink(const std::string& html);
// The address a picture path gets in the page.
std::string MakeFileUrl(const std::string& path, const std::string& folder);
// The file a picture's address names: its query and fragment dropped, its %-escapes decoded,
// a relative one read from the folder. Empty when it would lie outside the folder (a picture
// given back by the designer is written there) or holds a NUL.
std::string LocalPictureFile(const std::string& address, const std::string& folder);

// The record of a picture whose parent's HTML holds a link; nullopt when it is not editable.
std::optional<IMG_STU> PictureRecordOf(const std::string& parentHtml, int imgIndex, const std::string& folder);
// The record of a picture standing directly in the page's BODY, made from its own HTML: the
// BODY's first source and link would be another picture's.
IMG_STU OwnPictureRecordOf(const std::string& imgHtml, int imgIndex, const std::string& folder);
// The record of a SPAN; nullopt when its inner HTML is empty.
std::optional<TEXT_STU> TextRecordOf(const std::string& innerHtml, int spanIndex);
// The parent HTML a changed picture record writes into the page; nullopt when unchanged.
std::optional<std::string> RewrittenPictureHtml(const IMG_STU& record, const std::string& folder);
// The file name of the picture a record showed as found, when its source names a folder.
std::string SupersededName(const IMG_STU& record);

// A text command from another program.
enum class Command { None, SaveOk, Open, Archive, Upload, DesignerPower };
struct ChannelCommand {
    Command command = Command::None;
    std::string argument;   // the path or address, in its own case
};
// "saveok:" is taken only while a picture dialog waits for it.
ChannelCommand ParseCommand(const std::string& text, bool pictureDialogOpen);

// The code base of an upload report: the address with the web host turned into the image
// host, up to and including its last '/'; nullopt when it has no '/' after its first character.
std::optional<std::string> CodeBaseOfUpload(const std::string& address, const std::string& webHost,
                                            const std::string& imageHost);

} // namespace TemplateText

// Rules of the photo list and of the template filling that need no window: the names and
// places of the list's rows, the count text, the corner-radius field, and how unused photos
// are handed out to the empty placeholders of the open documents.
#pragma once

#include "WinTypes.h"

#include <string>
#include <vector>

class PxImage;

// One row of the photo list: what its columns hold.
struct PhotoRow {
    std::string name;       // column 0: display name
    std::string path;       // column 1
    std::string size;       // column 2: "%d X %d"
    std::string used = "0"; // column 4: "0" when imported, "1" once placed
    int image = -1;         // its thumbnail in the list's image list
};

// Where row `index` sits in the list's grid of three columns, rows 97 pixels apart or, when
// the list's items are taller (two lines of name under the photo), their height apart.
POINT PhotoGridPosition(int index, int cellHeight);
// Any text whose decimal value is not 0 marks a used photo.
bool PhotoIsUsed(const std::string& flag);
// "需要 %d 张图片, %d/%d ".
std::string PhotoCountText(int needed, int filled, int placeholders);
// The leading digits of the corner-radius field; 0 when there are none.
int CornerRadiusFromText(const std::string& text);

// Placeholders of a picture: layers whose path has two or more points; filled ones hold pixels.
struct PlaceholderCount {
    int placeholders = 0;
    int filled = 0;
};
PlaceholderCount CountPlaceholders(const PxImage* picture);
// Whether the layer is an empty placeholder (more than one path point, no pixels).
bool IsEmptyPlaceholder(const PxImage* layer);

// The filling's first step: every unused row's path joins the list in row order; the first
// `needed` of them are marked used.
std::vector<std::string> TakeUnusedPhotos(std::vector<PhotoRow>& rows, int needed);
// The photos handed out in order to the documents' empty placeholders (their counts, in
// document order) while photos remain: one list per document, empty for a document that got
// none.
std::vector<std::vector<std::string>> AssignPhotos(const std::vector<std::string>& photos,
                                                   const std::vector<int>& emptyPlaceholders);

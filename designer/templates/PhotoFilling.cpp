// Rules of the photo list and of the template filling.
#include "PhotoFilling.h"

#include "PxImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

// Index 4 is column 1 of row 1. With cells 110 high it sits at (81, 112); with cells 90 high the
// row step stays 97, giving (81, 99).
POINT PhotoGridPosition(int index, int cellHeight)
{
    return POINT{LONG((index % 3) * 81), LONG((index / 3) * std::max(97, cellHeight) + 2)};
}

// An empty or non-numeric text reads as 0, an unused photo.
bool PhotoIsUsed(const std::string& flag)
{
    return std::strtol(flag.c_str(), nullptr, 10) != 0;
}

std::string PhotoCountText(int needed, int filled, int placeholders)
{
    // At most 55 bytes are needed: three numbers of up to 11 characters, 21 bytes of UTF-8 text
    // around them and the ending zero.
    char text[96];
    std::snprintf(text, sizeof text, "需要 %d 张图片, %d/%d ", needed, filled, placeholders);
    return text;
}

int CornerRadiusFromText(const std::string& text)
{
    // "12px" gives 12 and "-5" gives 0. Capping after each digit keeps a long run of digits from
    // overflowing.
    long value = 0;
    for (char c : text) {
        if (!std::isdigit((unsigned char)c))
            break;
        value = value * 10 + (c - '0');
        if (value > 1000000)   // a radius is never near this; keep the number in range
            value = 1000000;
    }
    return int(value);
}

bool IsEmptyPlaceholder(const PxImage* layer)
{
    return layer && layer->GetPathPointCount() > 1 && !layer->IsValid();
}

PlaceholderCount CountPlaceholders(const PxImage* picture)
{
    PlaceholderCount count;
    if (!picture)
        return count;
    // A layer with fewer than two path points is no placeholder, with or without pixels.
    for (long i = 0; i < picture->GetNumLayers(); i++) {
        const PxImage* layer = picture->GetLayer(i);
        if (!layer || layer->GetPathPointCount() < 2)
            continue;
        count.placeholders++;
        if (layer->IsValid())
            count.filled++;
    }
    return count;
}

std::vector<std::string> TakeUnusedPhotos(std::vector<PhotoRow>& rows, int needed)
{
    // With needed = 2 and three unused rows, three paths are returned but only the first two rows
    // are marked.
    std::vector<std::string> photos;
    for (PhotoRow& row : rows) {
        if (PhotoIsUsed(row.used))
            continue;
        photos.push_back(row.path);
        // assign(count, char): GCC 12 warns falsely about overlapping copies on `= "1"` here.
        if (int(photos.size()) <= needed)
            row.used.assign(1, '1');
    }
    return photos;
}

std::vector<std::vector<std::string>> AssignPhotos(const std::vector<std::string>& photos,
                                                   const std::vector<int>& emptyPlaceholders)
{
    // Five photos for counts {2, 0, 4} give lists of 2, 0 and 3.
    std::vector<std::vector<std::string>> out(emptyPlaceholders.size());
    size_t next = 0;
    for (size_t d = 0; d < emptyPlaceholders.size() && next < photos.size(); d++)
        for (int k = 0; k < emptyPlaceholders[d] && next < photos.size(); k++)
            out[d].push_back(photos[next++]);
    return out;
}

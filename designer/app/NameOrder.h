// The order in which folders of pictures are listed: by name as a person reads it, so that
// "photo_9" comes before "photo_10" whatever order the file system returns.
#pragma once

#include <string>
#include <vector>

// True when a comes before b: runs of digits compare by their value, other characters by
// their bytes with ASCII letters folded to one case; names that tie so compare by their bytes.
bool NaturalNameLess(const std::string& a, const std::string& b);

// Sorts names into that order.
void SortNaturally(std::vector<std::string>& names);

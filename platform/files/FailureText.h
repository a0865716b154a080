// The failure texts of the image library, the file, archive and network code and the system
// (errno texts) said as a person reads them: one Chinese sentence naming the cause. Paths, file
// names and format names are kept; a text of no known cause comes back as it is.
#pragma once

#include <string>

std::string ChineseFailure(const std::string& text);

// A picture's read or write failure, said the same way; a decoding library's message of no known
// text is said by what its words speak of, and never reaches a person in English.
std::string ChineseImageFailure(const std::string& text);

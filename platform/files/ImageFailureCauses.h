// The causes behind the image library's and its decoding libraries' failure texts, in Chinese.
#pragma once

#include <string>

// One of the image library's own texts, said as its cause; empty when the text is none of them.
std::string ImageLibraryCause(const std::string& text);

// A decoding library's message (libjpeg, libpng, libtiff, libmng, OpenJPEG, LibRaw) said by what
// its words speak of: an end of file, damaged data, an encoding not supported, memory. Empty when
// it speaks of none of them.
std::string DecoderMessageCause(const std::string& text);

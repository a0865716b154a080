// Building the animation of the GIF maker: frame delays in seconds as the maker keeps them,
// and the file written from the flattened frames. No window: the maker and its tests share it.
#pragma once

#include <string>
#include <vector>

class PxImage;

// The delay a frame shows, in seconds, from a picture's delay in hundredths; a picture without
// one (0 or less) shows 0.05.
double GifFrameDelaySeconds(long hundredths);
// The delay stored for a frame: seconds × 100, truncated; a negative entry is stored as 0.
unsigned long GifDelayHundredths(double seconds);
// The delay in seconds as a frame stores it: what the maker shows once a delay is entered.
double GifStoredDelaySeconds(double seconds);

// Writes the frames, in order, as an animation that repeats for ever, each frame restored to
// the background after its delay and carrying its own colour table after the first. Pictures
// of more than 8 bits are reduced to 256 colours. The file is replaced only when the whole
// animation was written; false with the reason otherwise (no frames, unwritable path).
bool WriteGifAnimation(const std::string& path, const std::vector<PxImage*>& frames, std::string& error);

// The walk of batch conversion: every picture of a folder tree becomes a thumbnail, a layered
// document or both, in an output folder that mirrors the tree. No window: the dialog runs it on
// its worker and the tests run it directly.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct TvcErtSettings {
    std::string imageFolder;    // with a trailing '/'
    std::string outputFolder;   // with a trailing '/'
    bool makeThumbnails = false;
    int width = 80;
    int height = 80;
    bool keepFormat = false;
    bool makeLayered = false;
};

// A file that could not be converted, and why.
struct TvcErtFailure {
    std::string path;
    std::string reason;
};

// One walk at a time in the whole program, whichever dialog started it.
std::mutex& TvcErtLock();

// The size of the thumbnail of a w x h picture in a box: scaled by the smaller of the two
// ratios in single precision (small pictures are enlarged), truncated.
void TvcErtThumbnailSize(int w, int h, int boxWidth, int boxHeight, int& tw, int& th);
// Whether a file's extension (the text after its last dot, in any case) names a picture the
// walk converts: it contains jpg, gif, png or bmp.
bool TvcErtTakesFile(const std::string& name);
// The status line of a path: from the 41st byte on (counted as the GBK bytes of the path, cut
// on a character boundary) when the path is longer than 80 such bytes.
std::string TvcErtStatusText(const std::string& path);

// Walks the image folder and its sub-folders in the order the file system lists them. Each
// file's path is told to `status` before it is converted. A picture that cannot be read or a
// file that cannot be written is listed in the failures and the walk goes on; files written
// before stay. Links to folders are not followed, and an output folder inside the image
// folder is not walked. `stop` ends the walk between files.
std::vector<TvcErtFailure> RunTvcErtWalk(const TvcErtSettings& settings,
                                         const std::function<void(const std::string&)>& status,
                                         const std::atomic<bool>* stop = nullptr);

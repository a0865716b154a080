// Runs the batch conversion's walk headless on a folder: every picture in it becomes a JPEG
// thumbnail in the output folder, as the batch window makes them. The process that
// bench/batch_thumbnails_vs_tools.sh times beside vipsthumbnail and ImageMagick.
//
//   batch_thumbnails IMAGE_FOLDER OUTPUT_FOLDER WIDTH HEIGHT
#include "TvcErtWalk.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE_FOLDER OUTPUT_FOLDER WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    TvcErtSettings settings;
    settings.imageFolder = std::string(argv[1]) + "/";
    settings.outputFolder = std::string(argv[2]) + "/";
    settings.makeThumbnails = true;
    settings.width = std::atoi(argv[3]);
    settings.height = std::atoi(argv[4]);
    const std::vector<TvcErtFailure> failures = RunTvcErtWalk(settings, nullptr);
    for (const TvcErtFailure& f : failures)
        std::fprintf(stderr, "%s: %s\n", f.path.c_str(), f.reason.c_str());
    return failures.empty() ? 0 : 1;
}

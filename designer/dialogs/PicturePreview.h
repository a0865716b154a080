// The preview of the open dialog: a thumbnail of a picture or of a composed layered design
// that fits a box, and the label with the file's size and the picture's size. Holds no window,
// so it is tested headless.
#pragma once

#include "PxImage.h"

#include <memory>
#include <string>

struct PicturePreview {
    enum Outcome {
        UNCHANGED,   // no file to read, or no extension: the previous preview stays
        CLEARED,     // the file could not be shown: no preview and no label
        MADE,
    };
    std::unique_ptr<PxImage> thumbnail;   // MADE only
    int width = 0, height = 0;            // the picture's own size
    std::string label;
};

constexpr int kPreviewBoxWidth = 207;
constexpr int kPreviewBoxHeight = 156;
inline constexpr const char* kPreviewLabelFormat = "文件大小: %s ; %d X %d";

// Builds the preview of a file into out; layered files (.tvc, .tvt, .tvk) are composed as the
// view shows them, on white.
PicturePreview::Outcome MakePicturePreview(const std::string& path, PicturePreview& out,
                                           int boxWidth = kPreviewBoxWidth, int boxHeight = kPreviewBoxHeight);

// Where a thumbnail of w x h is drawn in the box: centred across when the height limits it,
// else centred down.
void PreviewPlacement(int w, int h, int& x, int& y, int boxWidth = kPreviewBoxWidth,
                      int boxHeight = kPreviewBoxHeight);

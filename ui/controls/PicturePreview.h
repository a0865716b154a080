// The preview of the open dialog: a thumbnail of a file that fits a box, and the label with the
// file's size and the picture's size. What a file looks like comes from a preview provider, so
// each program shows the kinds of files it can read. Holds no window, so it is tested headless.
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

// Reads a file into a thumbnail.
class PreviewProvider {
public:
    virtual ~PreviewProvider() = default;
    // The thumbnail of the file (its extension given in lower case) that fits the box, and the
    // picture's own size in out; false when the file cannot be shown.
    virtual bool MakeThumbnail(const std::string& path, const std::string& ext, int boxWidth, int boxHeight,
                               PicturePreview& out) const = 0;
};

// Pictures the image library reads, their format chosen from the extension by the program's
// own table.
class PlainPicturePreview : public PreviewProvider {
public:
    using TypeOfExtension = int (*)(const std::string& ext);
    explicit PlainPicturePreview(TypeOfExtension typeOf) : m_typeOf(typeOf) {}
    bool MakeThumbnail(const std::string& path, const std::string& ext, int boxWidth, int boxHeight,
                       PicturePreview& out) const override;

protected:
    int TypeOf(const std::string& ext) const { return m_typeOf ? m_typeOf(ext) : 0; }

private:
    TypeOfExtension m_typeOf;
};

// The scale that fits a picture of w x h into the box.
double PreviewScale(long w, long h, int boxWidth, int boxHeight);

// Builds the preview of a file into out through the provider.
PicturePreview::Outcome MakePicturePreview(const std::string& path, const PreviewProvider& provider,
                                           PicturePreview& out, int boxWidth = kPreviewBoxWidth,
                                           int boxHeight = kPreviewBoxHeight);

// Where a thumbnail of w x h is drawn in the box: centred across when the height limits it,
// else centred down.
void PreviewPlacement(int w, int h, int& x, int& y, int boxWidth = kPreviewBoxWidth,
                      int boxHeight = kPreviewBoxHeight);

// The designer's previews of the open dialog: layered designs (.tvc, .tvt, .tvk) composed as
// the view shows them, on white; every other file as a picture.
#pragma once

#include "PicturePreview.h"

class LayeredPicturePreview : public PlainPicturePreview {
public:
    LayeredPicturePreview();
    bool MakeThumbnail(const std::string& path, const std::string& ext, int boxWidth, int boxHeight,
                       PicturePreview& out) const override;
};

// The one the designer's open dialogs use.
const LayeredPicturePreview& DesignerPicturePreview();

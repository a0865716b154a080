// Pictures of the image library shown in wx windows.
#pragma once

#include <wx/image.h>

class PxImage;

// The picture top-down as a wxImage, with its alpha mask when it has one; an empty wxImage
// for a picture without pixels.
wxImage ToWxImage(const PxImage& image);

// Colour-key masks and cursors made from a picture: the brush cursors of the view and of the
// cut-out canvas.
#pragma once

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/image.h>

// For every pixel: the mask is white where the source equals the key colour and black
// elsewhere; the colour picture is black where the source equals the key and the source's
// colour elsewhere. False for an empty source.
bool CreateMaskBitmaps(const wxImage& source, const wxColour& key, wxImage& mask, wxImage& colour);

// A cursor from the picture with the key colour transparent and the given hot spot; an
// invalid cursor without a picture.
wxCursor CreateCursorFromBitmap(const wxImage& source, const wxColour& key, int hotX, int hotY);

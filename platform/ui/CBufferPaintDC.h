// Flicker-free window painting: the paint handler draws into an off-screen bitmap of the
// window's update area, cleared to the background colour first, which is copied to the window
// in one go when the object goes out of scope (straight onto the window where the toolkit
// already double-buffers it).
#pragma once

#include <wx/colour.h>
#include <wx/dcbuffer.h>

class CBufferPaintDC : public wxAutoBufferedPaintDC {
public:
    CBufferPaintDC(wxWindow* window, const wxColour& background);
};

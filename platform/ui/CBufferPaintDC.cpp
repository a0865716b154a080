// The buffered paint context of the picture views.
#include "CBufferPaintDC.h"

CBufferPaintDC::CBufferPaintDC(wxWindow* window, const wxColour& background)
    : wxAutoBufferedPaintDC(window)
{
    SetBackground(wxBrush(background));
    Clear();
}

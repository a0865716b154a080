// Making a photo frame from a picture: its eight frame pieces cut into the layers of a picture
// without pixels, and the button's rules of the frame-saving dialog, all without windows.
#pragma once

#include "PxImage.h"

#include <functional>
#include <string>

constexpr int FRAME_PIECE_COUNT = 8;

// The frame piece k of the picture's frame geometry, clockwise from the top-left corner:
// top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
const RECT& FramePieceRect(const PxFrameGeometry& geometry, int piece);

// Makes `frame` the photo frame of `picture`: the picture's settings, canvas size and frame
// geometry without its pixels, masks or shadow, and the eight pieces inserted as layers 0..7
// (each at its place on the canvas, at the picture's display zoom) before the picture's own
// layers. `picture` is not changed. False when the picture has no pixels.
bool BuildFramePicture(PxImage& picture, PxImage& frame);

// What the dialog does after its button.
enum class FrameSaveResult {
    Close,   // nothing to cut, or the frame was saved: frame making ends
    Stay,    // no file chosen, or writing failed (error set): the dialog stays open
};

// The button: asks for the file first, then builds the frame aside and writes it as a layered
// file. askPath answers false when the user cancels; the picture is never changed, so a cancel
// or a failed write loses nothing.
FrameSaveResult SaveFrameTemplate(PxImage* picture, const std::function<bool(std::string&)>& askPath,
                                  std::string* error);

// 插入图片 into every frame of the GIF strip. A worker reads each picture and, frame after frame,
// makes the frame's changed picture (a copy with the picture as a new layer, centred); the
// user-interface thread only swaps it in as an undo step, one frame per turn of the event loop,
// so the windows keep answering beside many large pictures. Meanwhile the frames' documents are
// held against change and close, and what is asked of the main window acts once it has ended.
#pragma once

#include <string>
#include <vector>

class CTesvanDoc;

struct FramePicture {
    std::string path;
    unsigned long type = 0;   // the image library's file type
};

// Puts each readable picture into each document as its top layer (at the bottom unless onTop),
// one undo step per document and picture. A picture that cannot be read, or a frame the memory
// left cannot take, is named to the person once all is done.
void InsertPicturesIntoFrames(const std::vector<CTesvanDoc*>& frames, const std::vector<FramePicture>& pictures,
                              bool onTop);

// PxIsolatedDecoder: runs the readers that sit on outside decoding libraries in a decoder
// process of ours, so that a crash, hang or runaway allocation inside such a library costs the
// one file instead of the program and its unsaved pictures.
#pragma once

#include "PxImage.h"

#include <string>

struct PxFormatCodec;

// What a failed read says when the decoder process died, hung or answered nonsense.
inline constexpr const char PXERR_UNREADABLE[] = "无法读取此文件";

class PxIsolatedDecoder {
public:
    // The decoder program, shipped beside the programs.
    static constexpr const char kProgram[] = "tesvan-decode";

    // Whether the codec's reader would hand this stream to its outside library; the stream is
    // put back where it stood.
    static bool Wants(const PxFormatCodec& codec, PxFile* file);

    // Reads the stream from where it stands to its end with the codec's reader, called with
    // `id`, in the decoder process. `format` carries the caller's settings in and the picture
    // (or the reader's failure text and frame count) out. Once the escape of `format` (or of
    // the picture it follows) is set, the decoder process is stopped and the read fails with
    // "Cancelled" within a poll interval.
    static bool Decode(const PxFormatCodec& codec, PxImage& format, PxFile* file, DWORD id);

    // The decoder process's side: reads the request on `request` and the file on `in`, and
    // answers on `out`; the exit code.
    static int Serve(int request, int in, int out);

    // On by default. The decoder process itself and the fuzz harnesses read in-process.
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // Seconds a read may take before the decoder process is stopped (default 120).
    static void SetTimeLimit(int seconds);
    // Another decoder program (tests); empty: the one beside the running program.
    static void SetProgram(const std::string& path);
};

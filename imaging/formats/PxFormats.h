// The table of format classes behind PxImage::Decode and PxImage::Encode.
#pragma once

#include "PxImage.h"

#include <span>

// One format class: the ids it reads and writes when asked by id, the id it is given while
// content detection tries it, and how to build and call it.
struct PxFormatCodec {
    DWORD firstId;
    DWORD lastId;
    DWORD detectId;
    bool reportsFramesOnFailure;   // a failed read still tells how many frames the file holds
    PxImage* (*make)();
    bool (*decode)(PxImage& format, PxFile* file, DWORD id);
    bool (*encode)(PxImage& format, PxFile* file, DWORD id);
};

// A format class F offers Decode(PxFile*) and Encode(PxFile*), or the forms with a trailing
// format id (for a class that serves several ids); further parameters need defaults.
template <class F>
constexpr PxFormatCodec PxCodecOf(DWORD firstId, DWORD lastId, DWORD detectId, bool reportsFramesOnFailure = false)
{
    return PxFormatCodec{
        firstId,
        lastId,
        detectId,
        reportsFramesOnFailure,
        []() -> PxImage* { return new F(); },
        [](PxImage& image, PxFile* file, DWORD id) {
            F& format = static_cast<F&>(image);
            if constexpr (requires { format.Decode(file, id); })
                return format.Decode(file, id);
            else
                return format.Decode(file);
        },
        [](PxImage& image, PxFile* file, DWORD id) {
            F& format = static_cast<F&>(image);
            if constexpr (requires { format.Encode(file, id); })
                return format.Encode(file, id);
            else
                return format.Encode(file);
        },
    };
}

// Every format class, in the order content detection tries them.
std::span<const PxFormatCodec> PxFormatCodecs();
// The class that reads and writes the id, or null.
const PxFormatCodec* PxFindFormatCodec(DWORD id);

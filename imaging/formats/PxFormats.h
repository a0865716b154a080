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
    bool outsideLibrary;           // decodes through an outside library: read in the decoder process
    PxImage* (*make)();
    bool (*decode)(PxImage& format, PxFile* file, DWORD id);
    bool (*encode)(PxImage& format, PxFile* file, DWORD id);
};

// A format class F offers bool Decode(PxFile*) and bool Encode(PxFile*) (further parameters with
// defaults), or exactly bool Decode(PxFile*, DWORD) and bool Encode(PxFile*, DWORD) when it
// serves several ids and needs to know which one.
template <class F>
constexpr PxFormatCodec PxCodecOf(DWORD firstId, DWORD lastId, DWORD detectId, bool reportsFramesOnFailure = false,
                                  bool outsideLibrary = false)
{
    return PxFormatCodec{
        firstId,
        lastId,
        detectId,
        reportsFramesOnFailure,
        outsideLibrary,
        []() -> PxImage* { return new F(); },
        [](PxImage& image, PxFile* file, DWORD id) {
            F& format = static_cast<F&>(image);
            if constexpr (requires { static_cast<bool (F::*)(PxFile*, DWORD)>(&F::Decode); })
                return format.Decode(file, id);
            else
                return format.Decode(file);
        },
        [](PxImage& image, PxFile* file, DWORD id) {
            F& format = static_cast<F&>(image);
            if constexpr (requires { static_cast<bool (F::*)(PxFile*, DWORD)>(&F::Encode); })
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

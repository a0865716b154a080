// The layered-file serializer: one whole layered PxImage as a .tvc design, .tvt template or
// .tvk photo frame, and the two helpers that read and write such a file.
#pragma once

#include "TvcArchive.h"

#include <cstdint>
#include <string>

class PxImage;

// File layout (all numbers little-endian):
//   magic "TVC\r\n\x1a\n\0", u16 version, then one image record, then nothing.
// An image record holds the header, the settings of the information block, the path, the text
// block, the frame kind and geometry, the zlib-compressed pixel, selection, alpha and shadow
// planes, the frame sub-image (itself a record) and the child layers (records again).
constexpr uint16_t TVC_VERSION = 1;

// Limits the reader enforces before it allocates anything.
constexpr int TVC_MAX_DEPTH = 8;              // nesting of layers and sub-images
constexpr uint32_t TVC_MAX_LAYERS = 65536;    // layers of one image
constexpr int32_t TVC_MAX_COORDINATE = 1 << 24;
// Memory that all pixel blocks and masks of one file may take together; the writer refuses
// what the reader would refuse (nesting), so a saved design always opens again.
constexpr uint64_t TVC_MAX_LOAD_BYTES = uint64_t(1) << 30;

class CTvcObject {
public:
    CTvcObject() = default;
    virtual ~CTvcObject() = default;

    // Stores m_pImage into, or loads it from, the archive by its direction. A load builds the
    // picture aside and moves it into m_pImage only when the whole file was read, so a bad file
    // leaves the image as it was. False with the reason in the archive's error text.
    virtual bool Serialize(TvcArchive& ar);

    PxImage* m_pImage = nullptr;   // not owned
};

// Reads a layered file into object.m_pImage; false with a clear reason in *error.
bool SerializeFromFile(const std::string& path, CTvcObject& object, std::string* error = nullptr);
// Writes object.m_pImage as a layered file; the old file is replaced only when writing succeeded.
bool SerializeToFile(const std::string& path, CTvcObject& object, std::string* error = nullptr);

// Storage of the whole-picture coefficient arrays that libjpeg keeps for progressive and other
// multi-scan JPEG files. libjpeg holds them until the decompressor is destroyed, so the pixels
// and all the coefficients would be in memory together at the end of the read. Kept here
// instead, in bands of their own: only the bands libjpeg is working on are whole; the others
// wait packed (most coefficients are zero), and each band goes back to the system as soon as
// the last output pass has turned it into pixels. The decoded pixels are the same.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace jpegcoef {

// One band of rows: whole while libjpeg works on it, packed otherwise.
struct Band {
    JBLOCKROW plain;          // the rows as libjpeg reads them, or null
    unsigned char* packed;    // the rows packed, or null when they are all zero
    size_t packedBytes;       // the length of the packed data
    size_t packedMapped;      // the size of its mapping
    bool dirty;               // plain was written since it was packed
    bool released;            // the last output pass is past it
};

// One coefficient array: rows of blocks, in bands.
struct BlockArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION rowsPerBand;
    size_t bandBytes;
    JBLOCKROW* rowPointers;   // rows entries, null where the band is not whole
    Band* bands;
    JDIMENSION bandCount;
    JDIMENSION bandsReleased;   // bands [0, bandsReleased) have gone back
    JDIMENSION firstWhole, endWhole;   // the bands [firstWhole, endWhole) are whole
};

// Plain data, so that it may live beside a libjpeg jump target. Install it after creating the
// decompressor and call Release after destroying it, on every road out.
struct Store {
    static constexpr int kMaxArrays = 16;
    static constexpr int kSpareBands = 8;
    BlockArray arrays[kMaxArrays];
    int count;
    void* spare[kSpareBands];          // band buffers kept for reuse
    size_t spareBytes[kSpareBands];
    int spareCount;
    size_t totalBytes;
    size_t limitBytes;
    bool releaseBehindOutput;
    jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
    void (*realize)(j_common_ptr);
    JBLOCKARRAY (*access)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean);
};

// Takes over the block arrays of this decompressor; limitBytes bounds their total size.
void Install(j_decompress_ptr cinfo, Store& store, size_t limitBytes);

// Gives back whatever the arrays still hold.
void Release(Store& store);

}  // namespace jpegcoef

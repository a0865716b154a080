// PxImageMNG: reads MNG and JNG streams through libmng's display interface and writes a picture
// as a single-image MNG through its chunk writer.
#pragma once

#include "PxImage.h"

#include <vector>

// Bytes of the stream that libmng is given in place of what the file holds (see PlanLoopBounds).
struct PxMngPatch {
    long offset = 0;
    std::vector<BYTE> bytes;
};

// Where one picture's PNG datastream lies in the stream: from its IHDR chunk to the end of IEND.
struct PxMngSpan {
    long begin = 0;
    long end = 0;
    bool background = false;   // the frame starts again from the background under this picture
};

// The working record handed to libmng as its user data.
struct PxMngPlayState {
    PxFile* file = nullptr;
    PxImage* target = nullptr;   // the picture whose pixel block libmng draws into
    BYTE* image = nullptr;       // RGB canvas (the target's rows), rows of rowSize bytes, bottom-up
    BYTE* alpha = nullptr;       // alpha canvas (the target's alpha), width x height bytes, bottom-up
    DWORD delay = 0;             // the last timer delay libmng asked for, in milliseconds
    long width = 0;
    long height = 0;
    DWORD rowSize = 0;
    WORD bpp = 0;
    bool animation = false;      // the stream ended waiting for a timer
    bool loopRefused = false;    // libmng refused a LOOP or ENDL chunk without its playback cache
    float speed = 1.0f;
    char error[256] = {};        // libmng's last error text
    std::vector<PxMngPatch> patches;
};

class PxImageMNG : public PxImage {
public:
    PxImageMNG() : PxImage(PXIMAGE_FORMAT_MNG) {}
    ~PxImageMNG() override;
    PxImageMNG(const PxImageMNG&) = delete;
    PxImageMNG& operator=(const PxImageMNG&) = delete;

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

private:
    bool DecodePlainPng(PxFile* file, long start);
    bool ComposePlainFrames(PxFile* file, long start, const std::vector<PxMngSpan>& spans, long frames);
    void ComposeRow(const BYTE* src, int channels, DWORD y);
    bool DecodeFrame(PxFile* file, long start, bool cachePlayback);
    bool Initialize();
    void InstallCallbacks();
    static void PlanLoopBounds(PxFile* file, std::vector<PxMngPatch>& patches);
    bool StartDisplay(PxFile* file, int& result, bool cachePlayback);
    bool CountFrames(int result);
    void ReadBackground(PxFile* file, long start);
    bool WriteImageChunks();
    void Release();

    void* m_handle = nullptr;    // the libmng handle, released by the destructor
    PxMngPlayState m_state;
};

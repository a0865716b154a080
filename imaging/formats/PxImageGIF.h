// GIF format class: our own reader (LZW decoder, frame compositing by disposal method) and
// writer (LZW, uncompressed and run-length encoders) for single pictures and animations.
#pragma once

#include "PxImage.h"

#include <cstdio>
#include <vector>

// Codec-option values of the GIF format: the encoder to use (anything else: LZW).
constexpr DWORD GIF_OPT_NONE = 1;
constexpr DWORD GIF_OPT_RLE = 2;

class PxImageGIF : public PxImage {
public:
    PxImageGIF();
    ~PxImageGIF() override = default;
    PxImageGIF(const PxImageGIF&) = delete;
    PxImageGIF& operator=(const PxImageGIF&) = delete;

    bool Decode(PxFile* fp);
    bool Decode(FILE* fp);
    bool Encode(PxFile* fp);
    bool Encode(FILE* fp);
    // Writes the frames as one animation. With bLocalColorMap the frames after the first carry
    // their own colour table; with bLocalDispMethod each frame's own disposal method is written
    // instead of this object's.
    bool Encode(PxFile* fp, PxImage** pImages, int pagecount, bool bLocalColorMap = false,
                bool bLocalDispMethod = false);
    bool Encode(FILE* fp, PxImage** pImages, int pagecount, bool bLocalColorMap = false);

    void SetLoops(int loops) { m_loops = loops; }
    long GetLoops() const { return m_loops; }
    void SetComment(const char* sz_comment_in);
    const char* GetComment() const { return m_comment; }

private:
    // The graphic control extension as stored in the file.
    struct GifGce {
        BYTE flags = 0;          // bit 0 transparency, bits 2-4 disposal method
        WORD delaytime = 0;      // hundredths of a second
        BYTE transpcolindex = 0;
    };
    struct FrameDesc {
        long left = 0, top = 0, width = 0, height = 0;
        BYTE flags = 0;
    };
    class GifReader;
    struct Composite;
    struct ReadState;

    // Reading.
    bool DecodeStream(PxFile* fp);
    int ReadFrame(GifReader& in, ReadState& st, Composite& c);
    void KeepFrame(Composite& c, const ReadState& st);
    long CountFrames(GifReader& in, long& screenW, long& screenH);
    bool ReadExtension(GifReader& in, bool& bGceSeen);
    bool ReadFrameHeader(GifReader& in, FrameDesc& desc, RGBQUAD* pal, int& palSize);
    int DecodeLzw(GifReader& in, Composite& c, long frameW, long frameH, long visW, long visH, bool interlaced);
    int ReadCode(GifReader& in);
    // False when the file ends before the blocks' terminator.
    bool SkipDataBlocks(GifReader& in);
    bool BeginFrame(Composite& c, const FrameDesc& desc, const RGBQUAD* pal, int palSize, long visW, long visH,
                    long trans, BYTE disposal, bool first);
    bool BuildResult(Composite& c, PxImage& dst, bool bFinal) const;

    // Writing.
    class GifWriter;
    void WriteHeader(GifWriter& out, const PxImage& img);
    void WriteHeader(GifWriter& out, const PxImage& img, DWORD screenW, DWORD screenH);
    void WriteLoopExtension(GifWriter& out, int loops);
    void WriteControlExtension(GifWriter& out, const PxImage& img, BYTE dispmeth);
    void WriteCommentExtension(GifWriter& out);
    void WriteImage(GifWriter& out, const PxImage& img, bool bLocalColorMap);
    void CompressLzw(GifWriter& out, const PxImage& img, int init_bits);
    void CompressNone(GifWriter& out, const PxImage& img, int init_bits);
    void CompressRle(GifWriter& out, const PxImage& img, int init_bits);
    bool FinishWrite(GifWriter& out);

    GifGce m_gce;
    char m_comment[256] = {};
    int m_loops = 0;

    // LZW decoder state.
    int m_curr_size = 0, m_clear = 0, m_ending = 0, m_newcodes = 0, m_top_slot = 0, m_slot = 0;
    int m_navail_bytes = 0, m_nbits_left = 0;
    DWORD m_accum = 0;
    bool m_bBlocksEnded = false;
    bool m_bCutShort = false;   // the frame count's walk ran off the end inside a block
    BYTE m_byte_buff[257] = {};
    BYTE* m_pbytes = nullptr;
    BYTE m_stack[4096] = {};
    BYTE m_suffix[4096] = {};
    WORD m_prefix[4096] = {};
};

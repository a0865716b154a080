// PxImageRAW: camera RAW reader over LibRaw with its data stream on a PxFile; LibRaw does the
// decoding, demosaicing, colour conversion and turning.
#include "PxImageRAW.h"

#include <libraw.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kNotRaw[] = "PxImageRAW: not a raw image";
constexpr char kNoDecoder[] = "PxImageRAW: missing raw decoder";
constexpr char kSaveRaw[] = "Save RAW not supported";
constexpr char kTruncated[] = "truncated RAW file";
constexpr unsigned kMaxRawMemoryMb = 512;

// LibRaw's view of a PxFile, with positions counted from where the stream stood.
class PxRawStream : public LibRaw_abstract_datastream {
public:
    explicit PxRawStream(PxFile* file) : m_file(file), m_start(file->Tell()) {}

    int valid() override { return 1; }
    int read(void* buffer, size_t size, size_t count) override { return int(m_file->Read(buffer, size, count)); }
    int seek(INT64 offset, int origin) override
    {
        if (origin == SEEK_SET)
            offset += m_start;
        if (offset > INT64(0x7FFFFFFF) || offset < INT64(-0x7FFFFFFF))
            return -1;
        return m_file->Seek(long(offset), origin) ? 0 : -1;
    }
    INT64 tell() override { return INT64(m_file->Tell()) - m_start; }
    INT64 size() override { return INT64(m_file->Size()) - m_start; }
    int get_char() override { return int(m_file->GetC()); }
    char* gets(char* buffer, int length) override { return m_file->GetS(buffer, length); }
    int eof() override { return m_file->Eof() ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }

    // One blank-separated word read by hand, so memory streams answer as well as files do.
    int scanf_one(const char* format, void* out) override
    {
        char word[64];
        int n = 0;
        long c = m_file->GetC();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = m_file->GetC();
        while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && n < int(sizeof(word)) - 1) {
            word[n++] = char(c);
            c = m_file->GetC();
        }
        if (c >= 0)
            m_file->Seek(-1, SEEK_CUR);
        word[n] = 0;
        return n ? sscanf(word, format, out) : -1;
    }

private:
    PxFile* m_file;
    long m_start;
};

struct MemImageCloser {
    void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};

// LibRaw with the one inner field the camera-data check needs: where the sensor data starts.
class PxLibRaw : public LibRaw {
public:
    PxLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}
    INT64 DataOffset() const { return libraw_internal_data.unpacker_data.data_offset; }
};

// A LibRaw object is 750 KB that its constructor clears: each thread keeps one and recycles it
// between files instead of building a new one for every file and every header look. Each use
// starts from the settings a new one has; recycling when a reading ends drops the stream and
// the pictures.
class ThreadRawDecoder {
public:
    ThreadRawDecoder()
    {
        thread_local std::unique_ptr<PxLibRaw> decoder;
        thread_local libraw_output_params_t defaults;
        if (!decoder) {
            decoder = std::make_unique<PxLibRaw>();
            defaults = decoder->imgdata.params;
        }
        m_decoder = decoder.get();
        m_decoder->imgdata.params = defaults;
    }
    ~ThreadRawDecoder() { m_decoder->recycle(); }
    ThreadRawDecoder(const ThreadRawDecoder&) = delete;
    ThreadRawDecoder& operator=(const ThreadRawDecoder&) = delete;
    PxLibRaw* operator->() const { return m_decoder; }
    PxLibRaw& operator*() const { return *m_decoder; }

private:
    PxLibRaw* m_decoder;
};

// Whether the data a lossless-JPEG loader is about to read starts as a JPEG stream. Given
// anything else (a Deflate strip of a TIFF naming a camera) the loader returns without writing
// the frame or reporting anything, and the frame keeps whatever the allocator left there.
bool StartsAsJpeg(PxLibRaw& raw, PxRawStream& stream)
{
    libraw_decoder_info_t info{};
    if (raw.get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name ||
        strcmp(info.decoder_name, "lossless_jpeg_load_raw()") != 0)
        return true;
    unsigned char marker[2] = {0, 0};
    const INT64 at = stream.tell();
    const bool jpeg = stream.seek(raw.DataOffset(), SEEK_SET) == 0 && stream.read(marker, 1, 2) == 2 &&
                      marker[0] == 0xFF && marker[1] == 0xD8;
    stream.seek(at, SEEK_SET);
    return jpeg;
}

// Whether the unpacked sensor data holds any light: no camera gives a frame of zeros.
bool HasSamples(const libraw_rawdata_t& raw, const libraw_image_sizes_t& sizes)
{
    const size_t rows = sizes.raw_height;
    size_t perRow = 0;
    const unsigned short* data = nullptr;
    if (raw.raw_image) {
        data = raw.raw_image;
        perRow = sizes.raw_width;
    } else if (raw.color3_image) {
        data = raw.color3_image[0];
        perRow = size_t(sizes.raw_width) * 3;
    } else if (raw.color4_image) {
        data = raw.color4_image[0];
        perRow = size_t(sizes.raw_width) * 4;
    } else {
        return true;   // float data: left to the decoder's own checks
    }
    const size_t pitch = sizes.raw_pitch ? sizes.raw_pitch / sizeof(unsigned short) : perRow;
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < perRow; ++x)
            if (data[y * pitch + x])
                return true;
    return false;
}

// LibRaw calls a read past the end of the stream an input/output error: the file is cut short.
const char* ReadFailure(int rc, PxFile* file)
{
    return rc == LIBRAW_IO_ERROR && !file->Error() ? kTruncated : LibRaw::strerror(rc);
}

} // namespace

bool PxImageRAW::Decode(PxFile* file)
{
    if (!file)
        return false;
    ThreadRawDecoder raw;
    raw->imgdata.params.user_qual = int(GetCodecOption(PXIMAGE_FORMAT_RAW) & 3);
    raw->imgdata.params.max_raw_memory_mb = kMaxRawMemoryMb;
    PxRawStream stream(file);

    int dataErrors = 0;
    raw->set_dataerror_handler([](void* count, const char*, int) { ++*static_cast<int*>(count); }, &dataErrors);

    int rc = raw->open_datastream(&stream);
    if (rc == LIBRAW_FILE_UNSUPPORTED)
        return Fail(kNotRaw);
    if (rc != LIBRAW_SUCCESS)
        return Fail(ReadFailure(rc, file));
    const bool cameraDataOnly = (GetCodecOption(PXIMAGE_FORMAT_RAW) & kCameraDataOnly) != 0;
    if (cameraDataOnly) {
        if (!StartsAsJpeg(*raw, stream))
            return Fail(kNotRaw);
        rc = raw->unpack();
        if (rc != LIBRAW_SUCCESS || !raw->imgdata.rawdata.raw_alloc || dataErrors ||
            !HasSamples(raw->imgdata.rawdata, raw->imgdata.sizes))
            return Fail(kNotRaw);
    }
    if (GetEscape() == -1) {
        const bool turned = (raw->imgdata.sizes.flip & 4) != 0;
        m_head.biWidth = turned ? raw->imgdata.sizes.height : raw->imgdata.sizes.width;
        m_head.biHeight = turned ? raw->imgdata.sizes.width : raw->imgdata.sizes.height;
        m_info.dwType = PXIMAGE_FORMAT_RAW;
        SetLastError(PXERR_DIMENSIONS_ONLY);
        return true;
    }
    if (!cameraDataOnly)
        rc = raw->unpack();
    if (rc == LIBRAW_FILE_UNSUPPORTED || rc == LIBRAW_NOT_IMPLEMENTED)
        return Fail(kNoDecoder);
    if (rc != LIBRAW_SUCCESS)
        return Fail(ReadFailure(rc, file));
    rc = raw->dcraw_process();
    if (rc != LIBRAW_SUCCESS)
        return Fail(LibRaw::strerror(rc));
    // An 8-bit RGB picture, already turned by the camera's flip value.
    std::unique_ptr<libraw_processed_image_t, MemImageCloser> out(raw->dcraw_make_mem_image(&rc));
    if (!out || rc != LIBRAW_SUCCESS || out->type != LIBRAW_IMAGE_BITMAP || out->colors != 3 || out->bits != 8)
        return Fail(LibRaw::strerror(rc != LIBRAW_SUCCESS ? rc : LIBRAW_DATA_ERROR));
    const DWORD width = out->width, height = out->height;
    if (uint64_t(width) * height * 3 > out->data_size)
        return Fail(LibRaw::strerror(LIBRAW_DATA_ERROR));
    if (!Create(width, height, 24, PXIMAGE_FORMAT_RAW))
        return Fail("");
    for (DWORD y = 0; y < height; ++y) {
        BYTE* dst = GetBits(height - 1 - y);
        memcpy(dst, out->data + size_t(y) * width * 3, size_t(width) * 3);
        SwapRedBlueInRow(dst, long(width) * 3);
    }
    return true;
}

bool PxImageRAW::Encode(PxFile* file)
{
    if (file)
        SetLastError(kSaveRaw);
    return false;
}

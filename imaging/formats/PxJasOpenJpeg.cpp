// JP2 and JPC reading and writing for PxImageJAS through OpenJPEG, with its stream over a
// PxFile.
#include "PxJasImage.h"
#include "PxLazyLibrary.h"

#include <openjpeg.h>

#include <algorithm>
#include <memory>

namespace {

// OpenJPEG, opened at the first JP2 or JPC read or write rather than at every program start.
#define PX_OPENJPEG_FUNCTIONS(X) \
    X(opj_create_compress) \
    X(opj_create_decompress) \
    X(opj_decode) \
    X(opj_destroy_codec) \
    X(opj_encode) \
    X(opj_end_compress) \
    X(opj_end_decompress) \
    X(opj_image_create) \
    X(opj_image_data_free) \
    X(opj_image_destroy) \
    X(opj_read_header) \
    X(opj_set_default_decoder_parameters) \
    X(opj_set_default_encoder_parameters) \
    X(opj_set_error_handler) \
    X(opj_set_info_handler) \
    X(opj_set_warning_handler) \
    X(opj_setup_decoder) \
    X(opj_setup_encoder) \
    X(opj_start_compress) \
    X(opj_stream_create) \
    X(opj_stream_destroy) \
    X(opj_stream_set_read_function) \
    X(opj_stream_set_seek_function) \
    X(opj_stream_set_skip_function) \
    X(opj_stream_set_user_data) \
    X(opj_stream_set_user_data_length) \
    X(opj_stream_set_write_function)

// Reads and writes JPEG 2000 through function pointers that OpenJpeg() resolves once, so both
// entry points first check loaded. A read opens a stream over the PxFile, creates and silences a
// codec, reads the header, checks the sizes, then decodes and copies the samples out. A write
// fills an opj_image_t, sets the parameters, and runs setup, start, encode and end in that order.
// The callbacks share a StreamState that lives on the entry point's stack. The unique_ptr types
// release the library's objects on early returns.
struct OpenJpegLibrary {
#define PX_POINTER(f) decltype(&::f) f = nullptr;
    PX_OPENJPEG_FUNCTIONS(PX_POINTER)
#undef PX_POINTER
    bool loaded = false;
};

// The library is opened and its functions are looked up on the first call, and the outcome,
// failure included, is kept for the life of the program. The inner static must outlive the lambda,
// since the pointers taken from it do.
const OpenJpegLibrary& OpenJpeg()
{
    static const OpenJpegLibrary library = [] {
        static const PxLazyLibrary so(TESVAN_OPENJP2_SONAME);
        OpenJpegLibrary lib;
        lib.loaded = so.IsOpen();
// Resolve stands before the && so that it runs for each function even after one is missing; a
// single miss leaves loaded false.
#define PX_RESOLVE(f) lib.loaded = so.Resolve(#f, lib.f) && lib.loaded;
        PX_OPENJPEG_FUNCTIONS(PX_RESOLVE)
#undef PX_RESOLVE
        return lib;
    }();
    return library;
}


constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kNoLibrary[] = "无法载入JPEG 2000编解码库 (OpenJPEG)";
constexpr char kCannotEncode[] = "error: cannot encode image";
constexpr char kNoStream[] = "error: cannot open standard input";
constexpr char kNoOutStream[] = "error: cannot open standard output";
constexpr char kCreateFailed[] = "error : jas_image_create";
// Counts all components together: three of 10000 by 10000 make 300000000 samples, over the limit
// of 268435456.
constexpr uint64_t kMaxTotalSamples = uint64_t(1) << 28;

// Holds where the picture begins in the file, for offsets that OpenJPEG counts from 0. The stream
// keeps only a pointer to this, so it must outlive the stream.
struct StreamState {
    PxFile* file;
    long start;
};

// OpenJPEG takes -1 for the end of the stream, so a read of 0 bytes must be turned into it; a
// short read is passed on as it is.
OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T n, void* user)
{
    StreamState* s = static_cast<StreamState*>(user);
    const size_t got = s->file->Read(buffer, 1, n);
    return got == 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(got);
}

// OpenJPEG retries a write that reports fewer bytes than asked, for ever when the stream takes
// none; -1 is its word for a failed write.
OPJ_SIZE_T WriteFn(void* buffer, OPJ_SIZE_T n, void* user)
{
    const size_t put = static_cast<StreamState*>(user)->file->Write(buffer, 1, n);
    return put == n ? OPJ_SIZE_T(put) : OPJ_SIZE_T(-1);
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user)
{
    StreamState* s = static_cast<StreamState*>(user);
    return s->file->Seek(long(n), SEEK_CUR) ? n : OPJ_OFF_T(-1);
}

// With start at 100, a seek to 12 goes to file position 112. Writing JP2 needs this as well, to go
// back and fill in a length.
OPJ_BOOL SeekFn(OPJ_OFF_T n, void* user)
{
    StreamState* s = static_cast<StreamState*>(user);
    return s->file->Seek(s->start + long(n), SEEK_SET) ? OPJ_TRUE : OPJ_FALSE;
}

void Quiet(const char*, void*) {}

struct CodecCloser {
    void operator()(opj_codec_t* c) const { OpenJpeg().opj_destroy_codec(c); }
};
struct StreamCloser {
    void operator()(opj_stream_t* s) const { OpenJpeg().opj_stream_destroy(s); }
};
struct ImageCloser {
    void operator()(opj_image_t* i) const { OpenJpeg().opj_image_destroy(i); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecCloser>;
using Stream = std::unique_ptr<opj_stream_t, StreamCloser>;
using Image = std::unique_ptr<opj_image_t, ImageCloser>;

Stream OpenStream(StreamState& state, bool input)
{
    Stream stream(OpenJpeg().opj_stream_create(64 * 1024, input ? OPJ_TRUE : OPJ_FALSE));
    if (!stream)
        return stream;
    // No free function is given, so destroying the stream leaves the file to the caller.
    OpenJpeg().opj_stream_set_user_data(stream.get(), &state, nullptr);
    if (input) {
        // The length is counted from start, like the seek offsets. An unknown size, or a file
        // already at its end, gives 0.
        const long size = state.file->Size();
        OpenJpeg().opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(size > state.start ? size - state.start : 0));
        OpenJpeg().opj_stream_set_read_function(stream.get(), ReadFn);
    } else {
        OpenJpeg().opj_stream_set_write_function(stream.get(), WriteFn);
    }
    OpenJpeg().opj_stream_set_skip_function(stream.get(), SkipFn);
    OpenJpeg().opj_stream_set_seek_function(stream.get(), SeekFn);
    return stream;
}

void SilenceCodec(opj_codec_t* codec)
{
    OpenJpeg().opj_set_error_handler(codec, Quiet, nullptr);
    OpenJpeg().opj_set_warning_handler(codec, Quiet, nullptr);
    OpenJpeg().opj_set_info_handler(codec, Quiet, nullptr);
}

PxJasColour ColourOf(const opj_image_t* img)
{
    switch (img->color_space) {
    case OPJ_CLRSPC_SRGB: return PxJasColour::Rgb;
    case OPJ_CLRSPC_GRAY: return PxJasColour::Grey;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: return PxJasColour::Ycc;
    case OPJ_CLRSPC_CMYK: return PxJasColour::Cmyk;
    default:
        // Subsampled colour difference components without a colour space are YCbCr.
        if (img->numcomps >= 3 && (img->comps[1].dx > 1 || img->comps[1].dy > 1))
            return PxJasColour::Ycc;
        return PxJasColour::Unknown;
    }
}

} // namespace

// image.format must be set by the caller, as it picks the codec: 11 for JP2, anything else for a
// bare codestream. With headerOnly, or with more than 64 components, the sizes are filled in and
// the samples stay empty, yet the result is success.
std::string PxJasReadOpenJpeg(PxFile* file, PxJasImage& image, bool headerOnly)
{
    if (!OpenJpeg().loaded)
        return kNoLibrary;
    StreamState state{file, file->Tell()};
    Stream stream = OpenStream(state, true);
    if (!stream)
        return kNoStream;
    Codec codec(OpenJpeg().opj_create_decompress(image.format == 11 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        return kCannotLoad;
    SilenceCodec(codec.get());
    opj_dparameters_t params;
    OpenJpeg().opj_set_default_decoder_parameters(&params);
    opj_image_t* raw = nullptr;
    if (!OpenJpeg().opj_setup_decoder(codec.get(), &params) || !OpenJpeg().opj_read_header(stream.get(), codec.get(), &raw))
        return kCannotLoad;
    Image img(raw);
    if (!img || img->numcomps == 0)
        return kCannotLoad;

    // Sizes come from the file: bounded before OpenJPEG allocates the samples.
    uint64_t total = 0;
    image.colour = ColourOf(img.get());
    image.comps.resize(img->numcomps);
    for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
        const opj_image_comp_t& c = img->comps[i];
        // 31 bits is the most an unsigned sample can have and still fit the int32_t it is stored
        // in.
        if (c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0)
            return kCannotLoad;
        total += uint64_t(c.w) * c.h;
        PxJasComponent& out = image.comps[i];
        out.width = c.w;
        out.height = c.h;
        out.dx = c.dx;
        out.dy = c.dy;
        out.precision = int(c.prec);
        out.isSigned = c.sgnd != 0;
        out.isAlpha = c.alpha != 0;
    }
    if (headerOnly)
        return {};
    if (img->numcomps > 64)
        return {};   // the caller refuses that many components
    if (total > kMaxTotalSamples)
        return kCannotLoad;
    if (!OpenJpeg().opj_decode(codec.get(), stream.get(), img.get()) || !OpenJpeg().opj_end_decompress(codec.get(), stream.get()))
        return kCannotLoad;
    // Each component is moved out and OpenJPEG's copy freed at once, so at most one
    // component is held twice.
    for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
        opj_image_comp_t& c = img->comps[i];
        // The sizes were copied before decoding; they are compared again because the assign below
        // reads w * h samples from c.data.
        if (!c.data || c.w != image.comps[i].width || c.h != image.comps[i].height)
            return kCannotLoad;
        image.comps[i].data.assign(c.data, c.data + size_t(c.w) * c.h);
        OpenJpeg().opj_image_data_free(c.data);
        // Without this the ImageCloser would free the samples a second time.
        c.data = nullptr;
    }
    return {};
}

// Expects one or three components, all of the first one's size, with unsigned 8-bit samples. No
// data vector may hold more than width * height values, since the copy below goes into buffers of
// that size.
std::string PxJasWriteOpenJpeg(PxFile* file, const PxJasImage& image, double rate)
{
    if (!OpenJpeg().loaded)
        return kNoLibrary;
    const PxJasComponent& c0 = image.comps[0];
    std::vector<opj_image_cmptparm_t> parms(image.comps.size());
    for (opj_image_cmptparm_t& p : parms) {
        p = opj_image_cmptparm_t{};
        p.dx = p.dy = 1;
        p.w = c0.width;
        p.h = c0.height;
        p.prec = 8;
        p.sgnd = 0;
    }
    const bool rgb = image.comps.size() == 3;
    Image img(OpenJpeg().opj_image_create(OPJ_UINT32(parms.size()), parms.data(), rgb ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!img)
        return kCreateFailed;
    img->x0 = img->y0 = 0;
    img->x1 = c0.width;
    img->y1 = c0.height;
    for (size_t i = 0; i < image.comps.size(); ++i)
        std::copy(image.comps[i].data.begin(), image.comps[i].data.end(), img->comps[i].data);

    opj_cparameters_t params;
    OpenJpeg().opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // Makes the encoder go by tcp_rates, which holds compression ratios: a rate of 0.1 becomes 10,
    // and 0 sets no limit.
    params.cp_disto_alloc = 1;
    // The rate is the share of the uncompressed size to keep; 1 or more is lossless.
    params.tcp_rates[0] = (rate > 0 && rate < 1) ? float(1.0 / rate) : 0.0f;
    // Picks the reversible wavelet; the irreversible one would lose data even with no rate limit.
    params.irreversible = 0;
    // The colour transform works on three components, so it is off for grey.
    params.tcp_mct = rgb ? 1 : 0;
    // Each further resolution halves the picture, so the count follows the shorter side: 20 goes
    // through 20, 10, 5 and 2 and gives 5. From 32 up the cap of 6 holds.
    int resolutions = 1;
    for (uint32_t side = std::min(c0.width, c0.height); side >= 2 && resolutions < 6; side /= 2)
        ++resolutions;
    params.numresolution = resolutions;

    StreamState state{file, file->Tell()};
    Stream stream = OpenStream(state, false);
    if (!stream)
        return kNoOutStream;
    Codec codec(OpenJpeg().opj_create_compress(image.format == 11 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        return kCannotEncode;
    SilenceCodec(codec.get());
    // The library needs this order, and the chain stops at the first failure. Bytes already sent
    // through WriteFn then stay in the file.
    if (!OpenJpeg().opj_setup_encoder(codec.get(), &params, img.get()) ||
        !OpenJpeg().opj_start_compress(codec.get(), img.get(), stream.get()) || !OpenJpeg().opj_encode(codec.get(), stream.get()) ||
        !OpenJpeg().opj_end_compress(codec.get(), stream.get()))
        return kCannotEncode;
    return {};
}

// JPEG reading and writing through libjpeg (API 62) over PxFile streams. libjpeg reports fatal
// errors by a long jump: the functions that hold a jump target own no object with a destructor,
// and nothing libjpeg raises leaves this file.
#include "PxImageJPG.h"

#include "JpegCoefficientStore.h"
#include "PxExifInfo.h"
#include "PxRowIterator.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

constexpr char ERR_NOT_RGB_OR_GREY[] = "JPEG can save only RGB or GreyScale images";
// Large enough that reading a photo costs a few dozen system calls, not one every 4 KB.
constexpr size_t kTransferBufferSize = size_t(64) << 10;
// libjpeg may use this much for its own buffers (progressive coefficients); more is refused.
constexpr long kMaxLibjpegMemory = 1L << 30;
// The same ceiling on unpadded pixel data as PxImage::Create, checked before libjpeg allocates.
constexpr uint64_t kMaxPixelBits = uint64_t(1) << 31;

// pub must stay the first member: libjpeg hands back a pointer to it, and ErrorExit casts that
// pointer to the whole struct. buffer must have room for 256 bytes.
struct PxJpgErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf setjmp_buffer;
    char* buffer;
};

// libjpeg does not expect error_exit to return, so this jumps to the setjmp of DecodeRows or
// EncodeRows, which cleans up and returns false. The message is stored before the jump.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<PxJpgErrorMgr*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    err->pub.format_message(cinfo, text);
    strncpy(err->buffer, text, 255);
    // strncpy adds no terminator when the text has 255 characters or more.
    err->buffer[255] = 0;
    longjmp(err->setjmp_buffer, 1);
}

void InstallErrorManager(PxJpgErrorMgr& err, char* buffer)
{
    // jpeg_std_error fills in all the handlers, so error_exit has to be replaced after it. The
    // jump target is not armed here; the caller does that before its first libjpeg call.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.buffer = buffer;
}

bool WithinPixelLimit(uint64_t width, uint64_t height, uint64_t bpp)
{
    // The 64-bit product cannot overflow for JPEG dimensions. 10000 x 8000 at 24 bits is
    // 1,920,000,000 and passes; 10000 x 9000 is 2,160,000,000, above 2^31, and is refused.
    return width * height * bpp <= kMaxPixelBits;
}

}  // namespace

// The stream glue: libjpeg's destination and source managers over one PxFile.
class PxImageJPG::PxFileJpg : public jpeg_destination_mgr, public jpeg_source_mgr {
public:
    // Sets up both directions, but they share one buffer, so an object serves either a read or a
    // write. The PxFile is borrowed and must outlive this object.
    explicit PxFileJpg(PxFile* pFile) : m_pFile(pFile), m_pBuffer(new BYTE[kTransferBufferSize])
    {
        init_destination = InitDestination;
        empty_output_buffer = EmptyOutputBuffer;
        term_destination = TermDestination;
        next_output_byte = nullptr;
        free_in_buffer = 0;

        init_source = InitSource;
        fill_input_buffer = FillInputBuffer;
        skip_input_data = SkipInputData;
        resync_to_restart = jpeg_resync_to_restart;
        term_source = TermSource;
        next_input_byte = nullptr;
        // With no bytes on hand, libjpeg calls FillInputBuffer at its first read.
        bytes_in_buffer = 0;
    }
    ~PxFileJpg() { delete[] m_pBuffer; }
    // The file ended before libjpeg had the whole picture.
    bool CutShort() const { return m_bCutShort; }
    // A copy would delete the same buffer a second time.
    PxFileJpg(const PxFileJpg&) = delete;
    PxFileJpg& operator=(const PxFileJpg&) = delete;

private:
    // The cast must be static_cast: the two libjpeg managers are separate base classes at
    // different offsets, and the cast adjusts the pointer from the base to the whole object.
    static PxFileJpg* Of(j_compress_ptr cinfo) { return static_cast<PxFileJpg*>(cinfo->dest); }
    static PxFileJpg* Of(j_decompress_ptr cinfo) { return static_cast<PxFileJpg*>(cinfo->src); }

    static void InitDestination(j_compress_ptr cinfo)
    {
        PxFileJpg* self = Of(cinfo);
        self->next_output_byte = self->m_pBuffer;
        self->free_in_buffer = kTransferBufferSize;
    }

    static boolean EmptyOutputBuffer(j_compress_ptr cinfo)
    {
        PxFileJpg* self = Of(cinfo);
        // The whole buffer is written without a look at free_in_buffer, because libjpeg calls this
        // when the buffer is full. A short write raises an error, and ERREXIT does not come back.
        if (self->m_pFile->Write(self->m_pBuffer, 1, kTransferBufferSize) != kTransferBufferSize)
            ERREXIT(cinfo, JERR_FILE_WRITE);
        self->next_output_byte = self->m_pBuffer;
        self->free_in_buffer = kTransferBufferSize;
        return TRUE;
    }

    static void TermDestination(j_compress_ptr cinfo)
    {
        PxFileJpg* self = Of(cinfo);
        // The part still unwritten: with 60000 bytes free of 65536, the last 5536 go out. A count
        // of 0 skips the write.
        const size_t count = kTransferBufferSize - self->free_in_buffer;
        if (count > 0 && self->m_pFile->Write(self->m_pBuffer, 1, count) != count)
            ERREXIT(cinfo, JERR_FILE_WRITE);
        // Flushing here turns a late write failure into a libjpeg error while EncodeRows can still
        // catch it, so Encode returns false.
        if (!self->m_pFile->Flush() || self->m_pFile->Error())
            ERREXIT(cinfo, JERR_FILE_WRITE);
    }

    // The flag lets FillInputBuffer tell an empty file, which is fatal, from one that ends too
    // early, which gives a warning and a partial picture.
    static void InitSource(j_decompress_ptr cinfo) { Of(cinfo)->m_bStartOfFile = true; }

    static boolean FillInputBuffer(j_decompress_ptr cinfo)
    {
        PxFileJpg* self = Of(cinfo);
        size_t nbytes = self->m_pFile->Read(self->m_pBuffer, 1, kTransferBufferSize);
        if (nbytes == 0) {
            if (self->m_bStartOfFile)
                ERREXIT(cinfo, JERR_INPUT_EMPTY);
            // A file cut short ends with a fake end-of-image marker; libjpeg fills the rest.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            // DecodeRows reads this after the last row to mark the picture incomplete. The warning
            // itself does not jump.
            self->m_bCutShort = true;
            self->m_pBuffer[0] = 0xFF;
            self->m_pBuffer[1] = JPEG_EOI;
            nbytes = 2;
        }
        self->next_input_byte = self->m_pBuffer;
        self->bytes_in_buffer = nbytes;
        self->m_bStartOfFile = false;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr cinfo, long num_bytes)
    {
        if (num_bytes <= 0)
            return;
        PxFileJpg* self = Of(cinfo);
        // Skipping 100000 bytes with 40000 on hand leaves 60000; after a refill of 65536 the
        // pointer moves on by 60000 and 5536 remain. Past the end of the file a refill still gives
        // two bytes, so the loop ends.
        while (num_bytes > long(self->bytes_in_buffer)) {
            num_bytes -= long(self->bytes_in_buffer);
            FillInputBuffer(cinfo);
        }
        self->next_input_byte += num_bytes;
        self->bytes_in_buffer -= size_t(num_bytes);
    }

    // Bytes read ahead are not given back: after a decode the file stands where the last block
    // read ended, not at the end of the image.
    static void TermSource(j_decompress_ptr) {}

    PxFile* m_pFile;
    BYTE* m_pBuffer;
    bool m_bStartOfFile = false;
    bool m_bCutShort = false;

    friend class PxImageJPG;
};

PxImageJPG::PxImageJPG() : PxImage(PXIMAGE_FORMAT_JPG) {}

PxImageJPG::~PxImageJPG()
{
    delete m_exif;
}

bool PxImageJPG::DecodeExif(PxFile* hFile)
{
    delete m_exif;
    m_exif = nullptr;
    // A kept object reads many files: nothing of an earlier file may stay in the summary.
    m_exifinfo = PxExifSummary{};
    // The reader gets the address of m_exifinfo, so the summary must live as long as m_exif. The
    // object is kept after the read because Encode uses it to carry the EXIF data over.
    m_exif = new (std::nothrow) PxExifInfo(&m_exifinfo);
    if (!m_exif || !hFile)
        return false;
    const long pos = hFile->Tell();
    m_exif->DecodeExif(hFile, EXIF_PARSE_BLOCK);
    // Back to where the caller had the file, since libjpeg reads the same bytes from there in
    // Decode.
    hFile->Seek(pos, SEEK_SET);
    return m_exifinfo.IsExif;
}

bool PxImageJPG::Decode(FILE* hFile)
{
    PxIOFile file(hFile);
    return Decode(&file);
}

bool PxImageJPG::Encode(FILE* hFile)
{
    PxIOFile file(hFile);
    return Encode(&file);
}

bool PxImageJPG::DecodeExif(FILE* hFile)
{
    PxIOFile file(hFile);
    return DecodeExif(&file);
}

// EXIF data takes precedence: when the file has it, the frame header's density is not consulted,
// even if the EXIF resolution is zero and the DPI stays as it was.
void PxImageJPG::SetResolution(const jpeg_decompress_struct& cinfo, bool bExif)
{
    if (bExif) {
        if (m_exifinfo.Xresolution != 0 && m_exifinfo.ResolutionUnit != 0)
            SetXDPI(long(m_exifinfo.Xresolution / m_exifinfo.ResolutionUnit));
        if (m_exifinfo.Yresolution != 0 && m_exifinfo.ResolutionUnit != 0)
            SetYDPI(long(m_exifinfo.Yresolution / m_exifinfo.ResolutionUnit));
        return;
    }
    switch (cinfo.density_unit) {
    // Unit 0 gives just a pixel aspect ratio, so the horizontal DPI stays and the vertical one
    // follows: 96 DPI with densities 1 and 2 gives 192.
    case 0:
        if (cinfo.X_density > 0 && cinfo.Y_density > 0)
            SetYDPI(long(GetXDPI() * cinfo.Y_density / cinfo.X_density));
        break;
    // Dots per centimetre, rounded to the nearest DPI: 118 x 2.54 + 0.5 = 300.22, which gives 300.
    case 2:
        SetXDPI(long(std::floor(cinfo.X_density * 2.54 + 0.5)));
        SetYDPI(long(std::floor(cinfo.Y_density * 2.54 + 0.5)));
        break;
    default:
        SetXDPI(cinfo.X_density);
        SetYDPI(cinfo.Y_density);
        break;
    }
}

namespace {

// Everything the decoder's jump target needs; plain data only.
struct JpgDecodeJob {
    jpeg_decompress_struct cinfo;
    PxJpgErrorMgr jerr;
    jpegcoef::Store coefficients;
};

// Every way out of DecodeRows passes through here once. The decompressor goes before the
// coefficient store that was installed in it.
void EndDecode(JpgDecodeJob& job)
{
    jpeg_destroy_decompress(&job.cinfo);
    jpegcoef::Release(job.coefficients);
}

// Must run after jpeg_read_header, which sets the defaults overridden here, and before the output
// dimensions are calculated.
void ApplyDecodeOptions(jpeg_decompress_struct& cinfo, DWORD opt, BYTE quality, int dither, BYTE scale)
{
    if (opt & JPG_OPT_GRAY_DECODE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    // When quantising, the quality setting serves as the number of colours: 64 asks for a palette
    // of at most 64 entries.
    if (opt & JPG_OPT_QUANTIZE) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = quality;
    }
    if (opt & JPG_OPT_DITHER)
        cinfo.dither_mode = J_DITHER_MODE(dither);
    if (opt & JPG_OPT_ONEPASS)
        cinfo.two_pass_quantize = FALSE;
    if (opt & JPG_OPT_NOSMOOTH)
        cinfo.do_fancy_upsampling = FALSE;
    // libjpeg-turbo reads a denominator of 0 as a scale of 2 where release 6b gave full size.
    cinfo.scale_num = 1;
    // A scale of 4 turns 1600 x 1200 into 400 x 300.
    cinfo.scale_denom = scale ? scale : 1;
    // Three-component output arrives in the DIB's blue-green-red order straight away.
    if (cinfo.out_color_space == JCS_RGB && !cinfo.quantize_colors)
        cinfo.out_color_space = JCS_EXT_BGR;
}

// CMYK as Adobe writes it (inverted): each colour is the product of its sample with black.
void CmykToBgr(const JSAMPLE* src, BYTE* dst, DWORD width)
{
    for (DWORD x = 0; x < width; x++, src += 4, dst += 3) {
        // Samples 200, 100, 50 with black 128 give blue 128 x 50 / 255 = 25, green 50 and red 100.
        // The order is reversed because the DIB stores blue first.
        dst[0] = BYTE(src[3] * src[2] / 255);
        dst[1] = BYTE(src[3] * src[1] / 255);
        dst[2] = BYTE(src[3] * src[0] / 255);
    }
}

}  // namespace

// The stream and the job live in this frame, outside the function that holds the jump target: the
// stream's destructor runs normally after an error, and the job's contents remain valid after the
// jump.
bool PxImageJPG::Decode(PxFile* hFile)
{
    if (!hFile)
        return Fail(PXERR_NULL_FILE);
    const bool bExif = DecodeExif(hFile);
    PxFileJpg src(hFile);
    JpgDecodeJob job;
    return DecodeRows(&job, &src, bExif);
}

bool PxImageJPG::DecodeRows(void* decodeJob, PxFileJpg* src, bool bExif)
{
    JpgDecodeJob& job = *static_cast<JpgDecodeJob*>(decodeJob);
    jpeg_decompress_struct& cinfo = job.cinfo;
    PxJpgErrorMgr& jerr = job.jerr;
    InstallErrorManager(jerr, m_info.szLastError);
    cinfo.err = &jerr.pub;
    // Emptied before the jump target is armed, because the error branch releases it whatever stage
    // was reached.
    job.coefficients = jpegcoef::Store{};
    if (setjmp(jerr.setjmp_buffer)) {
        EndDecode(job);
        return false;
    }
    // This clears the struct but keeps err, so err is set before it, and the memory limit and src
    // after it.
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    jpegcoef::Install(&cinfo, job.coefficients, size_t(kMaxLibjpegMemory));
    cinfo.src = src;
    jpeg_read_header(&cinfo, TRUE);

    ApplyDecodeOptions(cinfo, GetCodecOption(PXIMAGE_FORMAT_JPG), GetJpegQuality(), m_nDither, GetJpegScale());
    jpeg_calc_output_dimensions(&cinfo);
    // An escape value of -1 asks for the dimensions alone. They are the scaled ones, and no pixels
    // are decoded.
    if (GetEscape() == -1) {
        m_head.biWidth = long(cinfo.output_width);
        m_head.biHeight = long(cinfo.output_height);
        m_info.dwType = PXIMAGE_FORMAT_JPG;
        EndDecode(job);
        return true;
    }
    const int components = cinfo.out_color_components;
    // out_color_components counts channels before quantising, so a colour picture is measured at
    // 24 bits even if it will end up with a palette.
    if (!WithinPixelLimit(cinfo.output_width, cinfo.output_height, components >= 3 ? 24 : 8)) {
        Fail(PXERR_MAX_MEMORY);
        EndDecode(job);
        return false;
    }

    jpeg_start_decompress(&cinfo);
    // Four-component output also becomes 24 bits, as CmykToBgr reduces it to three; quantised and
    // grey output has one component and gets 8.
    const DWORD bpp = cinfo.output_components >= 3 ? 24 : 8 * cinfo.output_components;
    // Jumping reuses the clean-up of the error branch without writing a libjpeg message.
    if (!Create(cinfo.output_width, cinfo.output_height, bpp, PXIMAGE_FORMAT_JPG))
        longjmp(jerr.setjmp_buffer, 1);
    SetResolution(cinfo, bExif);

    const bool bCmyk = cinfo.output_components == 4 && !cinfo.quantize_colors;
    if (cinfo.quantize_colors) {
        // The colour map exists only after jpeg_start_decompress. Quantised output was left in RGB
        // order, so rows 0, 1 and 2 are red, green and blue; a grey map has just the first.
        SetPaletteChannels(DWORD(cinfo.actual_number_of_colors), cinfo.colormap[0],
                           cinfo.out_color_components > 1 ? cinfo.colormap[1] : nullptr,
                           cinfo.out_color_components > 2 ? cinfo.colormap[2] : nullptr);
        SetImportantColors(DWORD(cinfo.actual_number_of_colors));
    } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
        SetGrayRamp();
    }

    // Taken from libjpeg's own pool, so jpeg_destroy_decompress frees it even after a jump, which
    // would skip a C++ destructor.
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   cinfo.output_width * cinfo.output_components, 1);
    PxRowIterator iter(this);
    iter.StartAtTop();
    while (cinfo.output_scanline < cinfo.output_height) {
        // A non-zero escape value set during the decode cancels it, and Decode returns false.
        if (GetEscape())
            longjmp(jerr.setjmp_buffer, 1);
        BYTE* pRow = iter.GetRow();
        if (bCmyk) {
            jpeg_read_scanlines(&cinfo, buffer, 1);
            CmykToBgr(buffer[0], pRow, cinfo.output_width);
        } else {
            // The DIB row is at least as long as one output line: libjpeg writes straight into it.
            JSAMPROW rows[1] = {pRow};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        iter.NextRowDown();
    }
    jpeg_finish_decompress(&cinfo);
    EndDecode(job);
    // A file cut short still counts as decoded: the result is true, with the incomplete mark and a
    // warning.
    if (src->CutShort()) {
        SetIncomplete(true);
        SetLastError(PXWARN_INCOMPLETE);
    }
    return true;
}

namespace {

struct JpgEncodeJob {
    jpeg_compress_struct cinfo;
    PxJpgErrorMgr jerr;
};

// Must run between jpeg_set_defaults and jpeg_start_compress. The grey switch precedes the
// progressive script and the sampling test because it resets the components and leaves just one.
void ApplyEncodeOptions(jpeg_compress_struct& cinfo, DWORD opt, int smoothing, int quality)
{
    if (opt & JPG_OPT_ARITHMETIC)
        cinfo.arith_code = TRUE;
    if (opt & JPG_OPT_OPTIMIZE)
        cinfo.optimize_coding = TRUE;
    if (opt & JPG_OPT_GRAY_ENCODE)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (opt & JPG_OPT_SMOOTHING)
        cinfo.smoothing_factor = smoothing;
    jpeg_set_quality(&cinfo, quality, (opt & JPG_OPT_BASELINE) ? TRUE : FALSE);
    if (opt & JPG_OPT_PROGRESSIVE)
        jpeg_simple_progression(&cinfo);
    // Only the brightness factors change; the colour components stay at 1 x 1. With 4:2:2 a 640 x
    // 480 picture keeps 320 x 480 colour samples. If both bits are set, 4:4:4 wins, being applied
    // last.
    if (cinfo.num_components >= 3) {
        if (opt & JPG_OPT_SUBSAMPLE_422) {
            cinfo.comp_info[0].h_samp_factor = 2;
            cinfo.comp_info[0].v_samp_factor = 1;
        }
        if (opt & JPG_OPT_SUBSAMPLE_444) {
            cinfo.comp_info[0].h_samp_factor = 1;
            cinfo.comp_info[0].v_samp_factor = 1;
        }
    }
}

// A grey image of 1 or 4 bits per pixel goes out as one byte per sample (its palette is the
// identity ramp, so the index is the grey level).
void UnpackGreyRow(const BYTE* src, BYTE* dst, DWORD width, WORD bpp)
{
    // The leftmost pixel sits in the high bits. At 4 bits, byte 0xA7 gives 10 and then 7; at 1
    // bit, pixel 10 is byte 1 shifted right by 5.
    for (DWORD x = 0; x < width; x++) {
        if (bpp == 4)
            dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
        else
            dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

}  // namespace

bool PxImageJPG::Encode(PxFile* hFile)
{
    if (EncodeSafeCheck(hFile))
        return false;
    // EncodeRows sends palette indexes as grey samples, which a coloured palette would make
    // meaningless.
    if (IsIndexed() && !IsGrayScale())
        return Fail(ERR_NOT_RGB_OR_GREY);

    // The EXIF step below goes back to this position, so with EXIF data held the file must be
    // seekable and readable as well as writable.
    const long pos = hFile->Tell();
    bool bOk;
    {
        PxFileJpg dest(hFile);
        JpgEncodeJob job;
        bOk = EncodeRows(job.cinfo, &dest, &job.jerr);
    }
    if (!bOk)
        return false;

    // Applies when this object read a file with EXIF data before. The JPEG just written is parsed
    // again from its start, then written over from the same place together with the kept EXIF
    // data.
    if (m_exif && m_exifinfo.IsExif) {
        m_exif->DiscardNonExifSections();
        hFile->Seek(pos, SEEK_SET);
        m_exif->DecodeExif(hFile, EXIF_KEEP_IMAGE);
        hFile->Seek(pos, SEEK_SET);
        m_exif->EncodeExif(hFile);
    }
    return true;
}

bool PxImageJPG::EncodeRows(jpeg_compress_struct& cinfo, PxFileJpg* dest, void* errmgr)
{
    PxJpgErrorMgr& jerr = *static_cast<PxJpgErrorMgr*>(errmgr);
    InstallErrorManager(jerr, m_info.szLastError);
    cinfo.err = &jerr.pub;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    cinfo.dest = dest;

    const bool bGrey = IsIndexed();
    cinfo.image_width = GetWidth();
    cinfo.image_height = GetHeight();
    cinfo.input_components = bGrey ? 1 : 3;
    cinfo.in_color_space = bGrey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on in_color_space, so that is set before; the options and the density
    // come after, or they would be reset.
    jpeg_set_defaults(&cinfo);
    ApplyEncodeOptions(cinfo, GetCodecOption(PXIMAGE_FORMAT_JPG), m_nSmoothing, GetJpegQuality());
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(GetXDPI());
    cinfo.Y_density = UINT16(GetYDPI());

    jpeg_start_compress(&cinfo, TRUE);
    const bool bUnpack = bGrey && GetBpp() < 8;
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   GetRowSize() + GetWidth() + 8, 1);
    PxRowIterator iter(this);
    iter.StartAtTop();
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows go to libjpeg as they are: the picture being written is never changed.
        JSAMPROW rows[1] = {iter.GetRow()};
        if (bUnpack) {
            // Rows below 8 bits are widened into the pool buffer, and libjpeg is pointed at that
            // instead of the picture's row.
            UnpackGreyRow(iter.GetRow(), buffer[0], GetWidth(), GetBpp());
            rows[0] = buffer[0];
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
        iter.NextRowDown();
    }
    // Finishing writes out the rest of the buffer through TermDestination, and a failure there
    // still jumps to the branch above, so the struct is destroyed only afterwards.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

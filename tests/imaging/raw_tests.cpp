// Camera RAW: a small DNG written here with libtiff decodes through LibRaw to dcraw's picture
// within one level, also when a preview comes first; other files are refused with their texts,
// and RAW is never written. LibRaw reads in the decoder process: a file that brings the library
// down, and a decoder process that dies, hangs or answers nonsense, fail the one read with a
// message. A plain TIFF that only names a camera is read as the TIFF it is.
#include "FormatTestKit.h"
#include "PxIsolatedDecoder.h"
#include "support/DngWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

using namespace fmtkit;
using namespace dngwriter;

namespace {

// A 96 x 64 DNG with the mosaic in its first directory; orientation 6 turns it on display.
std::string MakeDng(const std::string& name, int orientation)
{
    const std::string path = Scratch(name);
    return WriteDng(path, 96, 64, orientation) ? path : std::string();
}

// The layout cameras write: the first directory is a small 8-bit RGB preview carrying the camera
// tags, and the mosaic sits in a sub-directory it points to.
std::string MakePreviewFirstDng(const std::string& name)
{
    const std::string path = Scratch(name);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return {};
    const uint32_t pw = 24, ph = 16;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, pw);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, ph);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, ph);
    CameraTags(t);
    uint64_t subOffset = 0;
    TIFFSetField(t, TIFFTAG_SUBIFD, 1, &subOffset);
    std::vector<uint8_t> row(pw * 3, 128);
    for (uint32_t y = 0; y < ph; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFWriteDirectory(t);   // the next directory written becomes the sub-directory
    WriteMosaic(t, 96, 64, 1);
    TIFFClose(t);
    return path;
}

TEST(Raw, SmallDngDecodesCloseToDcraw)
{
    const std::string dng = MakeDng("scene.dng", 1);
    ASSERT_FALSE(dng.empty());
    const std::string ref = Scratch("scene-dcraw.ppm");
    ASSERT_EQ(Sh("dcraw -q 0 -c '" + dng + "' > '" + ref + "'"), 0);
    const Raster expected = ReadPnm(ref);
    ASSERT_GT(expected.w, 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_UNKNOWN));   // found by content
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_RAW);
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_TRUE(Near(FromImage(img), expected, 1));
}

TEST(Raw, PreviewFirstDngIsReadAsRawNotAsItsPreview)
{
    const std::string dng = MakePreviewFirstDng("preview-first.dng");
    ASSERT_FALSE(dng.empty());
    // The independent tools agree on the layout: libtiff sees the preview first, dcraw the mosaic.
    ASSERT_EQ(Sh("tiffinfo '" + dng + "' 2>/dev/null | grep -q 'Image Width: 24 Image Length: 16'"), 0);
    const std::string ref = Scratch("preview-first-dcraw.ppm");
    ASSERT_EQ(Sh("dcraw -q 0 -c '" + dng + "' > '" + ref + "'"), 0);
    const Raster expected = ReadPnm(ref);
    ASSERT_EQ(expected.w, 96);

    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_RAW);
    EXPECT_EQ(img.GetWidth(), 96u);
    EXPECT_EQ(img.GetHeight(), 64u);
    EXPECT_TRUE(Near(FromImage(img), expected, 1));

    // Plain TIFF files still go to the TIFF reader.
    const std::string tif = Scratch("plain.tif");
    ASSERT_EQ(Sh("convert -size 40x30 gradient:red-blue -depth 16 '" + tif + "'"), 0);
    PxImage plain;
    ASSERT_TRUE(Loads(plain, tif, PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(plain.GetType(), PXIMAGE_FORMAT_TIF);
}

TEST(Raw, TurnedCameraSwapsWidthAndHeight)
{
    const std::string dng = MakeDng("turned.dng", 6);
    PxImage head;
    head.SetEscape(-1);
    ASSERT_TRUE(head.Load(dng.c_str(), PXIMAGE_FORMAT_RAW)) << head.GetLastError();
    EXPECT_EQ(head.GetWidth(), 64u);
    EXPECT_EQ(head.GetHeight(), 96u);
    EXPECT_FALSE(head.IsValid());
    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_RAW));
    EXPECT_EQ(img.GetWidth(), 64u);
    EXPECT_EQ(img.GetHeight(), 96u);
    const std::string ref = Scratch("turned-dcraw.ppm");
    ASSERT_EQ(Sh("dcraw -q 0 -c '" + dng + "' > '" + ref + "'"), 0);
    EXPECT_TRUE(Near(FromImage(img), ReadPnm(ref), 1));
}

TEST(Raw, OtherFilesAreRefusedAndRawIsNeverWritten)
{
    const std::string jpg = Scratch("plain.jpg");
    ASSERT_EQ(Sh("convert -size 40x30 gradient:red-blue '" + jpg + "'"), 0);
    PxImage img;
    EXPECT_FALSE(DecodeBytes(img, ReadBytes(jpg), PXIMAGE_FORMAT_RAW));
    EXPECT_STREQ(img.GetLastError(), "PxImageRAW: not a raw image");

    PxImage pic(4, 4, 24);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(pic.Encode(&out, PXIMAGE_FORMAT_RAW));
    EXPECT_STREQ(pic.GetLastError(), "Save RAW not supported");
}

// A camera file whose data ends early, as a copy stopped short leaves it, is refused as cut short:
// cut inside its first directory, or with the mosaic running past the end of the file.
TEST(Raw, FilesCutShortAreRefusedAsIncomplete)
{
    const std::string dng = MakeDng("cut-source.dng", 1);
    ASSERT_FALSE(dng.empty());
    const std::vector<unsigned char> whole = ReadBytes(dng);
    std::vector<unsigned char> header(whole.begin(), whole.begin() + 40);
    std::vector<unsigned char> mosaicPastEnd = whole;
    // The mosaic's one strip (StripOffsets, a LONG in the first directory) moved to start half
    // its length before the end.
    auto u16 = [&](size_t at) { return uint32_t(whole[at] | whole[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    bool moved = false;
    for (uint32_t i = 0, ifd = u32(4), n = u16(ifd); i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (u16(e) != 273 || u16(e + 2) != 4 || u32(e + 4) != 1)
            continue;
        const uint32_t at = uint32_t(whole.size() - 96 * 64 * 2 / 2);
        for (int j = 0; j < 4; ++j)
            mosaicPastEnd[e + 8 + j] = BYTE(at >> (8 * j));
        moved = true;
    }
    ASSERT_TRUE(moved);
    for (const auto* bytes : {&header, &mosaicPastEnd}) {
        const std::string cut = Scratch("cut.dng");
        WriteBytes(cut, *bytes);
        PxImage img;
        EXPECT_FALSE(img.Load(cut.c_str(), PXIMAGE_FORMAT_RAW)) << bytes->size();
        EXPECT_STREQ(img.GetLastError(), "truncated RAW file") << bytes->size();
    }
}

// LibRaw 0.20 overflows a buffer on this file's model name and aborts, whatever it is called.
TEST(Raw, FileThatAbortsTheLibraryFailsWithAMessage)
{
    const std::string fixture = std::string(TESVAN_FIXTURES) + "/hasselblad-model-overflow.tif";
    const struct {
        const char* name;
        DWORD type;
    } cases[] = {
        {"overflow.tif", PXIMAGE_FORMAT_TIF}, {"overflow.3fr", PXIMAGE_FORMAT_UNKNOWN},
        {"overflow", PXIMAGE_FORMAT_UNKNOWN}, {"overflow.raw", PXIMAGE_FORMAT_RAW}};
    for (const auto& c : cases) {
        const std::string path = Scratch(c.name);
        ASSERT_EQ(Sh("cp '" + fixture + "' '" + path + "'"), 0);
        for (bool header : {false, true}) {
            PxImage img;
            img.SetEscape(header ? -1 : 0);
            EXPECT_FALSE(img.Load(path.c_str(), c.type)) << c.name;
            EXPECT_FALSE(img.IsValid()) << c.name;
            EXPECT_STRNE(img.GetLastError(), "") << c.name;
        }
    }
    PxImage raw;
    EXPECT_FALSE(raw.Load(fixture.c_str(), PXIMAGE_FORMAT_RAW));
    EXPECT_STREQ(raw.GetLastError(), PXERR_UNREADABLE);
}

// Decoder programs that fail in each way a wrecked process can: the read fails with the
// message, and the next read with the real decoder works.
TEST(Raw, BrokenDecoderProcessFailsTheReadOnly)
{
    const std::string dng = MakeDng("broken.dng", 1);
    ASSERT_FALSE(dng.empty());
    const std::string real = std::string(TESVAN_BINARY_DIR) + "/bin/" + PxIsolatedDecoder::kProgram;
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"garbage", "head -c 70000 /dev/urandom >&4"},
        {"dies", "kill -SEGV $$"},
        {"fails", "exit 1"},
        {"hangs", "exec sleep 60"},
        {"cut-short", "exec 5>&4; '" + real + "' 4>&1 | head -c 2000 >&5"},
        {"says-more", "exec 5>&4; { '" + real + "' 4>&1; echo more; } >&5"},
    };
    PxIsolatedDecoder::SetTimeLimit(2);
    for (const auto& c : cases) {
        const std::string script = Scratch(std::string("decoder-") + c.name);
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n" << c.script << "\n";
        }
        chmod(script.c_str(), 0755);
        PxIsolatedDecoder::SetProgram(script);
        PxImage img;
        EXPECT_FALSE(DecodeBytes(img, ReadBytes(dng), PXIMAGE_FORMAT_RAW)) << c.name;
        EXPECT_STREQ(img.GetLastError(), PXERR_UNREADABLE) << c.name;
        EXPECT_FALSE(img.IsValid()) << c.name;
    }
    PxIsolatedDecoder::SetProgram(Scratch("no-such-decoder"));
    PxImage missing;
    EXPECT_FALSE(missing.Load(dng.c_str(), PXIMAGE_FORMAT_RAW));
    EXPECT_STRNE(missing.GetLastError(), "");

    PxIsolatedDecoder::SetProgram("");
    PxIsolatedDecoder::SetTimeLimit(120);
    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_RAW));
    EXPECT_EQ(img.GetWidth(), 96u);
}

// A 16-bit grey TIFF with a camera's make and model: LibRaw would take it for that camera's
// sensor data (dcraw finds it corrupt); it reads as the grey picture ImageMagick sees, found by
// content under any name.
TEST(Raw, TiffNamingACameraReadsAsItsGreyPicture)
{
    for (const char* compression : {"none", "LZW", "Zip"}) {
        const std::string tif = Scratch(std::string("camera-named-") + compression);
        ASSERT_EQ(Sh("convert -size 64x48 gradient:black-white -rotate 90 -depth 16 -colorspace gray -compress " +
                     std::string(compression) + " tiff:'" + tif + "'"), 0);
        ASSERT_EQ(Sh("tiffset -s 271 Canon '" + tif + "' && tiffset -s 272 'Canon EOS 5D' '" + tif + "'"), 0);
        ASSERT_EQ(Sh("tiffinfo '" + tif + "' | grep -q 'Model: Canon EOS 5D'"), 0);
        const std::string ref = tif + ".ppm";
        ASSERT_EQ(Sh("convert tiff:'" + tif + "' -depth 8 '" + ref + "'"), 0);
        PxImage img;
        ASSERT_TRUE(Loads(img, tif, PXIMAGE_FORMAT_UNKNOWN)) << compression;
        EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_TIF) << compression;
        EXPECT_TRUE(Near(FromImage(img), ReadPnm(ref), 1)) << compression;
    }
}

} // namespace

// PxImage reading and writing by format id: Decode and Encode over streams, Load and Save on
// paths, and detection of the format by content.
#include "PxFormats.h"
#include "PxImageRAW.h"
#include "PxIsolatedDecoder.h"
#include "SafeSave.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The first bytes of a TIFF structure, which camera RAW files of most makers share.
bool StartsLikeTiff(PxFile* file)
{
    const long at = file->Tell();
    unsigned char head[4] = {};
    const bool got = file->Read(head, 1, 4) == 4;
    file->Seek(at, SEEK_SET);
    return got && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
}

// Runs one reader on a fresh format object that starts from the caller's settings; a reader
// that would hand the stream to an outside library reads it in the decoder process. Extra
// codec option bits may be given for the reader (content detection's).
std::unique_ptr<PxImage> TryReader(const PxFormatCodec& codec, const PxImage& settings, PxFile* file, DWORD id,
                                   bool& ok, DWORD extraOption = 0)
{
    std::unique_ptr<PxImage> format(codec.make());
    format->CopyInfo(settings);
    const DWORD option = format->GetCodecOption(codec.firstId);
    if (extraOption)
        format->SetCodecOption(option | extraOption, codec.firstId);
    format->FollowEscapeOf(&settings);
    if (PxIsolatedDecoder::Wants(codec, file))
        ok = PxIsolatedDecoder::Decode(codec, *format, file, id);
    else
        ok = codec.decode(*format, file, id);
    format->FollowEscapeOf(nullptr);
    if (extraOption)
        format->SetCodecOption(option, codec.firstId);
    return format;
}

} // namespace

bool PxImage::EncodeSafeCheck(PxFile* file)
{
    if (!file) {
        SetLastError(PXERR_NULL_FILE);
        return true;
    }
    if (!m_pDib) {
        SetLastError(PXERR_NULL_IMAGE);
        return true;
    }
    return false;
}

bool PxImage::Encode(PxFile* file, DWORD imagetype)
{
    const PxFormatCodec* codec = PxFindFormatCodec(imagetype);
    if (!codec)
        return Fail(PXERR_ENCODE_UNKNOWN);
    std::unique_ptr<PxImage> format(codec->make());
    format->Ghost(this);
    const bool ok = codec->encode(*format, file, imagetype);
    if (!ok)
        SetLastError(format->GetLastError());
    return ok;
}

bool PxImage::Decode(PxFile* file, DWORD imagetype)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);

    if (imagetype != PXIMAGE_FORMAT_UNKNOWN) {
        const PxFormatCodec* codec = PxFindFormatCodec(imagetype);
        if (!codec)
            return Fail(PXERR_DECODE_UNKNOWN);
        bool ok = false;
        std::unique_ptr<PxImage> format = TryReader(*codec, *this, file, imagetype, ok);
        if (ok)
            return Transfer(*format, true);
        SetLastError(format->GetLastError());
        if (codec->reportsFramesOnFailure)
            m_nNumFrames = format->m_nNumFrames;
        return false;
    }

    return DecodeByContent(file, false);
}

bool PxImage::DecodeByContent(PxFile* file, bool inProcessOnly)
{
    const long start = file->Tell();
    for (const PxFormatCodec& codec : PxFormatCodecs()) {
        if (inProcessOnly && PxIsolatedDecoder::Wants(codec, file))
            continue;
        // Camera RAW files (DNG, NEF, ARW, PEF ...) are TIFF files whose first directory is
        // usually a small preview: when LibRaw unpacks such a file as sound camera data, it
        // reads it before the TIFF reader would take the preview. Every other file keeps the
        // readers' order.
        if (codec.firstId == PXIMAGE_FORMAT_TIF && StartsLikeTiff(file) && !inProcessOnly) {
            const PxFormatCodec* raw = PxFindFormatCodec(PXIMAGE_FORMAT_RAW);
            bool ok = false;
            std::unique_ptr<PxImage> format =
                TryReader(*raw, *this, file, raw->detectId, ok, PxImageRAW::kCameraDataOnly);
            if (ok)
                return Transfer(*format, true);
            file->Seek(start, SEEK_SET);
        }
        bool ok = false;
        std::unique_ptr<PxImage> format = TryReader(codec, *this, file, codec.detectId, ok);
        if (ok)
            return Transfer(*format, true);
        file->Seek(start, SEEK_SET);
    }
    return Fail(PXERR_DECODE_UNKNOWN);
}

bool PxImage::Decode(FILE* fp, DWORD imagetype)
{
    PxIOFile file(fp);
    return Decode(fp ? &file : nullptr, imagetype);
}

bool PxImage::Encode(FILE* fp, DWORD imagetype)
{
    PxIOFile file(fp);
    return Encode(fp ? &file : nullptr, imagetype);
}

bool PxImage::Load(const char* filename, DWORD imagetype)
{
    if (!filename)
        return false;
    // After a reader failed in the decoder process (crashed, ran out of time, was stopped or
    // refused the file), the content detection does not start that process on the same bytes
    // again: only the readers of our own process try them.
    bool isolatedFailure = false;
    if (GetTypeIndexFromId(imagetype) != 0) {
        FILE* fp = fopen(filename, "rb");
        if (!fp)
            return false;
        PxIOFile file(fp);
        const PxFormatCodec* codec = PxFindFormatCodec(imagetype);
        const bool isolated = codec && PxIsolatedDecoder::Wants(*codec, &file);
        const bool ok = Decode(&file, imagetype);
        fclose(fp);
        if (ok)
            return true;
        isolatedFailure = isolated;
    }
    char typedError[sizeof(m_info.szLastError)];
    memcpy(typedError, m_info.szLastError, sizeof(typedError));

    FILE* fp = fopen(filename, "rb");
    if (!fp)
        return false;
    PxIOFile file(fp);
    const bool ok = DecodeByContent(&file, isolatedFailure);
    fclose(fp);
    if (!ok && imagetype != PXIMAGE_FORMAT_UNKNOWN)
        memcpy(m_info.szLastError, typedError, sizeof(typedError));
    return ok;
}

bool PxImage::Save(const char* filename, DWORD imagetype)
{
    if (!filename || !*filename)
        return false;
    // The picture is written beside the target and renamed over it only when writing
    // succeeded, so a failed save never destroys the file that was there. A link is written
    // through to its file and stays a link; what may not be written is refused. In a folder
    // that takes no new file, a file that may be written is written over in place, once the
    // new picture is complete.
    CSafeSave save(filename, CSafeSave::Locked::WriteInPlace);
    if (!save.IsOpen())
        return Fail(save.GetLastError().c_str());
    const bool encoded = Encode(save.Stream(), imagetype);
    if (!save.CheckStream() || (encoded && !save.Commit()))
        return Fail(save.GetLastError().c_str());
    return encoded;
}

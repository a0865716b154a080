#include "GifAnimation.h"

#include "PxImageGIF.h"
#include "SafeSave.h"

#include <algorithm>

namespace {
constexpr char kComment[] = "Tesvan 制作";
constexpr int kLoopForever = 0;
constexpr unsigned char kRestoreBackground = 2;
}  // namespace

double GifFrameDelaySeconds(long hundredths)
{
    double seconds = double(hundredths) / 100.0;
    return seconds <= 0 ? 0.05 : seconds;
}

unsigned long GifDelayHundredths(double seconds)
{
    // A GIF frame holds at most 65535 hundredths; a number typed or pasted beyond that (or
    // not a number at all) must not overflow the conversion.
    constexpr double kMostHundredths = 65535;
    if (!(seconds > 0))
        return 0;
    // The small allowance keeps a delay read as 0.29 s from coming back as 28 hundredths.
    return static_cast<unsigned long>(std::min(seconds * 100.0 + 1e-6, kMostHundredths));
}

double GifStoredDelaySeconds(double seconds)
{
    return double(GifDelayHundredths(seconds)) / 100.0;
}

bool WriteGifAnimation(const std::string& path, const std::vector<PxImage*>& frames, std::string& error)
{
    if (frames.empty()) {
        error = "没有可以保存的帧, 请先添加帧。";
        return false;
    }
    CSafeSave save(path);
    if (!save.IsOpen()) {
        error = save.GetLastError();
        return false;
    }
    PxImageGIF gif;
    gif.SetComment(kComment);
    gif.SetLoops(kLoopForever);
    gif.SetDisposalMethod(kRestoreBackground);
    const bool encoded = gif.Encode(save.Stream(), const_cast<PxImage**>(frames.data()), int(frames.size()), true);
    // A write error of the disk is the reason even when the encoder noticed it first.
    if (!save.CheckStream()) {
        error = save.GetLastError();
        return false;
    }
    if (!encoded) {
        error = *gif.GetLastError() ? gif.GetLastError() : "cannot write " + path;
        return false;
    }
    if (!save.Commit()) {
        error = save.GetLastError();
        return false;
    }
    return true;
}

// Test helpers of the codec tests: run the independent tools (ImageMagick, libjpeg-turbo's
// programs, gifsicle ...) and compare what they see with our pixels.
#pragma once

#include "PxFile.h"
#include "PxImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codectest {

// Pixels top-down as red, green, blue, alpha bytes.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
};

// A folder for this test program's files, removed when the program ends.
const std::string& TempDir();
std::string TempPath(const std::string& name);
// Runs a shell command line; true when it exited with 0.
bool Shell(const std::string& command);
// What the command printed on standard output.
std::string Capture(const std::string& command);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// ImageMagick's view of a file (append "[n]" to the path for one frame).
Rgba MagickPixels(const std::string& path);
// ImageMagick's frames of an animation after -coalesce.
std::vector<Rgba> MagickCoalesced(const std::string& path);
// A binary PGM or PPM (what djpeg writes), read from a command's output.
Rgba PnmFromCommand(const std::string& command);

// Our picture top-down. Alpha comes from the alpha mask, else the palette's alpha, else the
// transparent index or colour, else 255.
Rgba OurPixels(const PxImage& image);

// Empty when every colour channel differs by at most the tolerance, else a description of the
// first difference. With alpha, alpha must match exactly and fully transparent pixels are
// compared by alpha only.
std::string Compare(const Rgba& expected, const Rgba& actual, int tolerance = 0, bool alpha = false);

// A memory stream that accepts only so many bytes, as a full disk does.
class FullDisk : public PxMemFile {
public:
    explicit FullDisk(size_t room) : m_room(room) { Open(); }
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        if (size * count > m_room)
            return 0;
        m_room -= size * count;
        return PxMemFile::Write(buffer, size, count);
    }
    bool PutC(unsigned char c) override { return Write(&c, 1, 1) == 1; }

private:
    size_t m_room;
};

}  // namespace codectest

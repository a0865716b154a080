// Reading and writing whole template files.
#include "TemplateFile.h"

#include "SafeSave.h"
#include "TemplateArchive.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

// Converts between a template's bytes and a TemplateContent, in the order pictures, page, texts.
// ReadTemplateFile checks the file and loads it whole before ParseTemplate walks it with one
// archive reader, whose first error becomes the reason reported. WriteTemplateFile goes the other
// way, formatting everything in memory before it opens the target. Parsing and formatting must
// keep the same order, as nothing in the bytes marks where a section starts.
bool ParseTemplate(const uint8_t* data, size_t size, TemplateContent& content, std::string& error)
{
    CArchiveReader ar(data, size);
    TemplateContent read;
    int32_t count = 0;
    // The count is checked against the remaining bytes: with 60 bytes left, at most 60 / 6 = 10
    // pictures are accepted.
    bool ok = ar.ReadCount(count, IMG_STU::kMinStoredBytes);
    for (int32_t i = 0; ok && i < count; i++) {
        IMG_STU record;
        ok = record.Serialize(ar);
        if (ok)
            read.pictures.push_back(std::move(record));
    }
    // The chain stops at the first failure, so the count is read only after the page; otherwise it
    // would be taken from the wrong position.
    ok = ok && ar.ReadString(read.page) && ar.ReadCount(count, TEXT_STU::kMinStoredBytes);
    for (int32_t i = 0; ok && i < count; i++) {
        TEXT_STU record;
        ok = record.Serialize(ar);
        if (ok)
            read.texts.push_back(std::move(record));
    }
    if (!ok) {
        error = ar.GetLastError();
        return false;
    }
    // The caller's content is replaced only once everything has been read.
    content = std::move(read);
    return true;
}

std::vector<uint8_t> FormatTemplate(const TemplateContent& content)
{
    CArchiveWriter ar;
    ar.WriteInt32(int32_t(content.pictures.size()));
    for (const IMG_STU& record : content.pictures)
        record.Serialize(ar);
    ar.WriteString(content.page);
    ar.WriteInt32(int32_t(content.texts.size()));
    for (const TEXT_STU& record : content.texts)
        record.Serialize(ar);
    return ar.Bytes();
}

bool ReadTemplateFile(const std::string& path, TemplateContent& content, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT || errno == ENOTDIR ? "文件不存在" : "无法读取文件";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "不是文件";
        return false;
    }
    // The limit is tested before the buffer is allocated from the file's size.
    if (size_t(st.st_size) > kMaxTemplateFileSize) {
        error = "文件太大，不是模板文件";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size_t(st.st_size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "无法读取文件";
        return false;
    }
    return ParseTemplate(bytes.data(), bytes.size(), content, error);
}

bool WriteTemplateFile(const std::string& path, const TemplateContent& content, std::string& error)
{
    std::vector<uint8_t> bytes = FormatTemplate(content);
    CSafeSave save(path);
    if (!save.IsOpen()) {
        error = save.GetLastError();
        return false;
    }
    // Commit is reached only when the whole write succeeded.
    if (!save.Write(bytes.data(), bytes.size()) || !save.Commit()) {
        error = save.GetLastError();
        return false;
    }
    return true;
}

/*
 * Turns a preset into text and back through one table that pairs each key with a member, so an
 * entry added there is both read and written. Reading fills a local copy line by line and hands it
 * over only at the end, which leaves the caller's preset alone on every failure. Writing builds
 * the whole text in memory before the file is touched.
 */
#include "CutoutPreset.h"

#include "SafeSave.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

// Table order is the order the keys are written in.
std::pair<const char*, int CutoutPreset::*> const kKeys[] = {
    {"L_A", &CutoutPreset::satLow},        {"R_A", &CutoutPreset::satHigh},
    {"L_B", &CutoutPreset::valLow},        {"R_B", &CutoutPreset::valHigh},
    {"L_POWER", &CutoutPreset::strengthLow}, {"R_POWER", &CutoutPreset::strengthHigh},
    {"RED", &CutoutPreset::red},           {"GREEN", &CutoutPreset::green},
    {"BLUE", &CutoutPreset::blue},         {"H", &CutoutPreset::hue},
    {"L_H", &CutoutPreset::hueLow},        {"R_H", &CutoutPreset::hueHigh},
    {"KT_AUTO", &CutoutPreset::autoRun},   {"KT_TOOL_SIZE", &CutoutPreset::brushSize},
    {"KT_TOOL_RHR", &CutoutPreset::softening}, {"KT_GBCOLOR_CHECK", &CutoutPreset::backgroundCheck},
    {"KT_GBCOLOR", &CutoutPreset::background},
};

// The carriage return counts as blank because the file is read in binary mode, where Windows line
// ends keep it.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

bool ReadCutoutPreset(const std::string& path, CutoutPreset& preset, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "无法打开配置文件 " + path;
        return false;
    }
    std::string text;
    // One byte over the limit is asked for, so a file of exactly 16384 bytes passes and a longer
    // one shows itself without its size being queried.
    text.resize(CUTOUT_PRESET_MAX_BYTES + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > CUTOUT_PRESET_MAX_BYTES) {
        error = "配置文件 " + path + " 太大";
        return false;
    }
    CutoutPreset result = preset;
    for (const auto& [key, member] : kKeys)
        result.*member = 0;
    result.autoRun = 1;
    // The loop above zeroed these two as well, so they are fetched again from the caller's preset.
    result.brushSize = preset.brushSize;
    result.softening = preset.softening;
    std::istringstream lines(text);
    std::string line, section;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        lineNumber++;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        // This test comes before the section test, so a line without an equals sign rejects the
        // file even in a section that is otherwise skipped.
        if (equals == std::string::npos) {
            error = "配置文件 " + path + " 第" + std::to_string(lineNumber) + "行已损坏";
            return false;
        }
        if (section != "Config")
            continue;
        const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(value.c_str(), &end, 10);
        // The whole value must be one decimal number: "12px" and "0x10" stop early and are
        // refused. The explicit range matters where long has 64 bits and strtol accepts more than
        // an int holds.
        if (value.empty() || *end || errno || number < INT32_MIN || number > INT32_MAX) {
            error = "配置文件 " + path + " 第" + std::to_string(lineNumber) + "行的值不正确";
            return false;
        }
        // An unknown key is ignored once its number has passed, and of a repeated key the last
        // value counts.
        for (const auto& [name, member] : kKeys)
            if (key == name)
                result.*member = int(number);
    }
    preset = result;
    return true;
}

bool WriteCutoutPreset(const std::string& path, const CutoutPreset& preset)
{
    std::string text = "[Config]\n";
    for (const auto& [key, member] : kKeys)
        text += std::string(key) + "=" + std::to_string(preset.*member) + "\n";
    CSafeSave file(path);
    // The chain stops at the first failure, so Commit is reached only after the full text was
    // written.
    return file.IsOpen() && file.Write(text.data(), text.size()) && file.Commit();
}

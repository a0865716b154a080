// The template file (.pqt): the picture records, the page and the text records, with no
// header. A broken or hostile file is refused with a reason and changes nothing.
#pragma once

#include "EditRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct TemplateContent {
    std::vector<IMG_STU> pictures;
    std::string page;   // UTF-8; local pictures stand as "images/NAME"
    std::vector<TEXT_STU> texts;
};

// Files beyond this size are not templates.
constexpr size_t kMaxTemplateFileSize = 256u << 20;

// The message shown when a template cannot be read; the reason follows it.
inline constexpr const char* TEXT_TEMPLATE_UNREADABLE = "无法打开模板文件:";

bool ParseTemplate(const uint8_t* data, size_t size, TemplateContent& content, std::string& error);
std::vector<uint8_t> FormatTemplate(const TemplateContent& content);

bool ReadTemplateFile(const std::string& path, TemplateContent& content, std::string& error);
// Written to a temporary file in the same folder and renamed over the target.
bool WriteTemplateFile(const std::string& path, const TemplateContent& content, std::string& error);

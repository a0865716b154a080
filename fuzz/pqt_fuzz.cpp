// Feeds arbitrary bytes to the template file reader; whatever it accepts must store, read back
// with the same records, and store again to the same bytes.
#include "TemplateFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TemplateContent content;
    std::string error;
    if (!ParseTemplate(data, size, content, error))
        return 0;
    std::vector<uint8_t> stored = FormatTemplate(content);
    TemplateContent again;
    if (!ParseTemplate(stored.data(), stored.size(), again, error))
        std::abort();
    if (again.pictures.size() != content.pictures.size() ||
        again.texts.size() != content.texts.size())
        std::abort();
    if (FormatTemplate(again) != stored)
        std::abort();
    return 0;
}

// Installs the Chinese locale, or at least the toolkit's Chinese catalog.
#include "ChineseLocale.h"

#include <wx/log.h>
#include <wx/translation.h>

namespace ChineseLocale {

std::unique_ptr<wxLocale> Install()
{
    wxLogNull quiet;
    if (wxLocale::IsAvailable(wxLANGUAGE_CHINESE_SIMPLIFIED)) {
        auto locale = std::make_unique<wxLocale>();
        if (locale->Init(wxLANGUAGE_CHINESE_SIMPLIFIED))
            return locale;
    }
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
    translations->AddStdCatalog();
    wxTranslations::Set(translations);
    return nullptr;
}

}  // namespace ChineseLocale

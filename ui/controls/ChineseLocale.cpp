// Installing the Chinese locale.
#include "ChineseLocale.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

std::unique_ptr<wxLocale> InstallChineseLocale()
{
    // Suppresses wx log output until return, so a failed Init falls through to the catalog without
    // a message box.
    wxLogNull quiet;
    if (wxLocale::IsAvailable(wxLANGUAGE_CHINESE_SIMPLIFIED)) {
        auto locale = std::make_unique<wxLocale>();
        if (locale->Init(wxLANGUAGE_CHINESE_SIMPLIFIED))
            return locale;
    }
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
    translations->AddStdCatalog();
    // Set takes ownership of the object, so nothing here deletes it.
    wxTranslations::Set(translations);
    return nullptr;
}

// The programs' Chinese user interface: the toolkit's and GTK's own texts in Chinese.
#pragma once

#include <memory>
#include <wx/intl.h>

namespace ChineseLocale {

// With the system's Chinese locale the toolkit and GTK both translate their texts (the locale
// returned must live as long as the program); without it the toolkit's own catalog still gives
// its dialogs Chinese texts and the result is empty.
std::unique_ptr<wxLocale> Install();

}  // namespace ChineseLocale

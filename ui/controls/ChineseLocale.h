// The Chinese (simplified) locale a program installs at start, so that its own dialogs and the
// toolkit's ("确定", "取消" on message boxes and choosers) speak Chinese.
#pragma once

#include <memory>

class wxLocale;

// With the system's Chinese locale the toolkit and GTK both translate their texts (the locale
// returned must live as long as the program); without it the toolkit's own catalog still gives
// its dialogs Chinese texts and nothing is returned.
std::unique_ptr<wxLocale> InstallChineseLocale();

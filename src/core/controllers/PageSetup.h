#pragma once

#include <string>

#include "platform/HtmlPrinter.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class Settings;

// The paper a locale prints on, by ICU's locale data: Letter where it is the
// custom (the United States, Canada, Mexico, ...), A4 elsewhere. An empty
// identifier means the user's paper locale as read once (LC_ALL, LC_PAPER, LANG;
// none: en_US).
PageLayout::Paper paperForLocale(const std::string& localeIdentifier);

// The layout invoices print with: the paper setting, else the locale's paper;
// margins from the DXPrinter*Margin settings (negative or absurd values fall back
// to their defaults).
PageLayout pageLayoutFromSettings(const Settings& settings, const std::string& localeIdentifier = {});

}  // namespace vantalo

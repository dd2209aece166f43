/*
 * Names each of the application's own settings keys once, and builds the dictionary of values that
 * answer for those keys until the user changes them. The same dictionary also covers company,
 * print-margin and backup keys declared elsewhere.
 */
#pragma once

#include "controllers/SettingKeys.h"
#include "formats/Value.h"
#include "store/Backups.h"

namespace vantalo {

// The application's own keys in the user's settings, each defined once here.
namespace settingkey {
inline constexpr const char* lastSelectedExpenseCategory = "DXLastSelectedExpenseCategory";
inline constexpr const char* lastSelectedMainToolbarItemIdentifier = "DXLastSelectedMainToolbarItemIdentifier";
inline constexpr const char* hasSeenIntroductionWindow = "DXHasSeenIntroductionWindow";
inline constexpr const char* showWelcomeWindow = "DXShowWelcomeWindow";
inline constexpr const char* shouldCreateBackupOfDatabaseOnLaunch = "DXShouldCreateBackupOfDatabaseOnLaunch";
inline constexpr const char* dictionaryOfAlertsToSuppress = "DXDictionaryOfAlertsToSuppress";
inline constexpr const char* includeDebugMenu = "DXIncludeDebugMenu";
}  // namespace settingkey

// What the settings answer before the user changes them.
inline ValueDictionary defaultSettings() {
    using namespace settingkey;
    // The alert dictionary starts empty, so no suppressible alert is suppressed until the user
    // ticks its box. The two retention counts come from a default-constructed RetentionRule, so
    // changing that type's defaults changes these as well. The print margins and the tool's backup
    // interval and size limit likewise follow their named constants.
    return ValueDictionary{
        {showLineItemNotes, Value(false)},
        {makeNewInvoicesBeEstimates, Value(false)},
        {activeBusinessUUID, Value("")},
        {lastSelectedClient, Value("")},
        {lastSelectedExpenseCategory, Value("")},
        {lastSelectedMainToolbarItemIdentifier, Value("")},
        {hasSeenIntroductionWindow, Value(false)},
        {showWelcomeWindow, Value(true)},
        {shouldCreateBackupOfDatabaseOnLaunch, Value(true)},
        {dictionaryOfAlertsToSuppress, Value(ValueDictionary{})},
        {printsettingkey::topMargin, Value(printdefault::topMargin)},
        {printsettingkey::bottomMargin, Value(printdefault::bottomMargin)},
        {printsettingkey::leftMargin, Value(printdefault::leftMargin)},
        {printsettingkey::rightMargin, Value(printdefault::rightMargin)},
        {includeDebugMenu, Value(false)},
        {backupkey::launchBackupsToKeep, Value(RetentionRule{}.keepLast)},
        {backupkey::dailyBackupsToKeep, Value(RetentionRule{}.keepDays)},
        {backupkey::toolBackupInterval, Value(kDefaultToolBackupIntervalSeconds)},
        {backupkey::backupsSizeLimitInStores, Value(kDefaultBackupsSizeLimitInStores)},
    };
}

}  // namespace vantalo

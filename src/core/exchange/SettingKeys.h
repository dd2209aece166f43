#pragma once

namespace vantalo {

// The data exchange's keys in the user's settings, each defined once here.
namespace settingkey {
// The predecessor's bundle identifier: its preference file's name.
inline constexpr const char* tabuletBundleIdentifier = "DXTabuletBundleIdentifier";
inline constexpr const char* defaultTabuletBundleIdentifier = "com.tabulet.Tabulet";
}  // namespace settingkey

namespace alertkey {
inline constexpr const char* csvIsNotABackup = "DXCSVIsNotABackup";
}  // namespace alertkey

}  // namespace vantalo

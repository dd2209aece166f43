#pragma once

namespace vantalo {

namespace windowkey {
// The window's own settings: geometry and splitter positions, as base64 text.
inline constexpr const char* mainWindowGeometry = "DXMainWindowGeometry";
inline constexpr const char* mainWindowSplitter = "DXMainWindowSplitter";
}  // namespace windowkey

}  // namespace vantalo

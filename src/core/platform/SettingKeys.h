#pragma once

namespace vantalo {

// The print settings, each key defined once here.
namespace printsettingkey {
inline constexpr const char* topMargin = "DXPrinterTopMargin";
inline constexpr const char* bottomMargin = "DXPrinterBottomMargin";
inline constexpr const char* leftMargin = "DXPrinterLeftMargin";
inline constexpr const char* rightMargin = "DXPrinterRightMargin";
// "A4" or "Letter"; anything else (the default "") follows the locale.
inline constexpr const char* paperSize = "DXPrinterPaperSize";
}  // namespace printsettingkey

// The margins, in points, before the user sets them.
namespace printdefault {
inline constexpr double topMargin = 27;
inline constexpr double bottomMargin = 27;
inline constexpr double leftMargin = 54;
inline constexpr double rightMargin = 54;
}  // namespace printdefault

}  // namespace vantalo

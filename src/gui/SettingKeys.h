#pragma once

namespace vantalo {

namespace windowkey {
// The window's own settings: geometry and splitter positions, as base64 text.
inline constexpr const char* mainWindowGeometry = "DXMainWindowGeometry";
inline constexpr const char* mainWindowSplitter = "DXMainWindowSplitter";
// A table's sort order, by the table's name: "column order" (order 0 ascending,
// 1 descending); none or a column of -1: the order of its list.
inline constexpr const char* tableSortOrderPrefix = "DXTableSortOrder.";
}  // namespace windowkey

}  // namespace vantalo

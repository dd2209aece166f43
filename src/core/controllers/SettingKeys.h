#pragma once

namespace vantalo {

// The controllers' keys in the user's settings, each defined once here.
namespace settingkey {
inline constexpr const char* activeBusinessUUID = "DXActiveBusinessUUID";
inline constexpr const char* lastSelectedClient = "DXLastSelectedClient";
inline constexpr const char* makeNewInvoicesBeEstimates = "DXMakeNewInvoicesBeEstimates";
inline constexpr const char* showLineItemNotes = "DXShowLineItemNotes";
inline constexpr const char* lastToDoCompletedScope = "DXLastToDoCompletedScope";
inline constexpr const char* lastToDoInvoicedScope = "DXLastToDoInvoicedScope";
// Built-in report templates whose reports the user deleted: they ship inside the
// application, so they cannot be moved aside as a user's own template is.
inline constexpr const char* hiddenBuiltInReportTemplates = "DXHiddenBuiltInReportTemplates";
}  // namespace settingkey

// The print settings.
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

// The names the "do not show this again" answers are kept under.
namespace alertkey {
inline constexpr const char* deleteWarningForBusinesses = "DXDeleteWarningForBusinesses";
inline constexpr const char* deleteWarningForClients = "DXDeleteWarningForClients";
inline constexpr const char* deleteWarningForExpenses = "DXDeleteWarningForExpenses";
inline constexpr const char* deleteWarningForExpenseCategories = "DXDeleteWarningForExpenseCategories";
inline constexpr const char* deleteWarningForInvoices = "DXDeleteWarningForInvoices";
inline constexpr const char* deleteWarningForInvoiceLineItems = "DXDeleteWarningForInvoiceLineItems";
inline constexpr const char* deleteWarningForReports = "DXDeleteWarningForReports";
inline constexpr const char* deleteWarningForToDos = "DXDeleteWarningForToDos";
inline constexpr const char* recommendChargeViaCreatingInvoices = "DXRecommendChargeViaCreatingInvoices";
inline constexpr const char* recommendPaymentsViaInvoiceView = "DXRecommendPaymentsViaInvoiceView";
inline constexpr const char* deleteWarningForTransactions = "DXDeleteWarningForTransactions";
}  // namespace alertkey

}  // namespace vantalo

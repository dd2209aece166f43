#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/Date.h"
#include "formats/Decimal.h"
#include "formats/FormatterLocale.h"
#include "formats/Value.h"

namespace vantalo {

class DXCompany;
struct OverdueByAge;
class DXCurrencyNumberFormatter;
class ExpenseViewController;
class InvoiceViewController;
class Logger;
class RecurringInvoices;
class ToDoViewController;
class TransactionViewController;

// The lists the data sets start from; the registries outlive the gatherer.
struct ReportSources {
    const InvoiceViewController& invoices;
    const TransactionViewController& transactions;
    const ExpenseViewController& expenses;
    const ToDoViewController& toDos;
    const RecurringInvoices* recurring = nullptr;  // none: no recurring income
};

namespace reportdataset {
// The words a template's RequiredDataSet text is searched for, and the variables
// they fill.
inline constexpr const char* expenses = "expenses";
inline constexpr const char* expenseCategories = "expenseCategories";
inline constexpr const char* toDos = "toDos";
inline constexpr const char* toDosByName = "toDosByName";
inline constexpr const char* invoices = "invoices";
inline constexpr const char* invoicesByClient = "invoicesByClient";
inline constexpr const char* paidInvoices = "paidInvoices";
inline constexpr const char* paidInvoicesByLocation = "paidInvoicesByLocation";
inline constexpr const char* openInvoices = "openInvoices";
inline constexpr const char* monthlyTaxes = "monthlyTaxes";
inline constexpr const char* monthlyIncome = "monthlyIncome";
inline constexpr const char* expensesPerCategory = "expensesPerCategory";
inline constexpr const char* transactions = "transactions";
inline constexpr const char* transactionsByClient = "transactionsByClient";
inline constexpr const char* recurringIncome = "recurringIncome";
inline constexpr const char* recurringIncomeByClient = "recurringIncomeByClient";
// The months "Recurring Income" looks ahead, this one included.
inline constexpr int recurringIncomeMonths = 12;
inline constexpr const char* overdueByAge = "overdueByAge";
// A period of more months than this is cut there: a mistyped year must not make
// a report run for minutes.
inline constexpr int maximumMonthCount = 12 * 1000;
inline constexpr const char* tooManyMonths = "Report period cut to its first %@ months";
}  // namespace reportdataset

// What a report gathers for its template, from the in-memory lists. Each list
// data set answers nothing when the business has no records of its kind and an
// empty list when it has some but none passes; bounds are inclusive, a missing
// start or end leaves that side open. Month bounds are midnight in the time zone
// given (the user's by default). Every data set sorts once: n log n at most.
class ReportDataSets {
public:
    using Bound = std::optional<Date>;
    using DataSet = std::optional<ValueList>;

    // Where the locale of the currency display comes from, asked at each use so
    // that the figures follow the records' locale wherever it changes.
    using LocaleSource = std::function<FormatterLocale()>;

    explicit ReportDataSets(ReportSources sources, std::string timeZoneId = systemTimeZoneId(),
                            FormatterLocale currencyLocale = FormatterLocale::user(LocaleCategory::Monetary),
                            Logger* logger = nullptr);
    ReportDataSets(ReportSources sources, std::string timeZoneId, LocaleSource currencyLocale, Logger* logger);
    ~ReportDataSets();
    ReportDataSets(const ReportDataSets&) = delete;
    ReportDataSets& operator=(const ReportDataSets&) = delete;

    DataSet expenseDetailsForBusiness(const DXCompany& business, Bound start, Bound end) const;
    // Never nothing; the date range is not used.
    DataSet expenseCategoriesForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet toDosByClientForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet toDosByNameForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet invoicesForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet invoicesByClientForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet paidInvoicesForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet paidInvoicesByLocation(const DXCompany& business, Bound start, Bound end) const;
    // The date range is not used.
    DataSet openInvoicesForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet monthlyTaxesInvoicedForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet monthlyIncomeReportForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet expensesPerCategoryForBusiness(const DXCompany& business, Bound start, Bound end) const;
    // These two reach 86399 seconds past the end date: the end date names a day.
    DataSet transactionsForBusiness(const DXCompany& business, Bound start, Bound end) const;
    DataSet transactionsForBusinessByClient(const DXCompany& business, Bound start, Bound end) const;
    // Both of them from one gathering, as a template that names the second also
    // gets the first: {transactions, transactionsByClient}.
    std::pair<DataSet, DataSet> transactionsBothWays(const DXCompany& business, Bound start, Bound end) const;
    // The same for {invoices, invoicesByClient}.
    std::pair<DataSet, DataSet> invoicesBothWays(const DXCompany& business, Bound start, Bound end) const;
    // What the business's running schedules will bill from today (in this
    // gatherer's zone) to the end of the eleventh month after this one, at their
    // templates' totals today: a month element for each of the twelve months with
    // `recurringIncome` (and UsingFormatter), `invoiceCount` and `clients`, the
    // clients billed in it by name ({clientName, recurringIncome, …, invoiceCount}).
    // Nothing when the business has no schedule; the date range is not used.
    DataSet recurringIncomeForBusiness(const DXCompany& business, Bound start, Bound end) const;
    // The same twelve months' sums by client, by name.
    DataSet recurringIncomeByClientForBusiness(const DXCompany& business, Bound start, Bound end) const;

    // The overdue invoices by age today (the date range is not used): four
    // elements, 0-30, 31-60, 61-90 and more than 90 days, each {"age", "count",
    // "total", "totalUsingFormatter", "invoices" (each {"invoice", "daysOverdue",
    // "amountDue", "amountDueUsingFormatter", "reminderLevel"}), "grandTotal",
    // "grandTotalUsingFormatter"}; nothing when the business has no invoices or
    // no one answers `overdueByAge`.
    DataSet overdueByAgeForBusiness(const DXCompany& business, Bound start, Bound end) const;
    // Set by the application: the ages (the reminders know the levels) and today.
    std::function<OverdueByAge(const DXCompany& business, Date day)> overdueByAge;
    std::function<Date()> now;

    // Payments of the business in that month (1-12).
    Decimal incomeForBusiness(const DXCompany& business, int month, int year) const;
    // Tax of slot 1 or 2 invoiced (published or paid, by sent date) in that month.
    Decimal taxesInvoicedForBusiness(const DXCompany& business, int month, int year, int slot) const;

    // Midnight at the start of the month in this gatherer's time zone; a month
    // past 12 or before 1 rolls into the neighbouring years.
    Date firstInstantOfMonth(int year, int month) const;
    const std::string& timeZoneId() const { return timeZoneId_; }

    // "January" .. "December" and "Jan" .. "Dec" as the monthly sets print them.
    static const char* monthAsString(int month);
    static const char* monthAsAbbreviatedString(int month);

private:
    struct Months;
    Months monthsBetween(Date first, Date last) const;
    std::string currency(const Decimal& amount) const;
    ValueDictionary monthElement(int year, int month) const;
    struct RecurringBills;
    std::optional<RecurringBills> recurringBills(const DXCompany& business) const;

    ReportSources sources_;
    std::string timeZoneId_;
    Logger* logger_;
    LocaleSource currencyLocale_;
    mutable std::unique_ptr<DXCurrencyNumberFormatter> currencyFormatter_;
    mutable std::string currencyFormatterLocale_;
};

}  // namespace vantalo

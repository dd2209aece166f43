#include "controllers/ReportDataSets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "controllers/TransactionViewController.h"
#include "formats/CalendarDate.h"
#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/NameOrder.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "platform/Logger.h"

namespace vantalo {

namespace {

constexpr double kEarliest = -std::numeric_limits<double>::infinity();
constexpr double kLatest = std::numeric_limits<double>::infinity();
// The end date of a transaction set names a day: the whole of it counts.
constexpr double kRestOfDay = 86399;

struct Range {
    double lower, upper;
    bool contains(const std::optional<Date>& d) const {
        return d && d->secondsSince1970 >= lower && d->secondsSince1970 <= upper;
    }
};

Range rangeOf(const std::optional<Date>& start, const std::optional<Date>& end, double endExtra = 0) {
    return {start ? start->secondsSince1970 : kEarliest, end ? end->secondsSince1970 + endExtra : kLatest};
}

Value wrap(const char* key, ObjectRef record) { return Value(ValueDictionary{{key, Value(std::move(record))}}); }

// Sorts records by a key computed once per record (a tuple: optionals sort none
// first, as a missing value sorts first in every list of this application), keeping
// the source order among equal keys, then wraps each as the templates read it.
template <typename Record, typename KeyOf>
ValueList sortedAndWrapped(std::vector<std::shared_ptr<Record>> records, KeyOf keyOf, const char* wrapKey) {
    using Key = decltype(keyOf(*records.front()));
    std::vector<std::pair<Key, std::shared_ptr<Record>>> keyed;
    keyed.reserve(records.size());
    for (auto& r : records) {
        Key key = keyOf(*r);
        keyed.emplace_back(std::move(key), std::move(r));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ValueList list;
    list.reserve(keyed.size());
    for (auto& [key, record] : keyed)
        list.push_back(wrapKey ? wrap(wrapKey, std::move(record)) : Value(ObjectRef(std::move(record))));
    return list;
}

bool isPublishedOrPaid(const DXInvoice& invoice) { return invoice.isPublished(); }

// The whole list of a kind for the business, or nothing when it has none.
template <typename Record>
std::optional<std::vector<std::shared_ptr<Record>>> nonEmpty(std::optional<std::vector<std::shared_ptr<Record>>> list) {
    if (!list || list->empty()) return std::nullopt;
    return list;
}

std::unique_ptr<icu::Calendar> calendarIn(const std::string& timeZoneId) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
    UErrorCode status = U_ZERO_ERROR;
    return std::make_unique<icu::GregorianCalendar>(zone.release(), status);
}

Date monthStart(icu::Calendar& calendar, int year, int month) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    calendar.set(UCAL_MONTH, month - 1);
    calendar.set(UCAL_DATE, 1);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    UDate ms = calendar.getTime(status);
    return Date{ms / 1000.0};
}

}  // namespace

// Consecutive months from a first one: their bounds, count + 1 instants.
struct ReportDataSets::Months {
    int firstYear = 0, firstMonth = 1;
    std::vector<Date> bounds;
    size_t count() const { return bounds.empty() ? 0 : bounds.size() - 1; }
    // The month an instant falls in, or none outside them all.
    std::optional<size_t> indexOf(Date d) const {
        if (bounds.size() < 2 || d < bounds.front() || !(d < bounds.back())) return std::nullopt;
        auto it = std::upper_bound(bounds.begin(), bounds.end(), d);
        return size_t(it - bounds.begin()) - 1;
    }
};

ReportDataSets::ReportDataSets(ReportSources sources, std::string timeZoneId, FormatterLocale currencyLocale,
                               Logger* logger)
    : ReportDataSets(sources, std::move(timeZoneId), [currencyLocale] { return currencyLocale; }, logger) {}

ReportDataSets::ReportDataSets(ReportSources sources, std::string timeZoneId, LocaleSource currencyLocale,
                               Logger* logger)
    : sources_(sources),
      timeZoneId_(std::move(timeZoneId)),
      logger_(logger),
      currencyLocale_(std::move(currencyLocale)) {}

ReportDataSets::~ReportDataSets() = default;

const char* ReportDataSets::monthAsString(int month) {
    static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

const char* ReportDataSets::monthAsAbbreviatedString(int month) {
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

std::string ReportDataSets::currency(const Decimal& amount) const {
    FormatterLocale wanted = currencyLocale_();
    if (!currencyFormatter_ || currencyFormatterLocale_ != wanted.localeName) {
        currencyFormatter_ = std::make_unique<DXCurrencyNumberFormatter>(wanted);
        currencyFormatterLocale_ = wanted.localeName;
    }
    return currencyFormatter_->stringFromDecimal(amount);
}

Date ReportDataSets::firstInstantOfMonth(int year, int month) const {
    auto calendar = calendarIn(timeZoneId_);
    return monthStart(*calendar, year, month);
}

ReportDataSets::Months ReportDataSets::monthsBetween(Date first, Date last) const {
    Months months;
    if (!std::isfinite(first.secondsSince1970) || !std::isfinite(last.secondsSince1970)) return months;
    CalendarDate a = calendarDate(first, timeZoneId_);
    CalendarDate b = calendarDate(last, timeZoneId_);
    int64_t count = int64_t(b.month - a.month) + 12 * (int64_t(b.year) - a.year) + 1;
    if (count <= 0) return months;
    if (count > reportdataset::maximumMonthCount) {
        count = reportdataset::maximumMonthCount;
        if (logger_)
            logger_->log(formatWithObjects(reportdataset::tooManyMonths, {std::to_string(count)}));
    }
    months.firstYear = a.year;
    months.firstMonth = a.month;
    auto calendar = calendarIn(timeZoneId_);
    months.bounds.reserve(size_t(count) + 1);
    for (int64_t i = 0; i <= count; ++i) months.bounds.push_back(monthStart(*calendar, a.year, a.month + int(i)));
    return months;
}

ValueDictionary ReportDataSets::monthElement(int year, int month) const {
    return ValueDictionary{{"monthAsInt", Value(month)},
                           {"yearAsInt", Value(year)},
                           {"monthAsString", Value(monthAsString(month))},
                           {"monthAsAbbreviatedString", Value(monthAsAbbreviatedString(month))}};
}

// ---- expenses ---------------------------------------------------------------

ReportDataSets::DataSet ReportDataSets::expenseDetailsForBusiness(const DXCompany& business, Bound start,
                                                                   Bound end) const {
    auto expenses = nonEmpty(sources_.expenses.expensesOfBusinessWithUUID(business.uuid()));
    if (!expenses) return std::nullopt;
    Range range = rangeOf(start, end);
    std::vector<std::shared_ptr<DXExpense>> passing;
    for (auto& e : *expenses)
        if (!e->deletedOn() && range.contains(e->date())) passing.push_back(e);
    return sortedAndWrapped(std::move(passing), [](const DXExpense& e) { return e.date(); }, nullptr);
}

ReportDataSets::DataSet ReportDataSets::expenseCategoriesForBusiness(const DXCompany& business, Bound, Bound) const {
    auto categories = sources_.expenses.expenseCategoriesOfBusinessWithUUID(business.uuid());
    ValueList list;
    if (!categories) return list;
    // Sorted by name in the user's language, ignoring case.
    NameOrder order;
    std::vector<std::shared_ptr<DXExpenseCategory>> sorted = *categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return order.less(a->name(), b->name()); });
    for (auto& c : sorted) list.push_back(Value(ObjectRef(c)));
    return list;
}

ReportDataSets::DataSet ReportDataSets::expensesPerCategoryForBusiness(const DXCompany& business, Bound start,
                                                                       Bound end) const {
    auto expenses = nonEmpty(sources_.expenses.expensesOfBusinessWithUUID(business.uuid()));
    if (!expenses) return std::nullopt;
    Date earliest = expenses->front()->date(), latest = earliest;
    for (const auto& e : *expenses) {
        earliest = std::min(earliest, e->date());
        latest = std::max(latest, e->date());
    }
    Range range{start.value_or(earliest).secondsSince1970, end.value_or(latest).secondsSince1970};
    std::map<std::string, Decimal, std::less<>> totals;
    for (const auto& e : *expenses) {
        if (e->deletedOn() || !e->categoryUUID() || !range.contains(e->date())) continue;
        auto [it, inserted] = totals.try_emplace(*e->categoryUUID(), Decimal(0));
        it->second = it->second + e->cost();
    }
    ValueList list;
    auto categories = sources_.expenses.expenseCategoriesOfBusinessWithUUID(business.uuid());
    if (!categories) return list;
    for (const auto& category : *categories) {
        auto it = totals.find(category->uuid());
        Decimal total = it == totals.end() ? Decimal(0) : it->second;
        list.push_back(Value(ValueDictionary{{"category", Value(ObjectRef(category))},
                                             {"cost", Value(total)},
                                             {"costUsingFormatter", Value(currency(total))}}));
    }
    return list;
}

// ---- to-dos -----------------------------------------------------------------

namespace {
std::optional<std::vector<std::shared_ptr<DXToDoItem>>> toDosIn(const ToDoViewController& toDos,
                                                               const DXCompany& business,
                                                               const std::optional<Date>& start,
                                                               const std::optional<Date>& end) {
    auto all = nonEmpty(toDos.toDosOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    Range range = rangeOf(start, end);
    std::vector<std::shared_ptr<DXToDoItem>> passing;
    for (auto& t : *all)
        if (!t->deletedOn() && !t->isDeleted() && range.contains(t->datePerformed())) passing.push_back(t);
    return passing;
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::toDosByClientForBusiness(const DXCompany& business, Bound start,
                                                                 Bound end) const {
    auto passing = toDosIn(sources_.toDos, business, start, end);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing),
        [](const DXToDoItem& t) { return std::make_tuple(t.todoOfClientName(), t.datePerformed(), t.name()); }, "toDo");
}

ReportDataSets::DataSet ReportDataSets::toDosByNameForBusiness(const DXCompany& business, Bound start,
                                                               Bound end) const {
    auto passing = toDosIn(sources_.toDos, business, start, end);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing), [](const DXToDoItem& t) { return std::make_tuple(t.name(), t.datePerformed()); }, "toDo");
}

// ---- invoices ---------------------------------------------------------------

namespace {
// The published invoices of the business whose date (by `dateOf`) lies in range
// and that pass `extra`; nothing when the business has no invoices.
template <typename DateOf, typename Extra>
std::optional<std::vector<std::shared_ptr<DXInvoice>>> invoicesIn(const InvoiceViewController& invoices,
                                                                 const DXCompany& business, Range range,
                                                                 DateOf dateOf, Extra extra) {
    auto all = nonEmpty(invoices.invoicesOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    std::vector<std::shared_ptr<DXInvoice>> passing;
    for (auto& i : *all)
        if (!i->deletedOn() && !i->isDeleted() && i->isPublished() && range.contains(dateOf(*i)) && extra(*i))
            passing.push_back(i);
    return passing;
}

auto sentDateOf = [](const DXInvoice& i) { return i.sentDate(); };
auto anyInvoice = [](const DXInvoice&) { return true; };
auto paidInFull = [](const DXInvoice& i) { return i.totalDue() == Decimal(0); };
}  // namespace

ReportDataSets::DataSet ReportDataSets::invoicesForBusiness(const DXCompany& business, Bound start, Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, anyInvoice);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing), [](const DXInvoice& i) { return std::make_tuple(i.sentDate(), i.invoiceNumber()); },
        "invoice");
}

ReportDataSets::DataSet ReportDataSets::invoicesByClientForBusiness(const DXCompany& business, Bound start,
                                                                    Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, anyInvoice);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing),
        [](const DXInvoice& i) { return std::make_tuple(i.invoiceOfClientName(), i.sentDate(), i.invoiceNumber()); },
        "invoice");
}

ReportDataSets::DataSet ReportDataSets::paidInvoicesForBusiness(const DXCompany& business, Bound start,
                                                                Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, paidInFull);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing), [](const DXInvoice& i) { return std::make_tuple(i.firstPayment(), i.invoiceNumber()); },
        "invoice");
}

ReportDataSets::DataSet ReportDataSets::paidInvoicesByLocation(const DXCompany& business, Bound start,
                                                               Bound end) const {
    auto passing = invoicesIn(
        sources_.invoices, business, rangeOf(start, end), [](const DXInvoice& i) { return i.firstPayment(); },
        paidInFull);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing),
        [](const DXInvoice& i) {
            auto client = i.client();
            if (!client) return std::tuple<std::optional<std::string>, std::optional<std::string>,
                                           std::optional<std::string>>{};
            return std::make_tuple(client->addressCountryCode(), client->addressState(), client->addressCity());
        },
        "invoice");
}

ReportDataSets::DataSet ReportDataSets::openInvoicesForBusiness(const DXCompany& business, Bound, Bound) const {
    auto all = nonEmpty(sources_.invoices.invoicesOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    std::vector<std::shared_ptr<DXInvoice>> passing;
    for (auto& i : *all)
        if (!i->deletedOn() && !i->isPublished() && !i->isEstimate()) passing.push_back(i);
    return sortedAndWrapped(std::move(passing), [](const DXInvoice& i) { return i.invoiceNumber(); }, "invoice");
}

// ---- transactions -----------------------------------------------------------

namespace {
std::optional<std::vector<std::shared_ptr<DXTransaction>>> transactionsIn(const TransactionViewController& transactions,
                                                                         const DXCompany& business,
                                                                         const std::optional<Date>& start,
                                                                         const std::optional<Date>& end) {
    auto all = nonEmpty(transactions.transactionsOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    Range range = rangeOf(start, end, kRestOfDay);
    std::vector<std::shared_ptr<DXTransaction>> passing;
    for (auto& t : *all)
        if (range.contains(t->transactionDate())) passing.push_back(t);
    return passing;
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::transactionsForBusiness(const DXCompany& business, Bound start,
                                                                Bound end) const {
    auto passing = transactionsIn(sources_.transactions, business, start, end);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing), [](const DXTransaction& t) { return t.transactionDate(); }, "transaction");
}

ReportDataSets::DataSet ReportDataSets::transactionsForBusinessByClient(const DXCompany& business, Bound start,
                                                                        Bound end) const {
    auto passing = transactionsIn(sources_.transactions, business, start, end);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing),
        [](const DXTransaction& t) { return std::make_tuple(t.transactionOfClientName(), t.transactionDate()); },
        "transaction");
}

// ---- months -----------------------------------------------------------------

Decimal ReportDataSets::incomeForBusiness(const DXCompany& business, int month, int year) const {
    Decimal income(0);
    auto all = sources_.transactions.transactionsOfBusinessWithUUID(business.uuid());
    if (!all) return income;
    Date from = firstInstantOfMonth(year, month), to = firstInstantOfMonth(year, month + 1);
    for (const auto& t : *all)
        if (!t->deletedOn() && !t->isDeleted() && t->isPayment() && t->transactionDate() >= from &&
            t->transactionDate() < to)
            income = income + t->transactionValue();
    return income;
}

Decimal ReportDataSets::taxesInvoicedForBusiness(const DXCompany& business, int month, int year, int slot) const {
    Decimal taxes(0);
    auto all = sources_.invoices.invoicesOfBusinessWithUUID(business.uuid());
    if (!all) return taxes;
    Date from = firstInstantOfMonth(year, month), to = firstInstantOfMonth(year, month + 1);
    for (const auto& i : *all)
        if (isPublishedOrPaid(*i) && !i->isDeleted() && i->sentDate() && *i->sentDate() >= from && *i->sentDate() < to)
            taxes = taxes + i->taxCostForSlot(slot);
    return taxes;
}

ReportDataSets::DataSet ReportDataSets::monthlyTaxesInvoicedForBusiness(const DXCompany& business, Bound start,
                                                                        Bound end) const {
    auto all = sources_.invoices.invoicesOfBusinessWithUUID(business.uuid());
    if (!all) return std::nullopt;
    std::vector<std::shared_ptr<DXInvoice>> invoiced;
    std::optional<Date> earliest, latest;
    for (const auto& i : *all) {
        if (!isPublishedOrPaid(*i)) continue;
        invoiced.push_back(i);
        if (auto sent = i->sentDate()) {
            if (!earliest || *sent < *earliest) earliest = sent;
            if (!latest || *sent > *latest) latest = sent;
        }
    }
    if (invoiced.empty()) return std::nullopt;
    auto first = start ? start : earliest;
    auto last = end ? end : latest;
    if (!first || !last) return std::nullopt;  // no invoice was ever sent: no months to name

    // One pass over the invoices, each into its month, instead of one pass per month.
    Months months = monthsBetween(*first, *last);
    std::vector<Decimal> tax1(months.count(), Decimal(0)), tax2(months.count(), Decimal(0));
    for (const auto& i : invoiced) {
        if (i->isDeleted() || !i->sentDate()) continue;
        auto index = months.indexOf(*i->sentDate());
        if (!index) continue;
        tax1[*index] = tax1[*index] + i->tax1Cost();
        tax2[*index] = tax2[*index] + i->tax2Cost();
    }
    ValueList list;
    list.reserve(months.count());
    for (size_t k = 0; k < months.count(); ++k) {
        int m = months.firstMonth - 1 + int(k);
        int year = months.firstYear + m / 12, month = m % 12 + 1;
        ValueDictionary element = monthElement(year, month);
        element["monthlyTaxesInvoicedForTaxSlot1"] = Value(tax1[k]);
        element["monthlyTaxesInvoicedForTaxSlot1UsingFormatter"] = Value(currency(tax1[k]));
        element["monthlyTaxesInvoicedForTaxSlot2"] = Value(tax2[k]);
        element["monthlyTaxesInvoicedForTaxSlot2UsingFormatter"] = Value(currency(tax2[k]));
        list.push_back(Value(std::move(element)));
    }
    return list;
}

ReportDataSets::DataSet ReportDataSets::monthlyIncomeReportForBusiness(const DXCompany& business, Bound start,
                                                                       Bound end) const {
    auto all = nonEmpty(sources_.transactions.transactionsOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    if (std::none_of(all->begin(), all->end(), [](const auto& t) { return t->isPayment(); })) return std::nullopt;
    Date earliest = all->front()->transactionDate(), latest = earliest;
    for (const auto& t : *all) {
        earliest = std::min(earliest, t->transactionDate());
        latest = std::max(latest, t->transactionDate());
    }
    Months months = monthsBetween(start.value_or(earliest), end.value_or(latest));
    std::vector<Decimal> income(months.count(), Decimal(0));
    for (const auto& t : *all) {
        if (t->deletedOn() || t->isDeleted() || !t->isPayment()) continue;
        if (auto index = months.indexOf(t->transactionDate())) income[*index] = income[*index] + t->transactionValue();
    }
    ValueList list;
    list.reserve(months.count());
    for (size_t k = 0; k < months.count(); ++k) {
        int m = months.firstMonth - 1 + int(k);
        int year = months.firstYear + m / 12, month = m % 12 + 1;
        ValueDictionary element = monthElement(year, month);
        element["monthlyIncome"] = Value(income[k]);
        element["monthlyIncomeUsingFormatter"] = Value(currency(income[k]));
        list.push_back(Value(std::move(element)));
    }
    return list;
}

}  // namespace vantalo

/*
 * Builds the data sets that report templates read. Each method takes one kind of record of a
 * business from the controllers in sources_: expenses and their categories, to-dos, invoices,
 * transactions, recurring schedules or overdue ages. It drops deleted records and those outside
 * the optional start and end, sorts the rest by keys computed once per record or per client, and
 * wraps each record or sum as a Value. A result of none means the business has nothing of that
 * kind, while an empty list means it has some but none pass. Month reports bucket records into
 * Months bounded by an ICU calendar in timeZoneId_, and amounts become text through a cached
 * currency formatter.
 */
#include "controllers/ReportDataSets.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/RecurringInvoices.h"
#include "controllers/ReminderController.h"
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

// Open bounds: a missing start or end becomes minus or plus infinity, so every dated record passes
// on that side.
constexpr double kEarliest = -std::numeric_limits<double>::infinity();
constexpr double kLatest = std::numeric_limits<double>::infinity();
// The end date of a transaction set names a day: the whole of it counts.
constexpr double kRestOfDay = 86399;

// A closed interval of seconds since 1970; a record with no date is never inside it, whatever the
// bounds.
struct Range {
    double lower, upper;
    bool contains(const std::optional<Date>& d) const {
        return d && d->secondsSince1970 >= lower && d->secondsSince1970 <= upper;
    }
};

// endExtra widens only a given end, e.g. an end at midnight plus kRestOfDay (86399 s) reaches
// 23:59:59 of that day; a missing end stays infinite.
Range rangeOf(const std::optional<Date>& start, const std::optional<Date>& end, double endExtra = 0) {
    return {start ? start->secondsSince1970 : kEarliest, end ? end->secondsSince1970 + endExtra : kLatest};
}

// Built in place: a dictionary from a list of pairs would copy its one entry
// (the key's text and a reference count more) for every record of a report.
Value wrap(const char* key, ObjectRef record) {
    // The result is a one-entry dictionary such as {"invoice": record}, which templates address by
    // that key.
    ValueDictionary element;
    element.emplace(key, Value(std::move(record)));
    return Value(std::move(element));
}

// Sorts records by a key computed once per record (a tuple: optionals sort none
// first, as a missing value sorts first in every list of this application), keeping
// the source order among equal keys, then wraps each as the templates read it.
template <typename Record, typename KeyOf>
ValueList sortedAndWrapped(std::vector<std::shared_ptr<Record>> records, KeyOf keyOf, const char* wrapKey) {
    using Key = decltype(keyOf(*records.front()));
    // Pairs of key and record, so each key is computed once rather than on every comparison; the
    // records are moved in, leaving the pointers in `records` null.
    std::vector<std::pair<Key, std::shared_ptr<Record>>> keyed;
    keyed.reserve(records.size());
    for (auto& r : records) {
        Key key = keyOf(*r);
        keyed.emplace_back(std::move(key), std::move(r));
    }
    // Only the keys are compared; a tuple key compares element by element, so (client name, date,
    // name) orders by date only within one client name.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ValueList list;
    list.reserve(keyed.size());
    for (auto& [key, record] : keyed)
        list.push_back(wrapKey ? wrap(wrapKey, std::move(record)) : Value(ObjectRef(std::move(record))));
    return list;
}

// True exactly when the invoice is published; the monthly tax sums count invoices by this test.
bool isPublishedOrPaid(const DXInvoice& invoice) { return invoice.isPublished(); }

// The whole list of a kind for the business, or nothing when it has none.
template <typename Record>
std::optional<std::vector<std::shared_ptr<Record>>> nonEmpty(std::optional<std::vector<std::shared_ptr<Record>>> list) {
    // Collapses an empty list into none, so callers need one test for "the business has nothing of
    // this kind".
    if (!list || list->empty()) return std::nullopt;
    return list;
}

// A Gregorian calendar in the named zone; the calendar takes ownership of the zone, hence
// release().
std::unique_ptr<icu::Calendar> calendarIn(const std::string& timeZoneId) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
    UErrorCode status = U_ZERO_ERROR;
    return std::make_unique<icu::GregorianCalendar>(zone.release(), status);
}

Date monthStart(icu::Calendar& calendar, int year, int month) {
    UErrorCode status = U_ZERO_ERROR;
    // clear() drops every field left by an earlier call, so minutes, seconds and milliseconds come
    // out zero and only the fields set below count.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    // ICU months count from 0. A month past 12 rolls into later years because ICU calendars are
    // lenient by default: year 2024, month 13 gives 1 January 2025. firstInstantOfMonth(year,
    // month + 1) and monthsBetween rely on this.
    calendar.set(UCAL_MONTH, month - 1);
    calendar.set(UCAL_DATE, 1);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    // getTime gives milliseconds since 1970, while Date holds seconds.
    UDate ms = calendar.getTime(status);
    return Date{ms / 1000.0};
}

}  // namespace

// Consecutive months from a first one: their bounds, count + 1 instants.
struct ReportDataSets::Months {
    // The year and month (1 to 12) of the first month, from which the month labels are counted.
    int firstYear = 0, firstMonth = 1;
    std::vector<Date> bounds;
    // n months need n + 1 bounds, the last being the start of the month after them; no bounds
    // means no months.
    size_t count() const { return bounds.empty() ? 0 : bounds.size() - 1; }
    // The month an instant falls in, or none outside them all.
    std::optional<size_t> indexOf(Date d) const {
        // The last bound is excluded because it starts the month after the range.
        if (bounds.size() < 2 || d < bounds.front() || !(d < bounds.back())) return std::nullopt;
        // upper_bound finds the first bound later than d, so the month is the one before it: with
        // bounds 1 Jan, 1 Feb, 1 Mar, both 1 Feb 00:00 and 15 Feb give index 1.
        auto it = std::upper_bound(bounds.begin(), bounds.end(), d);
        return size_t(it - bounds.begin()) - 1;
    }
};

// A fixed locale is wrapped in a function that returns it, so both constructors keep one kind of
// locale source.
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

// Months 1 to 12 give their English name and any other number gives an empty string; the
// abbreviations below behave the same.
const char* ReportDataSets::monthAsString(int month) {
    static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

const char* ReportDataSets::monthAsAbbreviatedString(int month) {
    // Abbreviations as templates print them, with four letters for June, July and Sept.
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

std::string ReportDataSets::currency(const Decimal& amount) const {
    // The locale source is asked on every call, so a change of the currency locale takes effect on
    // the next amount.
    FormatterLocale wanted = currencyLocale_();
    // The formatter is made once and kept, and is rebuilt only when the wanted locale's name
    // differs from the one it was built for.
    if (!currencyFormatter_ || currencyFormatterLocale_ != wanted.localeName) {
        currencyFormatter_ = std::make_unique<DXCurrencyNumberFormatter>(wanted);
        currencyFormatterLocale_ = wanted.localeName;
    }
    return currencyFormatter_->stringFromDecimal(amount);
}

Date ReportDataSets::firstInstantOfMonth(int year, int month) const {
    // A fresh calendar per call; each month boundary is local midnight of the 1st in timeZoneId_.
    auto calendar = calendarIn(timeZoneId_);
    return monthStart(*calendar, year, month);
}

ReportDataSets::Months ReportDataSets::monthsBetween(Date first, Date last) const {
    Months months;
    // A first or last date that is not finite yields no months rather than an endless range.
    if (!std::isfinite(first.secondsSince1970) || !std::isfinite(last.secondsSince1970)) return months;
    CalendarDate a = calendarDate(first, timeZoneId_);
    CalendarDate b = calendarDate(last, timeZoneId_);
    // Months from first's month through last's month in the zone: March 2023 to February 2024
    // gives (2 − 3) + 12 × 1 + 1 = 12. The 64-bit arithmetic keeps far-apart years from
    // overflowing.
    int64_t count = int64_t(b.month - a.month) + 12 * (int64_t(b.year) - a.year) + 1;
    // A last date in a month before first's month gives zero or fewer, so no months.
    if (count <= 0) return months;
    // Capped so that a far-off date cannot make a list of huge length; the log names the cap.
    if (count > reportdataset::maximumMonthCount) {
        count = reportdataset::maximumMonthCount;
        if (logger_)
            logger_->log(formatWithObjects(reportdataset::tooManyMonths, {std::to_string(count)}));
    }
    months.firstYear = a.year;
    months.firstMonth = a.month;
    auto calendar = calendarIn(timeZoneId_);
    months.bounds.reserve(size_t(count) + 1);
    // count + 1 month starts. a.month + i past 12 is carried into later years by the lenient
    // calendar: a.month 11 with i = 3 asks for month 14, which is February of the next year.
    for (int64_t i = 0; i <= count; ++i) months.bounds.push_back(monthStart(*calendar, a.year, a.month + int(i)));
    return months;
}

ValueDictionary ReportDataSets::monthElement(int year, int month) const {
    // The month fields every monthly element carries: the numbers and the English names.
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
    // Sorted by expense date alone, with missing dates first; the elements are the bare expenses,
    // not wrapped under a key.
    return sortedAndWrapped(std::move(passing), [](const DXExpense& e) { return e.date(); }, nullptr);
}

ReportDataSets::DataSet ReportDataSets::expenseCategoriesForBusiness(const DXCompany& business, Bound, Bound) const {
    // The bounds are not used: every category of the business is listed.
    auto categories = sources_.expenses.expenseCategoriesOfBusinessWithUUID(business.uuid());
    ValueList list;
    // No categories gives an empty list, not none, unlike the expense lists.
    if (!categories) return list;
    // Sorted by name in the user's language, ignoring case.
    NameOrder order;
    // Sorting a copy leaves the controller's list in its own order.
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
    // Unset bounds default to the earliest and latest expense dates, deleted expenses included, so
    // with no bounds every expense passes.
    Date earliest = expenses->front()->date(), latest = earliest;
    for (const auto& e : *expenses) {
        earliest = std::min(earliest, e->date());
        latest = std::max(latest, e->date());
    }
    Range range{start.value_or(earliest).secondsSince1970, end.value_or(latest).secondsSince1970};
    std::map<std::string, Decimal, std::less<>> totals;
    for (const auto& e : *expenses) {
        // Deleted expenses, expenses with no category and expenses out of range add nothing;
        // totals are keyed by category uuid.
        if (e->deletedOn() || !e->categoryUUID() || !range.contains(e->date())) continue;
        // try_emplace starts a category at zero the first time it appears and the cost is then
        // added, so costs 10 and 5 in one category give 15.
        auto [it, inserted] = totals.try_emplace(*e->categoryUUID(), Decimal(0));
        it->second = it->second + e->cost();
    }
    ValueList list;
    auto categories = sources_.expenses.expenseCategoriesOfBusinessWithUUID(business.uuid());
    // Expenses with no categories to list still give an empty list, since the rows come from the
    // categories.
    if (!categories) return list;
    // One row per category in the controller's order; a category with no passing expense gets a
    // total of zero.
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
    // A to-do is excluded by either deletedOn or isDeleted, and one with no datePerformed is never
    // in range.
    for (auto& t : *all)
        if (!t->deletedOn() && !t->isDeleted() && range.contains(t->datePerformed())) passing.push_back(t);
    return passing;
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::toDosByClientForBusiness(const DXCompany& business, Bound start,
                                                                 Bound end) const {
    auto passing = toDosIn(sources_.toDos, business, start, end);
    if (!passing) return std::nullopt;
    // Key: client name, then date performed, then to-do name, with a missing value first at each
    // level.
    return sortedAndWrapped(
        std::move(*passing),
        [](const DXToDoItem& t) { return std::make_tuple(t.todoOfClientName(), t.datePerformed(), t.name()); }, "toDo");
}

ReportDataSets::DataSet ReportDataSets::toDosByNameForBusiness(const DXCompany& business, Bound start,
                                                               Bound end) const {
    auto passing = toDosIn(sources_.toDos, business, start, end);
    if (!passing) return std::nullopt;
    // Key: to-do name, then date performed.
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
    // The business's invoices come without the deleted ones.
    std::vector<std::shared_ptr<DXInvoice>> passing;
    // `all` is a local list, so its pointers can be moved into `passing`; an invoice whose dateOf
    // gives no date never passes.
    for (auto& i : *all)
        if (i->isPublished() && range.contains(dateOf(*i)) && extra(*i)) passing.push_back(std::move(i));
    return passing;
}

// The rank of each key in sorted order, equal keys sharing one.
template <typename Key>
std::vector<size_t> ranksOf(const std::vector<Key>& keys) {
    // Indexes sorted by key. Ties may land in any order, which is harmless because equal keys get
    // one rank.
    std::vector<size_t> order(keys.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<size_t> rank(keys.size());
    for (size_t k = 0; k < order.size(); ++k)
        rank[order[k]] = k > 0 && !(keys[order[k - 1]] < keys[order[k]]) ? rank[order[k - 1]] : k;
    return rank;
}

// The rank of each invoice by a key of its client, the key worked out once per
// client (a business has few clients and many invoices): invoices whose clients'
// keys are equal share a rank, and those without a client rank as the key
// `keyOf` gives them.
template <typename KeyOf>
std::vector<size_t> ranksByClient(const std::vector<std::shared_ptr<DXInvoice>>& invoices, KeyOf keyOf) {
    using Key = decltype(keyOf(*invoices.front()));
    // Each distinct client uuid gets one slot in `keys`, so keyOf runs once per client.
    std::unordered_map<std::string_view, size_t> slotOfClient;  // keys point into the invoices' own uuids
    std::optional<size_t> slotOfNoClient;
    std::vector<Key> keys;
    std::vector<size_t> slot;
    slot.reserve(invoices.size());
    for (const auto& i : invoices) {
        const auto& uuid = i->invoiceOfClientUUID();
        if (!uuid) {
            // All invoices without a client share one slot, with its key taken from the first such
            // invoice.
            if (!slotOfNoClient) {
                slotOfNoClient = keys.size();
                keys.push_back(keyOf(*i));
            }
            slot.push_back(*slotOfNoClient);
            continue;
        }
        // The first invoice of a client adds that client's key, and later invoices of the same
        // client reuse its slot.
        auto [it, inserted] = slotOfClient.try_emplace(std::string_view(*uuid), keys.size());
        if (inserted) keys.push_back(keyOf(*i));
        slot.push_back(it->second);
    }
    // Slots turn into ranks, so two clients with equal keys, such as the same name, rank together
    // and their invoices mix by the later keys.
    const std::vector<size_t> rank = ranksOf(keys);
    for (auto& s : slot) s = rank[s];
    return slot;
}

// Sorts the invoices by the key `keyOf` (of an invoice and its index) gives,
// keeping the source order among equal keys, and wraps each as "invoice".
template <typename KeyOf>
ValueList invoicesSortedBy(std::vector<std::shared_ptr<DXInvoice>> invoices, KeyOf keyOf) {
    // The invoices stay in place while their indexes are sorted; the key function also receives
    // the index, so it can look up a rank computed for that position.
    std::vector<size_t> order(invoices.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    using Key = decltype(keyOf(*invoices.front(), size_t(0)));
    std::vector<Key> keys;
    keys.reserve(invoices.size());
    // All keys are made before anything moves: NumberOf keys point into the invoices and stay
    // valid until the wrapping loop.
    for (size_t k = 0; k < invoices.size(); ++k) keys.push_back(keyOf(*invoices[k], k));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    ValueList list;
    list.reserve(invoices.size());
    // Invoices are moved out in sorted order; `invoices` is this function's own copy.
    for (size_t k : order) list.push_back(wrap("invoice", std::move(invoices[k])));
    return list;
}

// An invoice number compared by value without copying it.
struct NumberOf {
    // Points at the invoice's number, so no string is copied; comparing the optionals puts an
    // invoice with no number first.
    const std::optional<std::string>* number;
    bool operator<(const NumberOf& other) const { return *number < *other.number; }
};

// The date a range filter tests, and a filter that lets every invoice through.
auto sentDateOf = [](const DXInvoice& i) { return i.sentDate(); };
auto anyInvoice = [](const DXInvoice&) { return true; };
// Paid in full means nothing left due, tested as equality with zero.
auto paidInFull = [](const DXInvoice& i) { return i.totalDue() == Decimal(0); };

ValueList invoicesBySentDate(std::vector<std::shared_ptr<DXInvoice>> invoices) {
    // Key: sent date, then invoice number.
    return invoicesSortedBy(std::move(invoices), [](const DXInvoice& i, size_t) {
        return std::make_tuple(i.sentDate(), NumberOf{&i.invoiceNumber()});
    });
}

ValueList invoicesByClientName(std::vector<std::shared_ptr<DXInvoice>> invoices) {
    // Invoices rank by client name, then within it by sent date and number; rank[k] matches
    // invoice k because both walk the same list order.
    auto rank = ranksByClient(invoices, [](const DXInvoice& i) { return i.invoiceOfClientName(); });
    return invoicesSortedBy(std::move(invoices), [&](const DXInvoice& i, size_t k) {
        return std::make_tuple(rank[k], i.sentDate(), NumberOf{&i.invoiceNumber()});
    });
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::invoicesForBusiness(const DXCompany& business, Bound start, Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, anyInvoice);
    if (!passing) return std::nullopt;
    return invoicesBySentDate(std::move(*passing));
}

ReportDataSets::DataSet ReportDataSets::invoicesByClientForBusiness(const DXCompany& business, Bound start,
                                                                    Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, anyInvoice);
    if (!passing) return std::nullopt;
    return invoicesByClientName(std::move(*passing));
}

std::pair<ReportDataSets::DataSet, ReportDataSets::DataSet> ReportDataSets::invoicesBothWays(
    const DXCompany& business, Bound start, Bound end) const {
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, anyInvoice);
    if (!passing) return {};
    // The by-date list gets a copy of the pointers because the by-client list takes the originals
    // next; with no invoices both halves are default DataSets.
    DataSet bySentDate = invoicesBySentDate(*passing);
    return {std::move(bySentDate), invoicesByClientName(std::move(*passing))};
}

ReportDataSets::DataSet ReportDataSets::paidInvoicesForBusiness(const DXCompany& business, Bound start,
                                                                Bound end) const {
    // The range applies to the sent date; the list is sorted by first payment date, then number.
    auto passing = invoicesIn(sources_.invoices, business, rangeOf(start, end), sentDateOf, paidInFull);
    if (!passing) return std::nullopt;
    return sortedAndWrapped(
        std::move(*passing), [](const DXInvoice& i) { return std::make_tuple(i.firstPayment(), i.invoiceNumber()); },
        "invoice");
}

ReportDataSets::DataSet ReportDataSets::paidInvoicesByLocation(const DXCompany& business, Bound start,
                                                               Bound end) const {
    // Here the range applies to the first payment date, not the sent date.
    auto passing = invoicesIn(
        sources_.invoices, business, rangeOf(start, end), [](const DXInvoice& i) { return i.firstPayment(); },
        paidInFull);
    if (!passing) return std::nullopt;
    // Location key: the client's country code, state and city. An invoice without a client gets
    // all three missing and sorts first.
    auto rank = ranksByClient(*passing, [](const DXInvoice& i) {
        auto client = i.client();
        if (!client)
            return std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>{};
        return std::make_tuple(client->addressCountryCode(), client->addressState(), client->addressCity());
    });
    // Sorted by location rank alone, so invoices in one location keep their source order.
    return invoicesSortedBy(std::move(*passing), [&](const DXInvoice&, size_t k) { return rank[k]; });
}

ReportDataSets::DataSet ReportDataSets::openInvoicesForBusiness(const DXCompany& business, Bound, Bound) const {
    auto all = nonEmpty(sources_.invoices.invoicesOfBusinessWithUUID(business.uuid()));
    if (!all) return std::nullopt;
    std::vector<std::shared_ptr<DXInvoice>> passing;
    // Bounds are unused: open means not deleted, not published and not an estimate, and the list
    // is sorted by number.
    for (auto& i : *all)
        if (!i->deletedOn() && !i->isPublished() && !i->isEstimate()) passing.push_back(i);
    return sortedAndWrapped(std::move(passing), [](const DXInvoice& i) { return i.invoiceNumber(); }, "invoice");
}

ReportDataSets::DataSet ReportDataSets::overdueByAgeForBusiness(const DXCompany& business, Bound, Bound) const {
    // overdueByAge and now must both be set and the business must have invoices; otherwise the
    // result is none.
    if (!overdueByAge || !now || !nonEmpty(sources_.invoices.invoicesOfBusinessWithUUID(business.uuid())))
        return std::nullopt;
    // now() is read once, so every row and total refer to the same day.
    const Date day = now();
    const OverdueByAge ages = overdueByAge(business, day);
    ValueList buckets;
    // One element per age bucket, an empty bucket included; index b lines up with bucketNames[b]
    // and bucketTotals[b].
    for (size_t b = 0; b < ages.bucketTotals.size(); ++b) {
        ValueList rows;
        // ages.invoices is scanned once per bucket, and rows keep the order overdueByAge gave
        // them.
        for (const auto& row : ages.invoices) {
            if (size_t(row.bucket) != b) continue;
            ValueDictionary element;
            element.emplace("invoice", Value(ObjectRef(row.invoice)));
            element.emplace("daysOverdue", Value(int64_t(row.daysOverdue)));
            element.emplace("amountDue", Value(row.amountDue));
            element.emplace("amountDueUsingFormatter", Value(currency(row.amountDue)));
            element.emplace("reminderLevel", Value(int64_t(row.reminderLevel)));
            rows.emplace_back(std::move(element));
        }
        ValueDictionary bucket;
        bucket.emplace("age", Value(std::string(remindercontrollertext::bucketNames[b])));
        bucket.emplace("count", Value(int64_t(rows.size())));
        bucket.emplace("total", Value(ages.bucketTotals[b]));
        bucket.emplace("totalUsingFormatter", Value(currency(ages.bucketTotals[b])));
        bucket.emplace("invoices", Value(std::move(rows)));
        // Every bucket repeats the grand total, so a template can print it from any element.
        bucket.emplace("grandTotal", Value(ages.total));
        bucket.emplace("grandTotalUsingFormatter", Value(currency(ages.total)));
        buckets.emplace_back(std::move(bucket));
    }
    return buckets;
}

// ---- transactions -----------------------------------------------------------

namespace {
// The business's live transactions in list order, as transactionsOfBusinessWithUUID
// gives them, each with the name of its client. A business has few clients and
// many transactions: each client is looked up once here, not several times per
// transaction.
struct BusinessTransactions {
    // list and clientOf run in parallel: clientOf[i] is the index of list[i]'s client name.
    std::vector<std::shared_ptr<DXTransaction>> list;
    std::vector<size_t> clientOf;                    // per transaction: index into clientNames
    std::vector<std::optional<std::string>> clientNames;
};

std::optional<BusinessTransactions> transactionsOf(const TransactionViewController& transactions,
                                                   const DXCompany& business) {
    // Only a business has transactions here; a company that is not a business gives none.
    if (!business.isBusiness()) return std::nullopt;
    struct Client {
        bool ofBusiness;
        size_t name;
    };
    BusinessTransactions found;
    std::unordered_map<std::string_view, Client> clients;  // keys point into the transactions' own uuids
    for (const auto& t : transactions.transactionArray()) {
        if (t->deletedOn()) continue;
        const auto& uuid = t->transactionOfClientUUID();
        if (!uuid) continue;  // no client, no business
        // The first transaction of a client decides whether that client is of this business, and
        // the answer is kept, so a foreign client is not looked up again.
        auto [it, inserted] = clients.try_emplace(std::string_view(*uuid), Client{false, 0});
        if (inserted) {
            auto client = t->client();
            auto owner = client ? client->business() : nullptr;
            // A client counts when it exists, is not deleted and belongs to this business; its
            // name is stored once and shared by all its transactions.
            if (client && !client->isDeleted() && owner && owner->uuid() == business.uuid()) {
                it->second = Client{true, found.clientNames.size()};
                found.clientNames.push_back(client->displayName());
            }
        }
        if (!it->second.ofBusiness) continue;
        found.list.push_back(t);
        found.clientOf.push_back(it->second.name);
    }
    // A business with no transactions gives none rather than an empty list.
    if (found.list.empty()) return std::nullopt;
    return found;
}

// Those of the business's transactions on the days of the range: the end date
// names a day, the whole of it counts.
std::optional<BusinessTransactions> transactionsIn(const TransactionViewController& transactions,
                                                   const DXCompany& business, const std::optional<Date>& start,
                                                   const std::optional<Date>& end) {
    auto all = transactionsOf(transactions, business);
    if (!all) return std::nullopt;
    // Kept in place, in order: no second list of the same size.
    Range range = rangeOf(start, end, kRestOfDay);
    size_t kept = 0;
    // Each kept transaction moves to the next free position, and clientOf moves with it, so the
    // two stay parallel.
    for (size_t i = 0; i < all->list.size(); ++i) {
        if (!range.contains(all->list[i]->transactionDate())) continue;
        if (kept != i) {
            all->list[kept] = std::move(all->list[i]);
            all->clientOf[kept] = all->clientOf[i];
        }
        ++kept;
    }
    // Trimmed to the kept count; clientNames keeps every client, even one with no kept
    // transaction.
    all->list.resize(kept);
    all->clientOf.resize(kept);
    return all;
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::transactionsForBusiness(const DXCompany& business, Bound start,
                                                                Bound end) const {
    auto passing = transactionsIn(sources_.transactions, business, start, end);
    if (!passing) return std::nullopt;
    // Sorted by transaction date alone; equal dates keep list order.
    return sortedAndWrapped(
        std::move(passing->list), [](const DXTransaction& t) { return t.transactionDate(); }, "transaction");
}

namespace {
// By the client's name, then the date, keeping the source order among equals.
// Each client's name is ranked once, and the transactions sort by rank and date.
// With `take`, the records are moved out of `passing` rather than copied: a
// copy made in the sorted order would touch every record once more, each one
// somewhere else in memory.
ValueList sortedByClientName(BusinessTransactions& passing, bool take) {
    // Ranks are per client, not per transaction. Because ranks may skip values, some rank shares
    // below stay empty.
    const std::vector<size_t> rank = ranksOf(passing.clientNames);
    auto& records = passing.list;

    // Positions dealt out by rank in source order, then each rank's share sorted
    // by date, keeping that order among equal dates: the order of a stable sort
    // by (rank, date), with each sort a client's share rather than the whole
    // list. The records themselves stay where they are.
    std::vector<size_t> endOfRank(rank.size() + 1, 0);
    // Counts per rank are stored one slot later and then summed into starts: transactions of ranks
    // 1, 0, 1 give [0, 1, 2], and summing gives [0, 1, 3], so rank 0 starts at 0 and rank 1 at 1.
    for (size_t i = 0; i < records.size(); ++i) ++endOfRank[rank[passing.clientOf[i]] + 1];
    for (size_t r = 1; r < endOfRank.size(); ++r) endOfRank[r] += endOfRank[r - 1];
    std::vector<std::pair<Date, size_t>> keyed(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        keyed[endOfRank[rank[passing.clientOf[i]]]++] = {records[i]->transactionDate(), i};
    // begin steps to the previous rank's end, so each share from begin to endOfRank[r] is sorted
    // by date alone.
    for (size_t r = 0, begin = 0; r < rank.size(); begin = endOfRank[r++])
        std::stable_sort(keyed.begin() + std::ptrdiff_t(begin), keyed.begin() + std::ptrdiff_t(endOfRank[r]),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    ValueList list;
    list.reserve(keyed.size());
    for (const auto& [date, position] : keyed) {
        // With take the record is moved out, leaving a null pointer in list; without it the
        // pointer is shared, so the caller can still use list.
        ObjectRef record = take ? ObjectRef(std::move(records[position])) : ObjectRef(records[position]);
        list.push_back(wrap("transaction", std::move(record)));
    }
    return list;
}
}  // namespace

ReportDataSets::DataSet ReportDataSets::transactionsForBusinessByClient(const DXCompany& business, Bound start,
                                                                        Bound end) const {
    auto passing = transactionsIn(sources_.transactions, business, start, end);
    if (!passing) return std::nullopt;
    // Nothing reads passing afterwards, so its records are taken.
    return sortedByClientName(*passing, true);
}

std::pair<ReportDataSets::DataSet, ReportDataSets::DataSet> ReportDataSets::transactionsBothWays(
    const DXCompany& business, Bound start, Bound end) const {
    auto passing = transactionsIn(sources_.transactions, business, start, end);
    if (!passing) return {};
    // The by-client list must come first and share the records, because the by-date sort then
    // moves them out of passing->list.
    DataSet byClient = sortedByClientName(*passing, false);
    DataSet byDate = sortedAndWrapped(
        std::move(passing->list), [](const DXTransaction& t) { return t.transactionDate(); }, "transaction");
    return {std::move(byDate), std::move(byClient)};
}

// ---- months -----------------------------------------------------------------

Decimal ReportDataSets::incomeForBusiness(const DXCompany& business, int month, int year) const {
    Decimal income(0);
    auto all = transactionsOf(sources_.transactions, business);
    if (!all) return income;
    // Month bounds are local midnights, with the end exclusive; for month 12, month + 1 rolls into
    // January of the next year.
    Date from = firstInstantOfMonth(year, month), to = firstInstantOfMonth(year, month + 1);
    // transactionsOf already dropped transactions with deletedOn; isDeleted is tested too, and
    // only payments count.
    for (const auto& t : all->list)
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
    // An invoice counts by sent date in [from, to); one with no sent date counts in no month.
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
    // The earliest and latest sent dates, deleted invoices included, serve as defaults for missing
    // bounds.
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
    // Two sums per month, indexed like the months; an invoice sent outside them adds nothing.
    std::vector<Decimal> tax1(months.count(), Decimal(0)), tax2(months.count(), Decimal(0));
    for (const auto& i : invoiced) {
        if (i->isDeleted() || !i->sentDate()) continue;
        // The last month counts in full, since its bound is the start of the month after it.
        auto index = months.indexOf(*i->sentDate());
        if (!index) continue;
        tax1[*index] = tax1[*index] + i->tax1Cost();
        tax2[*index] = tax2[*index] + i->tax2Cost();
    }
    ValueList list;
    list.reserve(months.count());
    for (size_t k = 0; k < months.count(); ++k) {
        // Month k's label: with firstMonth 11 and k = 3, m = 13 gives year firstYear + 1 and month
        // 2.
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
    auto ofBusiness = transactionsOf(sources_.transactions, business);
    if (!ofBusiness) return std::nullopt;
    const auto* all = &ofBusiness->list;
    // A business with no payment at all gives none.
    if (std::none_of(all->begin(), all->end(), [](const auto& t) { return t->isPayment(); })) return std::nullopt;
    // The default bounds come from all the business's transactions, payments or not.
    Date earliest = all->front()->transactionDate(), latest = earliest;
    for (const auto& t : *all) {
        earliest = std::min(earliest, t->transactionDate());
        latest = std::max(latest, t->transactionDate());
    }
    // An explicit start after the end gives no months, and so an empty list.
    Months months = monthsBetween(start.value_or(earliest), end.value_or(latest));
    std::vector<Decimal> income(months.count(), Decimal(0));
    for (const auto& t : *all) {
        if (t->deletedOn() || t->isDeleted() || !t->isPayment()) continue;
        // Only payments are summed, each into the month of its date.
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

// ---- recurring income ------------------------------------------------------

// The occurrences still to come in the twelve months, by month and client.
struct ReportDataSets::RecurringBills {
    struct Client {
        std::shared_ptr<DXCompany> client;
        std::optional<std::string> name;
        // Sums and counts of occurrences per month, both sized by the month count and starting at
        // zero.
        std::vector<Decimal> amount = std::vector<Decimal>(recurringIncomeMonthCount, Decimal(0));
        std::vector<int64_t> count = std::vector<int64_t>(recurringIncomeMonthCount, 0);
    };
    static constexpr size_t recurringIncomeMonthCount = size_t(reportdataset::recurringIncomeMonths);
    // Today's month, which month index 0 stands for.
    int firstYear = 1970, firstMonth = 1;
    std::vector<Client> clients;  // by name
};

std::optional<ReportDataSets::RecurringBills> ReportDataSets::recurringBills(const DXCompany& business) const {
    // No recurring source, or no schedules for the business, gives none.
    if (!sources_.recurring) return std::nullopt;
    auto schedules = sources_.recurring->schedulesOfBusiness(business);
    if (schedules.empty()) return std::nullopt;
    RecurringBills bills;
    // Today is a civil day in the report's zone, so the months follow the user's calendar.
    const CivilDay today = CivilDay::of(sources_.recurring->now(), timeZoneId_);
    bills.firstYear = today.year;
    bills.firstMonth = today.month;
    // Runs from today to the last day of the month recurringIncomeMonths − 1 months after today's
    // month: with 3 months and today 15 November 2024, that is 31 January 2025.
    const CivilDay last = addingUnits(CivilDay{today.year, today.month, 1}, RecurrenceUnit::Month,
                                      reportdataset::recurringIncomeMonths - 1);
    const CivilDay through{last.year, last.month, daysInMonth(last.year, last.month)};
    // Clients are keyed by object and kept in order of first occurrence until the sort below.
    std::unordered_map<const DXCompany*, size_t> byClient;
    for (const auto& bill : sources_.recurring->upcomingOccurrences(schedules, today, through)) {
        auto client = bill.templateInvoice->client();
        // Occurrences whose template invoice has no client are left out.
        if (!client) continue;
        auto [at, added] = byClient.try_emplace(client.get(), bills.clients.size());
        // A client is added before the month check, so it can hold only zeros; both readers skip
        // such entries.
        if (added) bills.clients.push_back({client, client->displayName()});
        // The month index is counted from today, and an index at or past the month count is
        // skipped.
        const auto month = size_t(unitsBetween(today, bill.day, RecurrenceUnit::Month));
        if (month >= RecurringBills::recurringIncomeMonthCount) continue;
        auto& entry = bills.clients[at->second];
        entry.amount[month] = entry.amount[month] + bill.amount;
        ++entry.count[month];
    }
    NameOrder order;
    // A stable sort by display name in the user's language, so clients with equal names keep their
    // first-seen order.
    std::stable_sort(bills.clients.begin(), bills.clients.end(),
                     [&](const auto& a, const auto& b) { return order.less(a.name, b.name); });
    return bills;
}

ReportDataSets::DataSet ReportDataSets::recurringIncomeForBusiness(const DXCompany& business, Bound, Bound) const {
    auto bills = recurringBills(business);
    if (!bills) return std::nullopt;
    ValueList list;
    // One element per month, including months with no occurrence (a total of 0 and no clients).
    for (size_t k = 0; k < RecurringBills::recurringIncomeMonthCount; ++k) {
        const int m = bills->firstMonth - 1 + int(k);
        ValueDictionary element = monthElement(bills->firstYear + m / 12, m % 12 + 1);
        Decimal total(0);
        int64_t count = 0;
        ValueList clients;
        for (const auto& c : bills->clients) {
            // A client appears in a month only if it has an occurrence in that month.
            if (c.count[k] == 0) continue;
            total = total + c.amount[k];
            count += c.count[k];
            clients.push_back(Value(ValueDictionary{{"clientName", Value(c.name)},
                                                    {"client", Value(ObjectRef(c.client))},
                                                    {"recurringIncome", Value(c.amount[k])},
                                                    {"recurringIncomeUsingFormatter", Value(currency(c.amount[k]))},
                                                    {"invoiceCount", Value(static_cast<long long>(c.count[k]))}}));
        }
        element["recurringIncome"] = Value(total);
        element["recurringIncomeUsingFormatter"] = Value(currency(total));
        element["invoiceCount"] = Value(static_cast<long long>(count));
        element["clients"] = Value(std::move(clients));
        list.push_back(Value(std::move(element)));
    }
    return list;
}

ReportDataSets::DataSet ReportDataSets::recurringIncomeByClientForBusiness(const DXCompany& business, Bound,
                                                                           Bound) const {
    auto bills = recurringBills(business);
    if (!bills) return std::nullopt;
    ValueList list;
    // One row per client with at least one occurrence in the whole span, in name order.
    for (const auto& c : bills->clients) {
        Decimal total(0);
        int64_t count = 0;
        for (size_t k = 0; k < RecurringBills::recurringIncomeMonthCount; ++k) {
            total = total + c.amount[k];
            count += c.count[k];
        }
        if (count == 0) continue;
        list.push_back(Value(ValueDictionary{{"clientName", Value(c.name)},
                                             {"client", Value(ObjectRef(c.client))},
                                             {"recurringIncome", Value(total)},
                                             {"recurringIncomeUsingFormatter", Value(currency(total))},
                                             {"invoiceCount", Value(static_cast<long long>(count))}}));
    }
    return list;
}

}  // namespace vantalo

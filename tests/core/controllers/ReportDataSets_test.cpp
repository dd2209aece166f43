/*
 * Tests the data sets that report templates draw on: lists of records and monthly sums, built over
 * a ReportWorld fixture that makes records at given dates. A parameterised suite runs every list
 * set over the same four instants and date ranges. It checks that no records give no set, that a
 * range with no match gives an empty list, and that both bounds are inclusive; transaction sets
 * stretch the end bound to that day's last second. Other tests cover which invoices qualify, sort
 * orders, the combined calls that give two orders at once, expense categories, and monthly income
 * and taxes counted by local month.
 */
#include <gtest/gtest.h>

#include <functional>

#include "controllers/ReportDataSets.h"
#include "ReportWorld.h"

namespace vantalo {
namespace {

using test::utc;
using DataSet = ReportDataSets::DataSet;
using Bound = ReportDataSets::Bound;

// The record a data set element stands for, whether wrapped or bare.
ObjectRef recordOf(const Value& element, const char* key) {
    // With no key the element is the record itself. Otherwise it is a dictionary that holds the
    // record under that key.
    if (!key) return *element.objectValue();
    return *element.dictionaryValue()->at(key).objectValue();
}

// ---- the date range of every list data set ------------------------------------

// Records are made at four instants around the end of 2 March 2024; each case
// names which of them pass.
const Date kDay1 = utc(2024, 3, 1);
// The order of kInstants matters: the passing lists in the cases are positions in it.
const Date kDay2 = utc(2024, 3, 2);
// 86399 seconds after midnight is the last second of 2 March.
const Date kDay2LastSecond = utc(2024, 3, 2, 86399);
const Date kDay3 = utc(2024, 3, 3);
const Date kInstants[] = {kDay1, kDay2, kDay2LastSecond, kDay3};

// One list data set under test: how to make a record at a date, and how to run the set over a
// range.
struct Kind {
    const char* name;
    const char* wrapKey;  // null: the element is the record itself
    // Makes one record whose filtered date is `when`.
    std::function<ObjectRef(test::ReportWorld&, Date when)> make;
    // Runs the set for a business with a start and an end bound; either may be empty.
    std::function<DataSet(ReportDataSets&, const DXCompany&, Bound, Bound)> run;
    bool endCoversTheDay;  // the transaction sets reach 86399 s past the end date
};

// One date range, with the instants each kind of set must return.
struct RangeCase {
    const char* name;
    Bound start, end;
    std::vector<int> passing;       // indexes into kInstants
    std::vector<int> passingWholeDay;  // the same for the transaction sets
};

// In EndOnly with an end of kDay2, ordinary sets take instants up to midnight on 2 March (indexes
// 0 and 1). Transaction sets reach 86399 seconds further and also take index 2. In BothInclusive,
// [kDay2, kDay2] gives {1} and {1, 2} the same way.
const RangeCase kRangeCases[] = {
    {"NoDates", std::nullopt, std::nullopt, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"StartOnly", kDay2, std::nullopt, {1, 2, 3}, {1, 2, 3}},
    {"EndOnly", std::nullopt, kDay2, {0, 1}, {0, 1, 2}},
    {"BothInclusive", kDay2, kDay2, {1}, {1, 2}},
    {"StartAfterAll", utc(2025, 1, 1), std::nullopt, {}, {}},
};

// Each maker sets the date that its set filters on. The member function pointers convert to
// std::function, which takes the object as its first argument.
std::vector<Kind> kinds() {
    using W = test::ReportWorld;
    auto invoiceAt = [](W& w, Date d) -> ObjectRef { return w.invoice(d); };
    // The invoice is paid on the day it is sent, so a filter on either date sees the same instant.
    auto paidAt = [](W& w, Date d) -> ObjectRef { return w.paidInvoice(d, d); };
    auto transactionAt = [](W& w, Date d) -> ObjectRef { return w.payment(d, "10"); };
    auto toDoAt = [](W& w, Date d) -> ObjectRef { return w.toDo(d); };
    return {
        {"expenseDetails", nullptr, [](W& w, Date d) -> ObjectRef { return w.expense(d, "5"); },
         &ReportDataSets::expenseDetailsForBusiness, false},
        {"toDosByClient", "toDo", toDoAt, &ReportDataSets::toDosByClientForBusiness, false},
        {"toDosByName", "toDo", toDoAt, &ReportDataSets::toDosByNameForBusiness, false},
        {"invoices", "invoice", invoiceAt, &ReportDataSets::invoicesForBusiness, false},
        {"invoicesByClient", "invoice", invoiceAt, &ReportDataSets::invoicesByClientForBusiness, false},
        {"paidInvoices", "invoice", paidAt, &ReportDataSets::paidInvoicesForBusiness, false},
        // Filtered by the first payment, not the sent date: sent long before.
        {"paidInvoicesByLocation", "invoice",
         [](W& w, Date d) -> ObjectRef { return w.paidInvoice(utc(2020, 1, 1), d); },
         &ReportDataSets::paidInvoicesByLocation, false},
        {"transactions", "transaction", transactionAt, &ReportDataSets::transactionsForBusiness, true},
        {"transactionsByClient", "transaction", transactionAt, &ReportDataSets::transactionsForBusinessByClient, true},
    };
}

class ListDataSetRange : public test::ReportWorld, public ::testing::WithParamInterface<Kind> {};

// The set is checked before any record exists, then again after one record is made at each
// instant. Results are compared by position, so each set must list the passing records in the
// order of kInstants.
TEST_P(ListDataSetRange, NothingWithoutRecordsAnEmptyListWhenNonePassesAndInclusiveBounds) {
    const Kind& kind = GetParam();
    // No records at all gives an empty optional, not an empty list.
    EXPECT_FALSE(kind.run(dataSets(), *business, std::nullopt, std::nullopt)) << "no records: nothing";

    std::vector<ObjectRef> made;
    for (Date d : kInstants) made.push_back(kind.make(*this, d));
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.name);
        DataSet got = kind.run(dataSets(), *business, c.start, c.end);
        ASSERT_TRUE(got) << "records exist: a list, even an empty one";
        const auto& expected = kind.endCoversTheDay ? c.passingWholeDay : c.passing;
        ASSERT_EQ(got->size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(recordOf((*got)[k], kind.wrapKey), made[size_t(expected[k])]) << "element " << k;
    }
}

// Each test instance is named after its kind.
INSTANTIATE_TEST_SUITE_P(EveryListDataSet, ListDataSetRange, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what passes besides the dates -------------------------------------------

class ReportDataSetsTest : public test::ReportWorld {
protected:
    // An absent set gives an empty list. dynamic_pointer_cast yields null for a record of another
    // type.
    template <typename R>
    std::vector<std::shared_ptr<R>> records(const DataSet& set, const char* key) {
        std::vector<std::shared_ptr<R>> list;
        if (set)
            for (const auto& element : *set) list.push_back(std::dynamic_pointer_cast<R>(recordOf(element, key)));
        return list;
    }
    std::vector<std::string> numbers(const DataSet& set) {
        std::vector<std::string> list;
        // An invoice with no number shows as "-".
        for (const auto& i : records<DXInvoice>(set, "invoice")) list.push_back(i->invoiceNumber().value_or("-"));
        return list;
    }
};

// Only published invoices that are not deleted and have a sent date qualify: A, E and F. B is an
// estimate, C is open, D is deleted and G has no sent date. E still owes 60 after its payment of
// 40, so only F counts as paid. The open set returns C even though kDay3 bounds would exclude a
// kDay1 record.
TEST_F(ReportDataSetsTest, InvoiceSetsTakeOnlyPublishedUndeletedOnesAndPaidOnesOwingNothing) {
    invoice(kDay1, "100", "Published", "A");
    invoice(kDay1, "100", "Estimate", "B");
    invoice(kDay1, "100", "Open", "C");
    auto deleted = invoice(kDay1, "100", "Published", "D");
    deleted->setDeletedOn(clock.now());
    auto partly = invoice(kDay1, "100", "Published", "E");
    payment(kDay2, "40", partly);
    paidInvoice(kDay1, kDay2, "F");
    // A missing sent date keeps an otherwise published invoice out of the sets.
    auto unsent = invoice(std::nullopt, "100", "Published", "G");

    EXPECT_EQ(numbers(dataSets().invoicesForBusiness(*business, {}, {})), (std::vector<std::string>{"A", "E", "F"}));
    EXPECT_EQ(numbers(dataSets().paidInvoicesForBusiness(*business, {}, {})), (std::vector<std::string>{"F"}));
    EXPECT_EQ(numbers(dataSets().openInvoicesForBusiness(*business, kDay3, kDay3)),
              (std::vector<std::string>{"C"}))
        << "neither published nor an estimate; the range is not used";
}

// Comparing names as plain text puts capitals first: Beta, Zeta, alpha. By client, Beta's invoices
// run kDay1 #9, then kDay2 #1 and #2, then Zeta #3, then alpha #1. The plain set orders by date
// and then number: kDay1 gives 1 and 9, and kDay2 gives 1, 2 and 3.
TEST_F(ReportDataSetsTest, SortOrders) {
    auto zeta = client("Zeta"), alpha = client("alpha"), beta = client("Beta");
    // Invoices: by client name as plain text (capitals first), then sent date, then number.
    invoice(kDay2, "1", "Published", "3", zeta);
    invoice(kDay2, "1", "Published", "2", beta);
    invoice(kDay1, "1", "Published", "9", beta);
    invoice(kDay1, "1", "Published", "1", alpha);
    invoice(kDay2, "1", "Published", "1", beta);
    EXPECT_EQ(numbers(dataSets().invoicesByClientForBusiness(*business, {}, {})),
              (std::vector<std::string>{"9", "1", "2", "3", "1"}));
    EXPECT_EQ(numbers(dataSets().invoicesForBusiness(*business, {}, {})),
              (std::vector<std::string>{"1", "9", "1", "2", "3"}));

    // To-dos: by client name, date, name; by name, date.
    toDo(kDay2, "b", zeta);
    toDo(kDay2, "a", beta);
    toDo(kDay1, "c", beta);
    toDo(kDay2, "c", beta);
    // Labels each to-do as client name, a colon, then its own name, with empty text for a missing
    // name.
    auto names = [&](const DataSet& set) {
        std::vector<std::string> list;
        for (const auto& t : records<DXToDoItem>(set, "toDo"))
            list.push_back(t->todoOfClientName().value_or("") + ":" + t->name().value_or(""));
        return list;
    };
    // By client, Beta's to-dos run by date and then name: kDay1 c, kDay2 a, kDay2 c, then Zeta's
    // b. By name, a and b come before the two c entries, which are ordered by date.
    EXPECT_EQ(names(dataSets().toDosByClientForBusiness(*business, {}, {})),
              (std::vector<std::string>{"Beta:c", "Beta:a", "Beta:c", "Zeta:b"}));
    EXPECT_EQ(names(dataSets().toDosByNameForBusiness(*business, {}, {})),
              (std::vector<std::string>{"Beta:a", "Zeta:b", "Beta:c", "Beta:c"}));

    // Transactions: by client name, then date.
    transaction("Charge", kDay2, "1", nullptr, zeta);
    transaction("Charge", kDay3, "2", nullptr, beta);
    transaction("Payment", kDay1, "3", nullptr, beta);
    std::vector<std::string> values;
    for (const auto& t : records<DXTransaction>(dataSets().transactionsForBusinessByClient(*business, {}, {}),
                                                "transaction"))
        values.push_back(t->transactionValue().text());
    // Beta's payment on kDay1 (3) and charge on kDay3 (2) come before Zeta's charge (1).
    EXPECT_EQ(values, (std::vector<std::string>{"3", "2", "1"}));
}

// Two clients may share a name: they sort as one, by date and then number (or
// source order), not client after client. Gathered together, each pair of sets
// is what the two would be on their own.
TEST_F(ReportDataSetsTest, ClientsSharingANameSortAsOneAndSetsGatheredTogetherMatch) {
    // Both Betas sort after Alpha's #1 as one group, by date and then number: kDay1 gives #6 and
    // #7, and kDay2 gives #4 and #5. The combined call over kDay1 to kDay2 drops Alpha's kDay3
    // invoice, leaving 6, 7, 4, 5.
    auto beta1 = client("Beta"), beta2 = client("Beta"), alpha = client("Alpha");
    invoice(kDay2, "1", "Published", "5", beta2);
    invoice(kDay1, "1", "Published", "7", beta1);
    invoice(kDay2, "1", "Published", "4", beta1);
    invoice(kDay3, "1", "Published", "1", alpha);
    invoice(kDay1, "1", "Published", "6", beta2);
    EXPECT_EQ(numbers(dataSets().invoicesByClientForBusiness(*business, {}, {})),
              (std::vector<std::string>{"1", "6", "7", "4", "5"}));
    auto [invoices, invoicesByClient] = dataSets().invoicesBothWays(*business, kDay1, kDay2);
    EXPECT_EQ(numbers(invoices), numbers(dataSets().invoicesForBusiness(*business, kDay1, kDay2)));
    EXPECT_EQ(numbers(invoicesByClient), numbers(dataSets().invoicesByClientForBusiness(*business, kDay1, kDay2)));
    EXPECT_EQ(numbers(invoicesByClient), (std::vector<std::string>{"6", "7", "4", "5"}));

    transaction("Charge", kDay2, "1", nullptr, beta2);
    transaction("Charge", kDay2, "2", nullptr, beta1);
    transaction("Payment", kDay1, "3", nullptr, beta2);
    transaction("Payment", kDay3, "4", nullptr, alpha);
    transaction("Payment", kDay2, "5", nullptr, beta2);
    auto values = [&](const DataSet& set) {
        std::vector<std::string> list;
        for (const auto& t : records<DXTransaction>(set, "transaction")) list.push_back(t->transactionValue().text());
        return list;
    };
    // Transactions have no number, so the Betas' kDay2 entries keep the order they were made in
    // (1, 2, 5) after the kDay1 payment 3. Alpha's 4 comes first. Starting at kDay2 drops 3.
    EXPECT_EQ(values(dataSets().transactionsForBusinessByClient(*business, {}, {})),
              (std::vector<std::string>{"4", "3", "1", "2", "5"}));
    auto [transactions, transactionsByClient] = dataSets().transactionsBothWays(*business, kDay2, std::nullopt);
    EXPECT_EQ(values(transactions), values(dataSets().transactionsForBusiness(*business, kDay2, std::nullopt)));
    EXPECT_EQ(values(transactionsByClient),
              values(dataSets().transactionsForBusinessByClient(*business, kDay2, std::nullopt)));
    EXPECT_EQ(values(transactionsByClient), (std::vector<std::string>{"4", "1", "2", "5"}));
}

// A client with no address sorts first. After that, DE sorts before US, MA before TX, and Austin
// before Dallas within TX. Berlin has no state and still sorts by country.
TEST_F(ReportDataSetsTest, PaidInvoicesByLocationSortByCountryStateCity) {
    auto nobody = client("Nowhere");
    auto dallas = client("Dallas", "US", "TX", "Dallas");
    auto austin = client("Austin", "US", "TX", "Austin");
    auto boston = client("Boston", "US", "MA", "Boston");
    auto berlin = client("Berlin", "DE", nullptr, "Berlin");
    paidInvoice(kDay1, kDay2, "dallas", dallas);
    paidInvoice(kDay1, kDay2, "austin", austin);
    paidInvoice(kDay1, kDay2, "boston", boston);
    paidInvoice(kDay1, kDay2, "berlin", berlin);
    paidInvoice(kDay1, kDay2, "nowhere", nobody);
    EXPECT_EQ(numbers(dataSets().paidInvoicesByLocation(*business, {}, {})),
              (std::vector<std::string>{"nowhere", "berlin", "boston", "austin", "dallas"}));
    // The plain set orders by first payment, then number.
    EXPECT_EQ(numbers(dataSets().paidInvoicesForBusiness(*business, {}, {})),
              (std::vector<std::string>{"austin", "berlin", "boston", "dallas", "nowhere"}));
}

// With no expenses the per-category set is absent, yet the category list still names the four
// categories in alphabetical order.
TEST_F(ReportDataSetsTest, ExpenseCategoriesAndPerCategoryListEveryCategoryWithZeroWhereNothingWasSpent) {
    EXPECT_FALSE(dataSets().expensesPerCategoryForBusiness(*business, {}, {})) << "no expenses: nothing";
    auto categories = dataSets().expenseCategoriesForBusiness(*business, {}, {});
    ASSERT_TRUE(categories);
    std::vector<std::string> names;
    for (const auto& c : records<DXExpenseCategory>(categories, nullptr)) names.push_back(*c->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Marketing", "Office Supplies", "Publications", "Travel"}));

    expense(kDay1, "10.50", "Travel");
    expense(kDay2, "4.50", "Travel");
    expense(kDay3, "7", "Marketing");
    expense(kDay2, "100", "Marketing")->setDeletedOn(clock.now());
    // The deleted 100 Marketing expense never counts. Whole span: Travel 10.50 + 4.50 = 15. From
    // kDay2: Travel 4.50 and Marketing 7. Up to kDay2: Travel 15, because the end day is included,
    // and Marketing 0, because its 7 falls on kDay3.
    struct Case {
        const char* name;
        Bound start, end;
        std::map<std::string, std::string> costs;
    } cases[] = {
        {"WholeSpan", {}, {}, {{"Marketing", "$7.00"}, {"Office Supplies", "$0.00"}, {"Publications", "$0.00"},
                               {"Travel", "$15.00"}}},
        {"StartOnly", kDay2, {}, {{"Marketing", "$7.00"}, {"Office Supplies", "$0.00"}, {"Publications", "$0.00"},
                                  {"Travel", "$4.50"}}},
        {"EndInclusive", {}, kDay2, {{"Marketing", "$0.00"}, {"Office Supplies", "$0.00"}, {"Publications", "$0.00"},
                                     {"Travel", "$15.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = dataSets().expensesPerCategoryForBusiness(*business, c.start, c.end);
        ASSERT_TRUE(set);
        std::map<std::string, std::string> costs;
        for (const auto& element : *set) {
            const auto& d = *element.dictionaryValue();
            auto category = std::dynamic_pointer_cast<DXExpenseCategory>(*d.at("category").objectValue());
            // Each element carries the cost both as formatted text and as a decimal.
            costs[*category->name()] = *d.at("costUsingFormatter").textValue();
            EXPECT_TRUE(d.at("cost").decimalValue());
        }
        EXPECT_EQ(costs, c.costs);
    }
}

// ---- months --------------------------------------------------------------------

struct MonthRow {
    int month, year;
    std::string text;
};

// An absent set gives no rows. Each row reads the month and year numbers and the formatted amount
// stored under amountKey.
std::vector<MonthRow> monthRows(const DataSet& set, const char* amountKey) {
    std::vector<MonthRow> rows;
    if (!set) return rows;
    for (const auto& element : *set) {
        const auto& d = *element.dictionaryValue();
        rows.push_back({int(*d.at("monthAsInt").integerValue()), int(*d.at("yearAsInt").integerValue()),
                        *d.at(amountKey).textValue()});
    }
    return rows;
}

// The months run from the first payment's month to the last one's, March 2023 to February 2024,
// which is twelve rows; months without payments show $0.00. Row 2 is May, which includes its last
// second. Row 3 is June, whose only entry is a charge. Row 6 is September, abbreviated "Sept".
TEST_F(ReportDataSetsTest, MonthlyIncomeFromMarchToFebruaryGivesTwelveMonthsWithZerosAndNames) {
    payment(utc(2023, 3, 10), "100");
    payment(utc(2023, 5, 31, 86399), "25.5");
    transaction("Charge", utc(2023, 6, 1), "999");
    payment(utc(2024, 2, 29), "1");
    auto set = dataSets().monthlyIncomeReportForBusiness(*business, {}, {});
    ASSERT_TRUE(set);
    auto rows = monthRows(set, "monthlyIncomeUsingFormatter");
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().month, 3);
    EXPECT_EQ(rows.front().year, 2023);
    EXPECT_EQ(rows.front().text, "$100.00");
    EXPECT_EQ(rows[2].text, "$25.50");
    EXPECT_EQ(rows[3].text, "$0.00") << "a charge is no income";
    EXPECT_EQ(rows.back().month, 2);
    EXPECT_EQ(rows.back().year, 2024);
    EXPECT_EQ(rows.back().text, "$1.00");
    const auto& last = *set->back().dictionaryValue();
    EXPECT_EQ(*last.at("monthAsString").textValue(), "February");
    EXPECT_EQ(*last.at("monthAsAbbreviatedString").textValue(), "Feb");
    EXPECT_EQ(*(*set)[6].dictionaryValue()->at("monthAsAbbreviatedString").textValue(), "Sept");
    EXPECT_EQ(*last.at("monthlyIncome").decimalValue(), dec("1"));
}

// Charges alone and an open invoice still give no set. Once a payment and a published invoice
// exist, a range that starts on 1 May and ends on 30 April gives an empty list instead.
TEST_F(ReportDataSetsTest, MonthlySetsAnswerNothingWithoutPaymentsOrInvoicedWorkAndNoMonthsForAReversedRange) {
    EXPECT_FALSE(dataSets().monthlyIncomeReportForBusiness(*business, {}, {}));
    EXPECT_FALSE(dataSets().monthlyTaxesInvoicedForBusiness(*business, {}, {}));
    transaction("Charge", kDay1, "10");
    invoice(kDay1, "10", "Open");
    EXPECT_FALSE(dataSets().monthlyIncomeReportForBusiness(*business, {}, {})) << "only charges";
    EXPECT_FALSE(dataSets().monthlyTaxesInvoicedForBusiness(*business, {}, {})) << "nothing published";
    payment(kDay1, "10");
    invoice(kDay1, "10", "Published");
    auto income = dataSets().monthlyIncomeReportForBusiness(*business, utc(2024, 5, 1), utc(2024, 4, 30));
    ASSERT_TRUE(income);
    EXPECT_TRUE(income->empty());
    auto taxes = dataSets().monthlyTaxesInvoicedForBusiness(*business, utc(2024, 5, 1), utc(2024, 4, 30));
    ASSERT_TRUE(taxes);
    EXPECT_TRUE(taxes->empty());
}

// Month bounds are midnight in the user's zone: New York is five hours behind UTC
// in winter, four in summer.
struct ZoneCase {
    const char* name;
    const char* zone;
    Date when;
    int month;  // the month the payment or sent invoice counts for
};

// 00:00 UTC on 1 March is 19:00 on 29 February in New York, so it counts for February. In Tokyo,
// nine hours ahead, 15:00 UTC on 29 February is midnight on 1 March.
const ZoneCase kZoneCases[] = {
    {"UtcMidnight", "UTC", utc(2024, 3, 1), 3},
    {"UtcLastSecond", "UTC", utc(2024, 3, 1, -1), 2},
    {"NewYorkMidnightWinter", "America/New_York", utc(2024, 3, 1, 5 * 3600), 3},
    {"NewYorkJustBefore", "America/New_York", utc(2024, 3, 1, 5 * 3600 - 1), 2},
    {"NewYorkUtcMidnightIsStillFebruary", "America/New_York", utc(2024, 3, 1), 2},
    {"NewYorkMidnightSummer", "America/New_York", utc(2024, 7, 1, 4 * 3600), 7},
    {"TokyoMidnight", "Asia/Tokyo", utc(2024, 2, 29, 15 * 3600), 3},
};

class MonthBounds : public test::ReportWorld, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(MonthBounds, PaymentsAndSentInvoicesCountForTheMonthTheyFallInLocally) {
    const ZoneCase& c = GetParam();
    // Builds data sets for that time zone, so month bounds fall at its midnight.
    ReportDataSets& sets = dataSets(c.zone);
    payment(c.when, "80");
    // The last argument is the slot-1 tax rate in percent: 10% of 100 gives the 10 expected below.
    invoice(c.when, "100", "Published", "1", nullptr, "10");
    int year = 2024;
    EXPECT_EQ(sets.incomeForBusiness(*business, c.month, year), dec("80"));
    EXPECT_EQ(sets.incomeForBusiness(*business, c.month == 12 ? 1 : c.month + 1, year), dec("0"));
    EXPECT_EQ(sets.taxesInvoicedForBusiness(*business, c.month, year, 1), dec("10"));
    EXPECT_EQ(sets.taxesInvoicedForBusiness(*business, c.month, year, 2), dec("0"));
    EXPECT_EQ(sets.taxesInvoicedForBusiness(*business, c.month - 1 == 0 ? 12 : c.month - 1, year, 1), dec("0"));

    // The monthly sets put it in the same month when their range starts there.
    Date monthStart = sets.firstInstantOfMonth(year, c.month);
    auto income = monthRows(sets.monthlyIncomeReportForBusiness(*business, monthStart, monthStart),
                            "monthlyIncomeUsingFormatter");
    ASSERT_EQ(income.size(), 1u);
    EXPECT_EQ(income[0].month, c.month);
    EXPECT_EQ(income[0].text, "$80.00");
    auto taxes = monthRows(sets.monthlyTaxesInvoicedForBusiness(*business, monthStart, monthStart),
                           "monthlyTaxesInvoicedForTaxSlot1UsingFormatter");
    ASSERT_EQ(taxes.size(), 1u);
    EXPECT_EQ(taxes[0].text, "$10.00");
}

INSTANTIATE_TEST_SUITE_P(Zones, MonthBounds, ::testing::ValuesIn(kZoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportDataSetsTest, MonthlyTaxesSpanTheSentInvoicesAndSumBothSlotsPerMonth) {
    // January slot 1 is 10% of 100 plus 10% of the Paid invoice's 50, which is 15. February has
    // nothing. March is 5% of 200, which is 10. Slot 2 is the 1.5% City tax on 100, which is 1.50.
    // The open April invoice is not sent, so it neither adds tax nor extends the span.
    auto a = invoice(utc(2024, 1, 15), "100", "Published", "1", nullptr, "10");
    a->setTax2Label(std::string("City"));
    a->setTax2Rate(dec("1.5"));
    invoice(utc(2024, 1, 20), "50", "Paid", "2", nullptr, "10");
    invoice(utc(2024, 3, 3), "200", "Published", "3", nullptr, "5");
    invoice(utc(2024, 4, 3), "999", "Open", "4", nullptr, "10");
    auto set = dataSets().monthlyTaxesInvoicedForBusiness(*business, {}, {});
    auto slot1 = monthRows(set, "monthlyTaxesInvoicedForTaxSlot1UsingFormatter");
    auto slot2 = monthRows(set, "monthlyTaxesInvoicedForTaxSlot2UsingFormatter");
    ASSERT_EQ(slot1.size(), 3u) << "January to March: the open invoice does not stretch it";
    EXPECT_EQ(slot1[0].text, "$15.00");
    EXPECT_EQ(slot1[1].text, "$0.00");
    EXPECT_EQ(slot1[2].text, "$10.00");
    EXPECT_EQ(slot2[0].text, "$1.50");
}

// An end in the year 9999 would span thousands of years. The set stops at maximumMonthCount months
// and a log line reports the cut.
TEST_F(ReportDataSetsTest, AMistypedYearCutsThePeriodInsteadOfRunningForAges) {
    payment(kDay1, "1");
    auto set = dataSets().monthlyIncomeReportForBusiness(*business, utc(2024, 1, 1), utc(9999, 12, 1));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->size(), size_t(reportdataset::maximumMonthCount));
    EXPECT_TRUE(log.contains("Report period cut to its first 12000 months"));
}

}  // namespace
}  // namespace vantalo

/*
 * Tests invoice numbering driven by a scheme: a list of literal texts and token dictionaries
 * stored on the business company, which a client reaches through its business. Numbers are drawn
 * from the business and client counters, the client's name and a date. They are read back into the
 * counters they came from, redated while keeping those counters, and reassigned to a business's
 * invoices in order of creation. Draws compare against a set of numbers already in use and step
 * past taken ones, so the tests also check where the counters are left. Each case builds its own
 * ModelWorld, so counters never carry over between cases.
 */
#include "numbering/InvoiceNumbering.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/model/ModelWorld.h"
#include "numbering/SchemeEditing.h"
#include "numbering/SchemeTokens.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

using test::ModelWorld;

// Looks up the scheme token for a token type and format tag and dereferences the result, so each
// pair used below must be one schemeToken knows.
Value token(const char* type, int tag) { return *schemeToken(type, tag); }

// Mid-day instants, so the calendar day is the same in every time zone near UTC.
constexpr Date june15of2010{1276603200};
constexpr Date december5of2009{1260014400};

TEST(InvoiceNumberingTest, NumbersFromSchemeCountersNamesAndDates) {
    using tokentype::businessNumber, tokentype::clientNumber, tokentype::year, tokentype::month, tokentype::day,
        tokentype::name;
    // Tag n of a counter pads it to n + 1 characters and never cuts it: business counter 7 with
    // tag 2 gives 007, and 123456 with tag 1 stays whole. A negative value keeps its minus sign
    // inside that width, so -7 gives -07.
    const ValueList invYear = {Value("INV-"), token(businessNumber, 2), Value("-"), token(year, 1)};
    // With advance set, both counters step by one even when only the business counter appears: 7
    // and 1001 become 8 and 1002. Without it the number uses each counter minus one, so counters 8
    // and 1002 still give INV-007-10, and client counter 1001 with tag 4 gives 01000.
    const struct {
        const char* what;
        ValueList scheme;
        int64_t businessCounter, clientCounter;
        // The name token's tag 0 takes the company name and tag 1 the abbreviation, falling back
        // to the name when there is none. An empty abbreviation yields nothing.
        std::optional<std::string> abbreviation;
        // Without a date the year, month and day tokens render as (year), (month) and (day). A
        // token dictionary of an unknown type renders as nothing.
        std::optional<Date> date;
        bool advance;
        const char* number;
        int64_t businessAfter, clientAfter;
    } cases[] = {
        {"dated draw", invYear, 7, 1001, {}, june15of2010, true, "INV-007-10", 8, 1002},
        {"undated draw", invYear, 7, 1001, {}, std::nullopt, true, "INV-007-(year)", 8, 1002},
        {"minus-1 recomputation", invYear, 8, 1002, {}, june15of2010, false, "INV-007-10", 8, 1002},
        {"longer counters are not cut", {token(businessNumber, 1)}, 123456, 1, {}, {}, true, "123456", 123457, 2},
        {"two counters, one step", {token(businessNumber, 0), Value("/"), token(businessNumber, 4)}, 42, 5, {}, {},
         true, "42/00042", 43, 6},
        {"client counter", {token(clientNumber, 4)}, 1, 1001, {}, {}, false, "01000", 1, 1001},
        {"negative keeps its sign", {token(businessNumber, 2)}, -7, 1, {}, {}, true, "-07", -6, 2},
        {"no tokens still advance", {Value("X")}, 1, 1, {}, {}, true, "X", 2, 2},
        {"name", {token(name, 0)}, 1, 1, "AC", {}, false, "Acme", 1, 1},
        {"abbreviation", {token(name, 1)}, 1, 1, "AC", {}, false, "AC", 1, 1},
        {"no abbreviation", {token(name, 1)}, 1, 1, std::nullopt, {}, false, "Acme", 1, 1},
        {"empty abbreviation", {token(name, 1), Value("!")}, 1, 1, "", {}, false, "!", 1, 1},
        {"date formats",
         {token(month, 0), Value(" "), token(month, 1), Value(" "), token(month, 2), Value(" "), token(day, 0),
          Value(" "), token(day, 1), Value(" "), token(year, 0), Value(" "), token(year, 1)},
         1, 1, {}, december5of2009, false, "December Dec 12 5 05 2009 09", 1, 1},
        {"undated parts", {token(month, 0), token(day, 1)}, 1, 1, {}, std::nullopt, false, "(month)(day)", 1, 1},
        {"unknown token", {Value(ValueDictionary{{"tokenType", Value("weekToken")}})}, 1, 1, {}, {}, false, "", 1, 1},
    };
    for (const auto& c : cases) {
        // Scheme, counters and client names are all set on a new world before the draw.
        ModelWorld world;
        world.business->setInvoiceNumberSchemeMutableArray(c.scheme);
        world.business->setNextInvoiceNumber(c.businessCounter);
        world.client->setNextInvoiceNumber(c.clientCounter);
        world.client->setCompanyName(std::string("Acme"));
        world.client->setAbbreviation(c.abbreviation);
        EXPECT_EQ(newInvoiceNumberBasedOnClient(*world.client, c.date, c.advance), c.number) << c.what;
        EXPECT_EQ(world.business->nextInvoiceNumber(), c.businessAfter) << c.what;
        EXPECT_EQ(world.client->nextInvoiceNumber(), c.clientAfter) << c.what;
    }
}

// A client whose business UUID matches no company gets an empty number, yet its own counter still
// advances, to 1002.
TEST(InvoiceNumberingTest, AClientWithoutABusinessGetsAnEmptyNumberAndStillAdvances) {
    ModelWorld world;
    world.client->setClientOfBusinessUUID(std::string("GONE"));
    EXPECT_EQ(newInvoiceNumberBasedOnClient(*world.client, std::nullopt, true), "");
    EXPECT_EQ(world.client->nextInvoiceNumber(), 1002);
}

// Literal parts appear as they are, counters as {{…}} names carrying their tag, and date tokens as
// strftime-style % codes. schemeFromString parses that text back to the same list. A text that is
// no known token or code, such as {{unknown}} %q {{, stays one literal part, and texts with a
// percent sign count as dated here too.
TEST(InvoiceNumberingTest, SchemeStringDateElementAndParsingBack) {
    const struct {
        ValueList scheme;
        const char* text;
        bool dated;
    } cases[] = {
        {{Value("INV-"), token(tokentype::businessNumber, 2), Value("/"), token(tokentype::year, 1)},
         "INV-{{nextBusinessInvoiceNumber2}}/%y", true},
        {{token(tokentype::businessNumber, 0)}, "{{nextBusinessInvoiceNumber0}}", false},
        {{Value("100%")}, "100%", true},
        {{token(tokentype::name, 1), Value("-"), token(tokentype::clientNumber, 3), token(tokentype::month, 0)},
         "{{clientNameAbbreviation}}-{{nextClientInvoiceNumber3}}%B", true},
        {{Value("{{unknown}} %q {{")}, "{{unknown}} %q {{", true},
        {{}, "", false},
    };
    for (const auto& c : cases) {
        DXCompany business(freshUUID(), Date{});
        business.setInvoiceNumberSchemeMutableArray(c.scheme);
        EXPECT_EQ(business.invoiceNumberSchemeString(), c.text);
        EXPECT_EQ(business.invoiceNumberSchemeContainsDateElement(), c.dated) << c.text;
        EXPECT_EQ(schemeFromString(c.text), c.scheme) << c.text;
    }
}

// Check-box tags and scheme indexes address tokens here. Editing through them marks the business
// as changed since save.
TEST(InvoiceNumberingTest, TokenEditorOperations) {
    DXCompany business(freshUUID(), Date{});
    business.setHasChangedSinceSave(false);
    toggleTokenOfCheckBoxTag(business, 5, true);  // business counter
    EXPECT_TRUE(business.hasChangedSinceSave());
    // Adding the same type twice keeps both tokens, and removeTokenOfType afterwards leaves none
    // of that type.
    addTokenOfType(business, tokentype::year);
    addTokenOfType(business, tokentype::year);
    EXPECT_EQ(business.invoiceNumberSchemeString(), "{{nextBusinessInvoiceNumber0}}%Y%Y");
    EXPECT_TRUE(tokenFieldContainsTokenOfType(business.invoiceNumberSchemeMutableArray(), tokentype::year));
    removeTokenOfType(business, tokentype::year);
    EXPECT_FALSE(tokenFieldContainsTokenOfType(business.invoiceNumberSchemeMutableArray(), tokentype::year));

    // Tag 3 on the counter at index 0 rewrites its display name, token value and menu flag
    // together, the name showing four digits.
    EXPECT_TRUE(setFormatOfTokenAtIndex(business, 0, 3));
    const ValueDictionary& t = *business.invoiceNumberSchemeMutableArray()[0].dictionaryValue();
    EXPECT_EQ(t.at("displayName"), Value("(Business) 0001"));
    EXPECT_EQ(t.at("tokenValue"), Value("{{nextBusinessInvoiceNumber3}}"));
    EXPECT_EQ(t.at("hasMenu"), Value(true));
    EXPECT_FALSE(setFormatOfTokenAtIndex(business, 0, 5));  // outside 0..4: unchanged
    EXPECT_EQ(business.invoiceNumberSchemeString(), "{{nextBusinessInvoiceNumber3}}");
    // Inserting the text at index 0 moves the counter to index 1, so index 0 is now a literal
    // without a menu.
    business.insertObjectInInvoiceNumberSchemeAtIndex(Value("INV-"), 0);
    EXPECT_FALSE(setFormatOfTokenAtIndex(business, 0, 1));  // a text has no menu
    addTokenOfType(business, tokentype::month);
    // The month token is now at index 2, and tag 7 there gives the numeric month, written %m.
    EXPECT_TRUE(setFormatOfTokenAtIndex(business, 2, 7));  // any other tag: the number
    EXPECT_EQ(business.invoiceNumberSchemeString(), "INV-{{nextBusinessInvoiceNumber3}}%m");
    clearScheme(business);
    EXPECT_TRUE(business.invoiceNumberSchemeMutableArray().empty());
    EXPECT_FALSE(tokenTypeForCheckBoxTag(7));
}

// Live invoices are numbered in order of creation, not list order: those created at 100, 200 and
// 300 get 1, 2 and 3, and the deleted one keeps its own number. Each client counter ends one past
// the invoices it received, so the main client with two holds 3 and the other client with one
// holds 2.
TEST(InvoiceNumberingTest, RenumberingGoesByCreationAndLeavesTheCounterAfterTheLast) {
    ModelWorld world;
    world.business->setInvoiceNumberSchemeMutableArray({token(tokentype::businessNumber, 0)});
    auto other = world.company(false);
    other->setClientOfBusinessUUID(world.business->uuid());
    std::vector<std::shared_ptr<DXInvoice>> invoices;
    for (double created : {300, 100, 200, 50}) {
        auto i = world.invoice();
        i->setCreatedOn(Date{created});
        invoices.push_back(i);
    }
    invoices[3]->setDeletedOn(Date{1});
    invoices[3]->setInvoiceNumber(std::string("kept"));
    invoices[2]->setInvoiceOfClientUUID(other->uuid());
    regenerateInvoiceNumbers(*world.business, 1, {world.client, other}, invoices);
    EXPECT_EQ(invoices[1]->invoiceNumber(), "1");
    EXPECT_EQ(invoices[2]->invoiceNumber(), "2");
    EXPECT_EQ(invoices[0]->invoiceNumber(), "3");
    EXPECT_EQ(invoices[3]->invoiceNumber(), "kept");
    EXPECT_EQ(world.business->nextInvoiceNumber(), 4);
    EXPECT_EQ(world.client->nextInvoiceNumber(), 3);
    EXPECT_EQ(other->nextInvoiceNumber(), 2);
}

// Numbers read back through their scheme: the counters they were drawn with,
// whatever date or placeholder they show.
TEST(InvoiceNumberingTest, CountersAreReadBackFromANumber) {
    using tokentype::businessNumber, tokentype::clientNumber, tokentype::year, tokentype::month, tokentype::day,
        tokentype::name;
    // Digits run together with a date still split, 10022026 giving 1002. A padded counter must
    // show the scheme's width, so 7 alone is refused under tag 2.
    const struct {
        const char* what;
        ValueList scheme;
        const char* number;
        std::optional<int64_t> business, client;
        // A trailing -n is read as a suffix only from 2 up, the suffixes draws add; with -1 the
        // number does not read at all.
        int64_t suffix;
        bool reads;
    } cases[] = {
        {"counter and year", {token(businessNumber, 0), Value("/"), token(year, 0)}, "1002/2026", 1002, {}, 0, true},
        {"placeholder", {token(businessNumber, 0), Value("/"), token(year, 0)}, "1002/(year)", 1002, {}, 0, true},
        {"digits run together", {token(businessNumber, 0), token(year, 0)}, "10022026", 1002, {}, 0, true},
        {"padded", {Value("INV-"), token(businessNumber, 2), Value("-"), token(year, 1)}, "INV-007-10", 7, {}, 0, true},
        {"padding must be the scheme's", {token(businessNumber, 2)}, "7", {}, {}, 0, false},
        {"negative", {token(businessNumber, 2)}, "-07", -7, {}, 0, true},
        {"both counters", {token(clientNumber, 1), Value("."), token(businessNumber, 0)}, "05.1001", 1001, 5, 0, true},
        {"month names", {token(month, 0), token(day, 0), token(businessNumber, 0)}, "March51001", 1001, {}, 0, true},
        {"two-digit day", {token(day, 1), token(businessNumber, 0)}, "051001", 1001, {}, 0, true},
        {"name", {token(name, 0), Value("-"), token(businessNumber, 0)}, "Acme-1001", 1001, {}, 0, true},
        {"a renamed client", {token(name, 0), Value("-"), token(businessNumber, 0)}, "Old Name-1001", 1001, {}, 0, true},
        {"suffix", {token(year, 0)}, "2026-3", {}, {}, 3, true},
        {"no suffix below 2", {token(year, 0)}, "2026-1", {}, {}, 0, false},
        {"counter read twice must agree", {token(businessNumber, 0), Value("/"), token(businessNumber, 0)}, "5/6", {},
         {}, 0, false},
        {"typed by hand", {token(businessNumber, 0), Value("/"), token(year, 0)}, "Spring job", {}, {}, 0, false},
    };
    for (const auto& c : cases) {
        ModelWorld world;
        world.business->setInvoiceNumberSchemeMutableArray(c.scheme);
        world.client->setCompanyName(std::string("Acme"));
        // Gives nothing when the number cannot have come from the scheme, including a counter
        // shown twice with different values. Otherwise it gives the business and client counters
        // shown, and the suffix, 0 when there is none. A name part need not match the current
        // name, so a number made before a rename still reads.
        auto counters = countersOfInvoiceNumber(*world.client, c.number);
        ASSERT_EQ(counters.has_value(), c.reads) << c.what;
        if (!counters) continue;
        EXPECT_EQ(counters->business, c.business) << c.what;
        EXPECT_EQ(counters->client, c.client) << c.what;
        EXPECT_EQ(counters->suffix, c.suffix) << c.what;
    }
}

// Regression: with the scheme {{nextBusinessInvoiceNumber0}}/%Y two invoices
// drawn one after the other were both numbered 1002/2026 once dated, since the
// date took the counters as they were then, not as the invoice drew them.
TEST(InvoiceNumberingTest, ARedatedNumberKeepsTheCountersItWasDrawnWith) {
    ModelWorld world;
    world.business->setInvoiceNumberSchemeMutableArray(
        {token(tokentype::businessNumber, 0), Value("/"), token(tokentype::year, 0)});
    InvoiceNumbersInUse inUse;
    // Each draw advances the business counter, so the two undated draws take 1001 and 1002 and
    // leave it at 1003.
    const std::string first = *drawInvoiceNumber(*world.client, std::nullopt, inUse);
    inUse.insert(first);
    const std::string second = *drawInvoiceNumber(*world.client, std::nullopt, inUse);
    EXPECT_EQ(first, "1001/(year)");
    EXPECT_EQ(second, "1002/(year)");
    const std::nullopt_t undated = std::nullopt;
    // Arguments are the client, the number, the date it showed, the new date and the numbers in
    // use. Redating keeps the counters the number was drawn with and replaces only the date part.
    EXPECT_EQ(redatedInvoiceNumber(*world.client, first, undated, june15of2010, {second}), "1001/2010");
    EXPECT_EQ(redatedInvoiceNumber(*world.client, second, undated, june15of2010, {"1001/2010"}), "1002/2010");
    EXPECT_EQ(redatedInvoiceNumber(*world.client, "1002/2010", june15of2010, december5of2009, {}), "1002/2009");
    EXPECT_EQ(redatedInvoiceNumber(*world.client, "1002/2010", june15of2010, undated, {}), "1002/(year)");
    EXPECT_EQ(world.business->nextInvoiceNumber(), 1003);
    // A number typed by hand is left alone.
    EXPECT_FALSE(redatedInvoiceNumber(*world.client, "Spring job", undated, june15of2010, {}));
    // Taken after all (the counter was lowered by hand meanwhile): a new draw.
    EXPECT_EQ(redatedInvoiceNumber(*world.client, "1001/(year)", undated, june15of2010, {"1001/2010"}), "1003/2010");

    // Only that fresh draw moved the counter; the redatings before it left it at 1003.
    EXPECT_EQ(world.business->nextInvoiceNumber(), 1004);

    // The date the number shows settles digits that run together: 1002 and 15, not 10021 and 5.
    world.business->setInvoiceNumberSchemeMutableArray({token(tokentype::businessNumber, 0), token(tokentype::day, 0)});
    // Day tag 0 writes the day unpadded, so December 5 turns counter 1002 into 10025.
    EXPECT_EQ(redatedInvoiceNumber(*world.client, "100215", june15of2010, december5of2009, {}), "10025");
    // Without the date (a duplicate is drawn with today's, and has no sent date yet),
    // the counters already drawn settle it: 1005, 2023 and 14, not 10052, 0231 and 4.
    world.business->setInvoiceNumberSchemeMutableArray(
        {token(tokentype::businessNumber, 0), token(tokentype::year, 0), token(tokentype::day, 0)});
    world.business->setNextInvoiceNumber(1006);
    // The ASSERT ends the test before the next line reads through an empty result.
    ASSERT_TRUE(countersOfInvoiceNumber(*world.client, "1005202314"));
    EXPECT_EQ(countersOfInvoiceNumber(*world.client, "1005202314")->business, 1005);
}

// A taken number uses up its counter value: from 1001, with 1001 and 1002 taken, the draw gives
// 1003 and leaves 1004. A client-counter scheme still moves the business counter on every attempt.
// A scheme without counters appends the first free suffix from -2 up, here -3, and advances the
// counter once.
TEST(InvoiceNumberingTest, DrawsNeverGiveANumberInUse) {
    using tokentype::businessNumber, tokentype::clientNumber, tokentype::year;
    const struct {
        const char* what;
        ValueList scheme;
        std::vector<std::string> inUse;
        const char* number;
        int64_t businessAfter;
    } cases[] = {
        {"free", {token(businessNumber, 0)}, {"1000"}, "1001", 1002},
        {"taken numbers are skipped", {token(businessNumber, 0)}, {"1001", "1002"}, "1003", 1004},
        {"client counters of another client", {token(clientNumber, 0)}, {"1001"}, "1002", 1003},
        {"no counter: a suffix", {Value("X-"), token(year, 0)}, {"X-2010", "X-2010-2"}, "X-2010-3", 1002},
    };
    for (const auto& c : cases) {
        ModelWorld world;
        world.business->setInvoiceNumberSchemeMutableArray(c.scheme);
        InvoiceNumbersInUse inUse(c.inUse.begin(), c.inUse.end());
        EXPECT_EQ(drawInvoiceNumber(*world.client, june15of2010, inUse), c.number) << c.what;
        EXPECT_EQ(world.business->nextInvoiceNumber(), c.businessAfter) << c.what;
    }
}

// Regression: a counter at the largest 64-bit value wrapped to invoice -9223372036854775808.
TEST(InvoiceNumberingTest, ACounterAtItsLargestValueIsNeverWrapped) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    // The scheme uses both counters, so either one at its largest value must block the draw.
    for (bool businessAtLargest : {true, false}) {
        ModelWorld world;
        (businessAtLargest ? world.business : world.client)->setNextInvoiceNumber(largest);
        world.business->setInvoiceNumberSchemeMutableArray(
            {token(tokentype::businessNumber, 0), Value("/"), token(tokentype::clientNumber, 0)});
        // invoiceCountersCanAdvance reports the block, drawInvoiceNumber returns nothing, and an
        // advancing newInvoiceNumberBasedOnClient leaves the counter at its largest value rather
        // than wrapping it.
        EXPECT_FALSE(invoiceCountersCanAdvance(*world.client));
        EXPECT_FALSE(drawInvoiceNumber(*world.client, std::nullopt, {}));
        newInvoiceNumberBasedOnClient(*world.client, std::nullopt, true);
        EXPECT_EQ((businessAtLargest ? world.business : world.client)->nextInvoiceNumber(), largest);
    }
    ModelWorld world;
    world.business->setInvoiceNumberSchemeMutableArray({token(tokentype::businessNumber, 0)});
    std::vector<std::shared_ptr<DXInvoice>> invoices = {world.invoice(), world.invoice()};
    // Two invoices starting from largest − 1 would need the counter to pass largest after the
    // second, so renumbering reports failure and leaves the counter at largest.
    EXPECT_FALSE(regenerateInvoiceNumbers(*world.business, largest - 1, {world.client}, invoices));
    EXPECT_EQ(world.business->nextInvoiceNumber(), largest);
}

// Regression: renumbering a scheme of client counters alone gave each client's
// first invoice the same number.
TEST(InvoiceNumberingTest, RenumberingClientCountersGivesEveryInvoiceItsOwnNumber) {
    ModelWorld world;
    world.business->setInvoiceNumberSchemeMutableArray({token(tokentype::clientNumber, 0)});
    auto other = world.company(false);
    other->setClientOfBusinessUUID(world.business->uuid());
    // Invoices created at 1, 2 and 3 alternate clients, and each client counter starts at 1. The
    // other client's first invoice would repeat 1 and moves on to 2. The main client's second
    // invoice would then repeat 2 and becomes 3.
    std::vector<std::shared_ptr<DXInvoice>> invoices = {world.invoice(), world.invoice(), world.invoice()};
    invoices[1]->setInvoiceOfClientUUID(other->uuid());
    for (size_t i = 0; i < invoices.size(); ++i) invoices[i]->setCreatedOn(Date{double(i + 1)});
    EXPECT_TRUE(regenerateInvoiceNumbers(*world.business, 1, {world.client, other}, invoices));
    EXPECT_EQ(invoices[0]->invoiceNumber(), "1");
    EXPECT_EQ(invoices[1]->invoiceNumber(), "2");  // the other client's 1 was taken
    EXPECT_EQ(invoices[2]->invoiceNumber(), "3");
}

}  // namespace
}  // namespace vantalo

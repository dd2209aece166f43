#include "numbering/InvoiceNumbering.h"

#include <gtest/gtest.h>

#include "core/model/ModelWorld.h"
#include "numbering/SchemeEditing.h"
#include "numbering/SchemeTokens.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

using test::ModelWorld;

Value token(const char* type, int tag) { return *schemeToken(type, tag); }

// Mid-day instants, so the calendar day is the same in every time zone near UTC.
constexpr Date june15of2010{1276603200};
constexpr Date december5of2009{1260014400};

TEST(InvoiceNumberingTest, NumbersFromSchemeCountersNamesAndDates) {
    using tokentype::businessNumber, tokentype::clientNumber, tokentype::year, tokentype::month, tokentype::day,
        tokentype::name;
    const ValueList invYear = {Value("INV-"), token(businessNumber, 2), Value("-"), token(year, 1)};
    const struct {
        const char* what;
        ValueList scheme;
        int64_t businessCounter, clientCounter;
        std::optional<std::string> abbreviation;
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

TEST(InvoiceNumberingTest, AClientWithoutABusinessGetsAnEmptyNumberAndStillAdvances) {
    ModelWorld world;
    world.client->setClientOfBusinessUUID(std::string("GONE"));
    EXPECT_EQ(newInvoiceNumberBasedOnClient(*world.client, std::nullopt, true), "");
    EXPECT_EQ(world.client->nextInvoiceNumber(), 1002);
}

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

TEST(InvoiceNumberingTest, TokenEditorOperations) {
    DXCompany business(freshUUID(), Date{});
    business.setHasChangedSinceSave(false);
    toggleTokenOfCheckBoxTag(business, 5, true);  // business counter
    EXPECT_TRUE(business.hasChangedSinceSave());
    addTokenOfType(business, tokentype::year);
    addTokenOfType(business, tokentype::year);
    EXPECT_EQ(business.invoiceNumberSchemeString(), "{{nextBusinessInvoiceNumber0}}%Y%Y");
    EXPECT_TRUE(tokenFieldContainsTokenOfType(business.invoiceNumberSchemeMutableArray(), tokentype::year));
    removeTokenOfType(business, tokentype::year);
    EXPECT_FALSE(tokenFieldContainsTokenOfType(business.invoiceNumberSchemeMutableArray(), tokentype::year));

    EXPECT_TRUE(setFormatOfTokenAtIndex(business, 0, 3));
    const ValueDictionary& t = *business.invoiceNumberSchemeMutableArray()[0].dictionaryValue();
    EXPECT_EQ(t.at("displayName"), Value("(Business) 0001"));
    EXPECT_EQ(t.at("tokenValue"), Value("{{nextBusinessInvoiceNumber3}}"));
    EXPECT_EQ(t.at("hasMenu"), Value(true));
    EXPECT_FALSE(setFormatOfTokenAtIndex(business, 0, 5));  // outside 0..4: unchanged
    EXPECT_EQ(business.invoiceNumberSchemeString(), "{{nextBusinessInvoiceNumber3}}");
    business.insertObjectInInvoiceNumberSchemeAtIndex(Value("INV-"), 0);
    EXPECT_FALSE(setFormatOfTokenAtIndex(business, 0, 1));  // a text has no menu
    addTokenOfType(business, tokentype::month);
    EXPECT_TRUE(setFormatOfTokenAtIndex(business, 2, 7));  // any other tag: the number
    EXPECT_EQ(business.invoiceNumberSchemeString(), "INV-{{nextBusinessInvoiceNumber3}}%m");
    clearScheme(business);
    EXPECT_TRUE(business.invoiceNumberSchemeMutableArray().empty());
    EXPECT_FALSE(tokenTypeForCheckBoxTag(7));
}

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

}  // namespace
}  // namespace vantalo

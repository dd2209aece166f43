/*
 * Tests for the e-invoice fields that businesses, invoices and line items keep as side fields,
 * through the same setValueForKey path that other callers use. Each case builds a fresh
 * ModelWorld, so nothing set in one case carries over to the next. A typed value is either
 * normalised and stored, or refused with OutOfRange, which stores nothing. A line item's unit code
 * is derived from its cost type and the locale until one is set explicitly, and duplicating an
 * invoice keeps the side fields of the invoice and its rows.
 */
#include "model/EInvoiceFields.h"

#include <gtest/gtest.h>

#include "core/model/ModelWorld.h"

namespace vantalo {
namespace {

using test::ModelWorld;

// What a typed value becomes, or that it is refused, through the property table
// every caller uses (the command-line tool, undo).
TEST(EInvoiceFieldsTest, TypedValuesAreNormalisedOrRefused) {
    // stored is what sideField reads back afterwards: none for every refused value, and also for
    // an empty one.
    struct Case {
        const char* key;
        const char* typed;
        SetValueResult result;
        std::optional<std::string> stored;
    } cases[] = {
        {"vatID", " de 123 456 789 ", SetValueResult::Ok, "DE123456789"},
        {"vatID", "123456789", SetValueResult::OutOfRange, std::nullopt},
        {"buyerVatID", "FR12345678901", SetValueResult::Ok, "FR12345678901"},
        {"iban", "DE02 1203 0000 0000 2020 51", SetValueResult::Ok, "DE02120300000000202051"},
        {"iban", "DE03 1203 0000 0000 2020 51", SetValueResult::OutOfRange, std::nullopt},
        {"bic", "byladem1001", SetValueResult::Ok, "BYLADEM1001"},
        {"bic", "BYLA", SetValueResult::OutOfRange, std::nullopt},
        {"currencyCode", "eur", SetValueResult::Ok, "EUR"},
        {"currencyCode", "EURO", SetValueResult::OutOfRange, std::nullopt},
        {"einvoiceFormat", "xrechnung", SetValueResult::Ok, "xrechnung"},
        {"einvoiceFormat", "pdf", SetValueResult::OutOfRange, std::nullopt},
        {"vatRegime", "smallBusiness", SetValueResult::Ok, "smallBusiness"},
        {"contactName", "  Erika Muster ", SetValueResult::Ok, "Erika Muster"},
        {"buyerReference", "", SetValueResult::Ok, std::nullopt},
    };
    // The value is set on the business that ModelWorld creates, and read back from the same
    // object.
    for (const auto& c : cases) {
        ModelWorld w;
        EXPECT_EQ(w.business->setValueForKey(c.key, Value(std::string(c.typed))), c.result) << c.key << " " << c.typed;
        EXPECT_EQ(w.business->sideField(c.key), c.stored) << c.key << " " << c.typed;
    }
}

TEST(EInvoiceFieldsTest, InvoiceFieldsCheckDatesCodesAndCategories) {
    struct Case {
        const char* key;
        const char* typed;
        SetValueResult result;
    } cases[] = {
        {"serviceDate", "2026-02-28", SetValueResult::Ok},   {"serviceDate", "2026-02-29", SetValueResult::OutOfRange},
        {"serviceDate", "2024-02-29", SetValueResult::Ok},   {"serviceDate", "28.02.2026", SetValueResult::OutOfRange},
        {"invoiceTypeCode", "381", SetValueResult::Ok},      {"invoiceTypeCode", "384", SetValueResult::OutOfRange},
        {"tax1Category", "AE", SetValueResult::Ok},          {"tax2Category", "X", SetValueResult::OutOfRange},
        {"orderReference", "PO-4711", SetValueResult::Ok},
    };
    // Dates must be year-month-day and real calendar days, so 29 February passes in 2024 but not
    // in 2026, and the day-first form is refused.
    for (const auto& c : cases) {
        ModelWorld w;
        auto invoice = w.invoice();
        EXPECT_EQ(invoice->setValueForKey(c.key, Value(std::string(c.typed))), c.result) << c.key << " " << c.typed;
    }
}

TEST(EInvoiceFieldsTest, ALineItemsUnitComesFromItsCostTypeUntilOneIsSet) {
    // The locale's measuring system decides the unit for a distance cost type, so type 4 gives a
    // mile unit here.
    ModelWorld w;  // en_US: distances in miles
    auto invoice = w.invoice();
    auto row = w.row(invoice, "10");
    const std::pair<int32_t, const char*> byType[] = {{1, "C62"}, {2, "HUR"}, {3, "H87"}, {4, "SMI"}};
    for (auto [type, unit] : byType) {
        row->setCostType(type);
        Value stated = row->valueForKey("unitCode");
        ASSERT_TRUE(stated.textValue()) << type;
        EXPECT_EQ(*stated.textValue(), unit) << type;
    }
    // The context points at w.locale itself, so assigning a new locale in place changes what the
    // existing row derives, with no need to set a new context.
    w.locale = UserLocale::uniform(FormatterLocale::of("de_DE"));
    EXPECT_EQ(row->unitCode(), "KMT");
    // An explicit unit is upper-cased and overrides the derived one. An unknown code is refused,
    // and setting none brings back the derived KMT from the last cost type, 4.
    EXPECT_EQ(row->setValueForKey("unitCode", Value(std::string("day"))), SetValueResult::Ok);
    EXPECT_EQ(row->unitCode(), "DAY");
    EXPECT_EQ(row->setValueForKey("unitCode", Value(std::string("HOURS"))), SetValueResult::OutOfRange);
    EXPECT_EQ(row->setValueForKey("unitCode", Value()), SetValueResult::Ok);
    EXPECT_EQ(row->unitCode(), "KMT");
}

// A duplicate keeps the e-invoice data of the invoice and its rows.
TEST(EInvoiceFieldsTest, ADuplicateKeepsTheFields) {
    ModelWorld w;
    auto invoice = w.invoice();
    auto row = w.row(invoice, "10");
    invoice->setSideField(einvoicefield::buyerReference, std::string("991-1"));
    row->setSideField(einvoicefield::unitCode, std::string("DAY"));
    // The duplicate is dated with the world's fixed clock.
    auto copy = invoice->duplicate(w.clock.now());
    EXPECT_EQ(copy->sideField(einvoicefield::buyerReference), "991-1");
    ASSERT_EQ(copy->lineItems().size(), 1u);
    EXPECT_EQ(copy->lineItems()[0]->unitCode(), "DAY");
}

}  // namespace
}  // namespace vantalo

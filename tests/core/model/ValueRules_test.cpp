/*
 * Checks that setting a value through a record's key-value table refuses values outside the closed
 * set or range that record accepts, answering OutOfRange, and refuses a value of the wrong kind,
 * answering WrongType, while accepted values answer Ok. Each case makes a fresh record through a
 * factory, reads the key's current value, sets the new one and, when the set is refused, checks
 * that the record still holds the value it read before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/DXCompany.h"
#include "model/DXExpense.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXTransaction.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

// A value the record's own rules refuse on load (or that no screen offers) is
// refused when set through the property table, and the record keeps its value.
// Regression: `invoice item … costType=99` was accepted and every later launch
// stopped with "Could not determine the costType…".
TEST(ValueRulesTest, ValuesOutsideAClosedSetOrRangeAreRefusedWhenSet) {
    using Make = std::function<std::shared_ptr<KeyValueObject>()>;
    // Factories rather than shared records, so each case starts from a newly made record with a
    // fresh UUID and no value set by an earlier case can carry into the next.
    Make lineItem = [] { return std::make_shared<DXInvoiceLineItem>(freshUUID()); };
    Make expense = [] { return std::make_shared<DXExpense>(freshUUID()); };
    Make invoice = [] { return std::make_shared<DXInvoice>(freshUUID()); };
    Make transaction = [] { return std::make_shared<DXTransaction>(freshUUID()); };
    Make company = [] { return std::make_shared<DXCompany>(freshUUID(), Date{0}); };
    // A line item takes costType 1 and 4 but refuses 0, -1 and 99. Invoice status and transaction
    // type must match their words exactly, so "paid" is refused where "Paid" passes.
    const struct {
        const char* kind;
        Make make;
        const char* key;
        // The version bound is UINT32_MAX + 1 computed as long long, 4294967296, since the same
        // sum in unsigned 32-bit arithmetic would wrap to 0.
        Value value;
        SetValueResult expected;
    } cases[] = {
        {"line item", lineItem, "costType", Value(99), SetValueResult::OutOfRange},
        {"line item", lineItem, "costType", Value(0), SetValueResult::OutOfRange},
        {"line item", lineItem, "costType", Value(-1), SetValueResult::OutOfRange},
        {"line item", lineItem, "costType", Value(4), SetValueResult::Ok},
        {"line item", lineItem, "costType", Value(1), SetValueResult::Ok},
        {"expense", expense, "costType", Value(0), SetValueResult::OutOfRange},
        {"expense", expense, "costType", Value(5), SetValueResult::OutOfRange},
        {"expense", expense, "costType", Value(2), SetValueResult::Ok},
        {"invoice", invoice, "status", Value("Draft"), SetValueResult::OutOfRange},
        {"invoice", invoice, "status", Value("paid"), SetValueResult::OutOfRange},
        {"invoice", invoice, "status", Value("Paid"), SetValueResult::Ok},
        {"invoice", invoice, "status", Value("Estimate"), SetValueResult::Ok},
        {"transaction", transaction, "transactionType", Value("Refund"), SetValueResult::OutOfRange},
        {"transaction", transaction, "transactionType", Value("Charge"), SetValueResult::Ok},
        {"company", company, "nextInvoiceNumber", Value(-5), SetValueResult::OutOfRange},
        {"company", company, "nextInvoiceNumber", Value(0), SetValueResult::Ok},
        {"company", company, "defaultDueDateIncrement", Value(-1), SetValueResult::OutOfRange},
        {"company", company, "defaultDueDateIncrement", Value(30), SetValueResult::Ok},
        {"company", company, "version", Value(-1), SetValueResult::OutOfRange},
        {"company", company, "version", Value(static_cast<long long>(UINT32_MAX) + 1), SetValueResult::OutOfRange},
        {"company", company, "version", Value(3), SetValueResult::Ok},
        // A wrong type stays a wrong type.
        {"line item", lineItem, "costType", Value("Fixed"), SetValueResult::WrongType},
    };
    for (const auto& c : cases) {
        // Labels every failure from this iteration with the record kind, the key and the value's
        // description.
        SCOPED_TRACE(std::string(c.kind) + " " + c.key + " = " + c.value.description());
        auto record = c.make();
        // Read before setting, so a refused set can be compared with the value the record already
        // held.
        Value before = record->valueForKey(c.key);
        EXPECT_EQ(record->setValueForKey(c.key, c.value), c.expected);
        // Only refused sets are checked against the old value.
        if (c.expected != SetValueResult::Ok) {
            EXPECT_EQ(record->valueForKey(c.key), before);
        }
    }
}

}  // namespace
}  // namespace vantalo

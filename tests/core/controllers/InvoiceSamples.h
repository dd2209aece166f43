/*
 * Builds sample invoices for rendering tests on top of the `Office` fixture. The constructor fills
 * in the business and client details in one command and makes the rendering random number a
 * constant. `sample` then follows the edit sheet's order. It creates the invoice, adds and fills
 * each `SampleRow` as a new line item, runs an optional callback for invoice-level fields, and
 * closes the sheet with `endEditInvoiceSheet`.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/controllers/Office.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"

namespace vantalo::test {

// One line item of a sample invoice.
struct SampleRow {
    // By default a row is a zero fixed cost with no date, taxable for tax 1 only, with no note.
    // `amount` and `quantity` are decimal text parsed later by `dec`; they are raw pointers, so
    // the strings must outlive the row (the tests pass literals).
    SampleRow(std::string description, int32_t costType = costtype::fixed, const char* amount = "0",
              const char* quantity = "0", std::optional<int> day = std::nullopt, bool tax1 = true, bool tax2 = false,
              std::string note = {})
        : description(std::move(description)), costType(costType), amount(amount), quantity(quantity), day(day),
          tax1(tax1), tax2(tax2), note(std::move(note)) {}
    std::string description;
    // This chooses which meaning `amount` and `quantity` take in `sample`'s switch.
    int32_t costType;
    const char* amount;    // fixed cost, hourly rate, unit cost or mileage rate
    const char* quantity;  // hours (Time), count (Product) or miles (Distance)
    std::optional<int> day;  // day of November 2023 it was performed
    bool tax1;
    bool tax2;
    std::string note;
};

// The sample invoices the theme tests render: an office whose business and
// client have addresses, and invoices built row by row as the edit sheet builds them.
class InvoiceSamples : public Office {
protected:
    InvoiceSamples() {
        command([&] {
            business->setCompanyName(std::string("Fjord & Pine Studio"));
            business->setAddressStreet(std::string("12 Harbour Lane\nUnit 4"));
            business->setAddressCity(std::string("Bergen"));
            business->setAddressZipcode(std::string("5003"));
            business->setAddressCountryKey(std::string("Norway"));
            business->setPhoneNumber(std::string("+47 555 0100"));
            business->setEmailAddress(std::string("billing@fjordpine.example"));
            business->setDefaultInvoiceFooter(std::string("Bank: DNB 1234.56.78901\nThank you for your business."));
            client->setCompanyName(std::string("Northwind & Sons Traders"));
            client->setAddressStreet(std::string("400 Market St"));
            client->setAddressCity(std::string("San Francisco"));
            client->setAddressState(std::string("CA"));
            client->setAddressZipcode(std::string("94105"));
            // The rendered samples are due on receipt (no longer a new client's default).
            client->setDefaultDueOnReceipt(true);
        });
        // The random number is the same on every call, so rendered output can match stored files
        // byte for byte.
        invoices().randomNumberForRendering = [] { return 4242L; };
    }

    // Day 1 is the base value and each later day adds 86400 seconds. For example, `november(3)` is
    // 1698796800 + 2 × 86400 = 1698969600.
    static Date november(int day) { return Date{1698796800.0 + (day - 1) * 86400.0}; }

    std::shared_ptr<DXInvoice> sample(const std::vector<SampleRow>& rows,
                                      const std::function<void(DXInvoice&)>& fields = {}) {
        // Order matters: the invoice is created first, its rows are added while the sheet is open,
        // and the sheet is closed last.
        auto invoice = command([&] { return invoices().createNewInvoice(); });
        for (const SampleRow& r : rows) {
            auto row = command([&] { return invoices().createNewInvoiceLineItem(); });
            command([&] {
                row->setLineItemDescription(r.description);
                row->setCostType(r.costType);
                switch (r.costType) {
                    case costtype::time:
                        row->setHourlyRate(dec(r.amount));
                        // Hours become whole seconds: "3.5" × 3600 = 12600. If the value does not
                        // fit in 64 bits, it becomes 0.
                        row->setTimeInSeconds(int32_t((dec(r.quantity) * dec("3600")).rounded(0).toInt64().value_or(0)));
                        break;
                    case costtype::product:
                        row->setProductCost(dec(r.amount));
                        row->setQuantityOfProduct(dec(r.quantity));
                        break;
                    case costtype::distance:
                        row->setMileageCost(dec(r.amount));
                        row->setMilesTraveled(dec(r.quantity));
                        break;
                    // Fixed rows, and any cost type not listed above, set only the fixed cost;
                    // `quantity` is ignored.
                    default: row->setFixedCost(dec(r.amount));
                }
                // A row without a day gets its performed date cleared.
                row->setDatePerformed(r.day ? std::optional<Date>(november(*r.day)) : std::nullopt);
                row->setTaxableForTax1(r.tax1);
                row->setTaxableForTax2(r.tax2);
                // An empty note is skipped, so the row keeps whatever note it was created with.
                if (!r.note.empty()) row->setNote(r.note);
            });
        }
        // Invoice-level fields are set after the rows but before the sheet closes.
        if (fields) command([&] { fields(*invoice); });
        command([&] { invoices().endEditInvoiceSheet(); });
        return invoice;
    }
};

}  // namespace vantalo::test
